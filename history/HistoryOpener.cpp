// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "HistoryOpener.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include <QCoreApplication>
#include <QLibrary>

QString HistoryModulePath() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
           QStringLiteral(VELOTIP_HISTORY_MODULE_FILE);
}

void ShowHistoryWindow(QWidget* owner) {
    // Stays loaded once opened: QLibrary does not unload on destruction.
    QLibrary library(HistoryModulePath());
    const auto entry = reinterpret_cast<HistoryEntry>(library.resolve("velotip_history_show"));
    if (!entry)
        throw Exception(
            QStringLiteral("La finestra dello storico non si apre: %1").arg(library.errorString()));
    entry(owner, &Seam<Dialogs>::get());
}
