// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QString>

class QWidget;
class Dialogs;

// The History window's module beside the executable, and its one entry: shows the window
// modally over owner, with the program's dialogs.
#define VELOTIP_HISTORY_ENTRY velotip_history_show
using HistoryEntry = void (*)(QWidget* owner, Dialogs* dialogs);
QString HistoryModulePath();

// Opens the module on first use and shows the window; a module that cannot be opened raises
// an error that names it.
void ShowHistoryWindow(QWidget* owner);
