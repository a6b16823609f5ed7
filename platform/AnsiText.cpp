/*
 * Converts between Windows-1252 bytes and QString, one byte per character through the kHigh table,
 * splits text into lines, and reads whole files, raising EFOpenError or EReadError on failure.
 * SplitLines chains these steps for file bytes: it cuts at the first NUL, then decodes, then
 * splits.
 */
#include "AnsiText.h"
#include "Exceptions.h"
#include <QFile>
#include <QFileInfo>
#include <array>

namespace {
// 0x80..0x9F; the five bytes Windows leaves undefined keep their C1 code points.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80..0x9F go through the table; every other byte keeps its own value as its code point.
QChar toChar(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F)
        return QChar(kHigh[b - 0x80]);
    return QChar(b);
}

char toByte(QChar c) {
    char16_t u = c.unicode();
    // Code points below 0x80 and from 0xA0 to 0xFF are their own byte; anything else is found by a
    // linear scan of the 32 table entries.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u)
            return static_cast<char>(0x80 + i);
    return '?';
}
} // namespace

QString AnsiToString(const QByteArray& bytes) {
    QString s;
    s.reserve(bytes.size());
    // The cast keeps bytes above 0x7F positive where char is signed, so toChar sees 0x80..0xFF.
    for (char b : bytes)
        s.append(toChar(static_cast<unsigned char>(b)));
    return s;
}

QByteArray StringToAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(toByte(c));
    return out;
}

QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0, i = 0;
    const qsizetype end = text.size();
    while (i < end) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one line end: "a\r\nb" gives "a" and "b", with no empty line between
            // them.
            if (c == QLatin1Char('\r') && i + 1 < end && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // A last line without a line end is kept; an empty text gives no lines.
    if (start < end)
        lines.append(text.mid(start, end - start));
    return lines;
}

QStringList SplitLines(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    return SplitTextLines(AnsiToString(nul < 0 ? bytes : bytes.left(nul)));
}

QByteArray ReadWholeFile(const QString& path) {
    QFileInfo info(path);
    // Existence and folder are checked before opening, so each case raises its own exception type
    // and message.
    if (!info.exists())
        throw EFOpenError(QStringLiteral("Cannot open file %1").arg(path));
    if (info.isDir())
        throw EReadError(QStringLiteral("Cannot read file %1: it is a folder").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EReadError(QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
    return bytes;
}

