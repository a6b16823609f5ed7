#pragma once
class QApplication;

// One look for every window: a light classic desktop style, and the designer's fonts mapped
// to installed faces.
void ApplyLook(QApplication& app);

class QWidget;
class QPoint;

// Places a window's frame at topLeft, moved as little as needed to stay on its screen.
void MoveOnScreen(QWidget* window, const QPoint& topLeft);
// Places a window in the middle of the screen's work area.
void CentreOnScreen(QWidget* window);
