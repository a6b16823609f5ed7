// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "AccessText.h"

int FirstWrongPosition(const QString& typed, const QString& sentence) {
    const qsizetype common = std::min(typed.size(), sentence.size());
    for (qsizetype i = 0; i < common; ++i)
        if (typed[i] != sentence[i])
            return int(i + 1);
    return typed.size() > sentence.size() ? int(sentence.size() + 1) : 0;
}

QString WrongTextDescription(int firstWrong) {
    if (firstWrong <= 0)
        return QString();
    return QStringLiteral("Errore dal carattere %1").arg(firstWrong);
}

QString ProgressSpoken(int sentence, int count) {
    return QStringLiteral("%1 di %2").arg(sentence).arg(count);
}

QString SentenceAnnouncement(int sentence, int count, const QString& text) {
    return QStringLiteral("Frase ") + ProgressSpoken(sentence, count) + QStringLiteral(": ") + text;
}

QString ResultAnnouncement(int seconds, int speed, const QString& errorRate) {
    return QStringLiteral("Test finito. Tempo impiegato: %1 secondi. Velocità finale: %2 "
                          "caratteri al minuto. Percentuale di errori: %3.")
        .arg(seconds)
        .arg(speed)
        .arg(errorRate);
}

QString WithoutBrackets(const QString& shown) {
    QString text = shown;
    for (const QChar c : {u'(', u')', u'[', u']'})
        text.remove(c);
    return text.simplified();
}
