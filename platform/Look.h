#pragma once
class QApplication;

// One look for every window: a light classic desktop style, and the designer's fonts mapped
// to installed faces.
void ApplyLook(QApplication& app);
