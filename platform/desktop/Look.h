// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
class QApplication;
class QImage;
class QString;

// One look for every window: a light classic desktop style, and the designer's fonts mapped
// to installed faces.
void ApplyLook(QApplication& app);

// A PNG picture read by Qt's built-in decoder alone, in the decoder's pixel format; letting Qt
// guess the format would load every image plugin. Null when the file cannot be read as PNG.
QImage ReadPng(const QString& file);

class QWidget;
class QPoint;

// Places a window's frame at topLeft, moved as little as needed to stay on its screen.
void MoveOnScreen(QWidget* window, const QPoint& topLeft);
// Places a window in the middle of the screen's work area, its frame included: a frame that
// the window manager adds only once the window is shown is taken into account then.
void CentreOnScreen(QWidget* window);
// The width a title bar needs to show title whole: the title in a bold title font, and room on
// both sides for the buttons of a title bar that centres its title.
int TitleBarWidth(const QString& title);
// A title bar with the system menu and the close button alone, whatever the window manager or
// the platform's own decoration would add: the program's windows keep their size.
void OfferCloseOnly(QWidget* window);
