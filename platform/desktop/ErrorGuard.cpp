// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "ErrorGuard.h"
#include "Dialogs.h"
#include "Exceptions.h"

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void HandleException(const std::exception& e) {
    // Reporting must not throw past the boundary either.
    try {
        Seam<Dialogs>::get().ShowErrorBox(ErrorBoxText(ExceptionMessage(e)));
    } catch (...) {
    }
}

void HandleUnknownException() {
    try {
        Seam<Dialogs>::get().ShowErrorBox(QStringLiteral("Errore sconosciuto."));
    } catch (...) {
    }
}
