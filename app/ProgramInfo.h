#pragma once

// Gives the application object the program's name, version and maker, and the desktop
// entry's name, by which a Wayland session finds the program's name and icon.
void SetProgramInfo();
