// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "brellinwork.h"
#include "Shell.h"

void ShellOpen(const QString& target) {
    Seam<Shell>::get().ShellExecute(nullptr, QStringLiteral("open"), target, QString(""),
                                    QString(""), SW_SHOW);
}
