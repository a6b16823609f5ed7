// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "AccessText.h"
#include <QStringList>

// Scans only the length the two texts share and returns the 1-based index of the first mismatch:
// "cosa" typed against "casa" differs at index 1 and gives 2.
int FirstWrongPosition(const QString& typed, const QString& sentence) {
    const qsizetype common = std::min(typed.size(), sentence.size());
    for (qsizetype i = 0; i < common; ++i)
        if (typed[i] != sentence[i])
            return int(i + 1);
    // Every shared character matched, so "casaX" against "casa" gives 5, one past the sentence,
    // while "cas" gives 0.
    return typed.size() > sentence.size() ? int(sentence.size() + 1) : 0;
}

QString WrongTextDescription(int firstWrong) {
    // A negative position is treated like 0 and gives no description.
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

// Every bracket character goes wherever it stands, and simplified() then trims and collapses the
// blanks left behind, so "[ 2 / 5 ]" becomes "2 / 5".
QString WithoutBrackets(const QString& shown) {
    QString text = shown;
    for (const QChar c : {u'(', u')', u'[', u']'})
        text.remove(c);
    return text.simplified();
}

QString RightAgainCue() {
    return QStringLiteral("Testo corretto.");
}

namespace {

// The table is searched first, so a listed symbol is always named by it. Letters and digits that
// are not listed come back as themselves, and capitals get " maiuscola" added.
QString CharacterName(QChar c) {
    struct Named {
        char16_t c;
        const char* name;
    };
    static constexpr Named names[] = {
        {u' ', "spazio"},
        {u',', "virgola"},
        {u'.', "punto"},
        {u';', "punto e virgola"},
        {u':', "due punti"},
        {u'\'', "apostrofo"},
        {u'\u2019', "apostrofo"},
        {u'"', "virgolette"},
        {u'\u00AB', "virgolette aperte"},
        {u'\u00BB', "virgolette chiuse"},
        {u'!', "punto esclamativo"},
        {u'?', "punto interrogativo"},
        {u'-', "trattino"},
        {u'\u2013', "lineetta"},
        {u'(', "parentesi aperta"},
        {u')', "parentesi chiusa"},
        {u'/', "barra"},
        {u'&', "e commerciale"},
        {u'%', "percento"},
        {u'@', "chiocciola"},
        {u'+', "più"},
        {u'*', "asterisco"},
        {u'#', "cancelletto"},
        {u'\u20AC', "euro"},
    };
    for (const Named& n : names)
        if (c == QChar(n.c))
            return QString::fromUtf8(n.name);
    if (c.isUpper())
        return QString(c) + QStringLiteral(" maiuscola");
    return QString(c);
}

} // namespace

QString SpelledText(const QString& text) {
    QStringList spelled;
    spelled.reserve(text.size());
    for (const QChar c : text)
        spelled << CharacterName(c);
    return spelled.join(QStringLiteral(", "));
}

QString SpellAnnouncement(const QString& typed, const QString& sentence) {
    const int wrong = FirstWrongPosition(typed, sentence);
    if (wrong == 0)
        return QStringLiteral("Testo da copiare: ") + SpelledText(sentence) + QLatin1Char('.');
    // wrong is 1-based, so mid(wrong - 1) starts at the first wrong character. With "casaX"
    // against "casa", wrong is 5 and rest is empty, which is why the end of the text is announced.
    const QString rest = sentence.mid(wrong - 1);
    if (rest.isEmpty())
        return QStringLiteral("Dal carattere %1: fine del testo.").arg(wrong);
    return QStringLiteral("Dal carattere %1: ").arg(wrong) + SpelledText(rest) + QLatin1Char('.');
}

QString SpokenRecordValue(const QString& shown) {
    // Trimmed so that blanks around "(none)" still match. "chr/min" is replaced before the
    // brackets go, and WithoutBrackets collapses the blanks that are left.
    if (shown.trimmed() == QLatin1String("(none)"))
        return QStringLiteral("nessun record");
    QString text = shown;
    text.replace(QLatin1String("chr/min"), QLatin1String("caratteri al minuto"));
    return WithoutBrackets(text);
}
