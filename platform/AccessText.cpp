/*
 * Compares typed text with a target sentence and turns the first mismatch into a screen reader
 * description.
 */
#include "AccessText.h"

int FirstWrongPosition(const QString& typed, const QString& sentence) {
    const qsizetype common = std::min(typed.size(), sentence.size());
    for (qsizetype i = 0; i < common; ++i)
        if (typed[i] != sentence[i])
            return int(i + 1);
    // Example: "abcx" against "abc" gives 4.
    return typed.size() > sentence.size() ? int(sentence.size() + 1) : 0;
}

QString WrongTextDescription(int firstWrong) {
    if (firstWrong <= 0)
        return QString();
    return QStringLiteral("Errore dal carattere %1").arg(firstWrong);
}
