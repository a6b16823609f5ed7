// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QString>

// Asks the desktop to open a document, a web address or a mail link. Raises nothing of its own.
void ShellOpen(const QString& target);
