// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "SentenceFile.h"
#include "AnsiText.h"
#include <QStringDecoder>

namespace {

bool IsAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Characters no key puts into the box: controls (tab, NUL, the C1 range that Windows-1252
// leaves undefined) and the Unicode line and paragraph separators.
bool HasUntypable(const QString& line) {
    for (QChar c : line) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The line in the form the keyboard types it: accents composed with their letters, and every
// blank that looks like a space (no-break, thin, ideographic) as the space bar's.
QString AsTyped(const QString& line) {
    QString typed = line.normalized(QString::NormalizationForm_C);
    for (QChar& c : typed)
        if (c.category() == QChar::Separator_Space)
            c = QLatin1Char(' ');
    return typed;
}

// Characters that show nothing of their own, or not what a key types: format characters (soft
// hyphen, zero-width spaces and joiners, direction marks and overrides), accents left without
// a letter they compose with, private, unassigned and lone surrogate code points. The box
// would turn red on a line that holds one, however it is typed.
bool HasInvisible(const QString& line) {
    for (char32_t c : line.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Format:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Other_Surrogate:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

QString DecodeSentenceText(const QByteArray& bytes) {
    static const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray body = bytes.startsWith(bom) ? bytes.mid(bom.size()) : bytes;
    if (!IsAscii(body)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(body);
        if (!utf8.hasError())
            return text;
    } else if (body.size() != bytes.size()) {
        return QString::fromLatin1(body);
    }
    return AnsiToString(bytes);
}

SentenceFile ParseSentenceFile(const QByteArray& bytes, const SentenceShowsWhole& showsWhole) {
    const QString text = DecodeSentenceText(bytes);
    SentenceFile file;
    for (const QString& read : SplitTextLines(text)) {
        const QString line = AsTyped(read);
        if (line.trimmed().isEmpty())
            ++file.blank;
        else if (HasUntypable(line))
            ++file.control;
        else if (HasInvisible(line))
            ++file.invisible;
        else if (line.size() > kMaxSentenceLength)
            ++file.overlong;
        else if (showsWhole && !showsWhole(line))
            ++file.unshown;
        else
            file.lines.append(line);
    }
    return file;
}

SentenceFile LoadSentenceFile(const QString& path, const SentenceShowsWhole& showsWhole) {
    return ParseSentenceFile(ReadWholeFile(path, kMaxSentenceFileBytes), showsWhole);
}

QString LeftOutText(const SentenceFile& file) {
    const int total = file.LeftOut();
    if (total == 0)
        return QString();
    const auto count = [](int n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
    };
    QStringList reasons;
    if (file.blank)
        reasons << count(file.blank, "vuota", "vuote");
    if (file.control)
        reasons << count(file.control, "con tabulazioni o altri caratteri di controllo",
                         "con tabulazioni o altri caratteri di controllo");
    if (file.invisible)
        reasons << count(file.invisible,
                         "con caratteri invisibili, segni di direzione del testo o accenti "
                         "staccati dalla lettera",
                         "con caratteri invisibili, segni di direzione del testo o accenti "
                         "staccati dalla lettera");
    if (file.overlong)
        reasons << count(file.overlong, "più lunga", "più lunghe") +
                       QStringLiteral(" di %1 caratteri").arg(kMaxSentenceLength);
    if (file.unshown)
        reasons << count(file.unshown, "che non sta per intero nel riquadro della frase",
                         "che non stanno per intero nel riquadro della frase");
    const QString head = total == 1
                             ? QStringLiteral("È stata esclusa 1 riga che non si può scrivere")
                             : QStringLiteral("Sono state escluse %1 righe che non si possono "
                                              "scrivere")
                                   .arg(total);
    return head + QStringLiteral(": ") + reasons.join(QStringLiteral(", ")) + QLatin1Char('.');
}
