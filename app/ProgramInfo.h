// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QIcon>

// Gives the application object the program's name, version and maker, and the desktop
// entry's name, by which a Wayland session finds the program's name and icon.
void SetProgramInfo();

// The window icon at the sizes a window manager draws it, read by the built-in PNG decoder
// only. A desktop's larger pictures come from the installed icon theme, so the program keeps
// no large copy in memory.
QIcon ProgramWindowIcon();
