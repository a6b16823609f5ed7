// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "AnsiText.h"
#include "Exceptions.h"
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// 0x80..0x9F; the five bytes Windows-1252 leaves undefined keep their C1 code points.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes 0x80 to 0x9F go through kHigh, indexed from 0x80. Every other byte keeps its own
// value as its code point, as in Latin-1.
QChar toChar(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F)
        return QChar(kHigh[b - 0x80]);
    return QChar(b);
}

// The inverse of toChar. Code units that toChar produces from their own byte value map straight
// back. The rest are searched in kHigh and give the byte at that index, and anything not found
// becomes '?'.
char toByte(QChar c) {
    char16_t u = c.unicode();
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

// Splits at each line end: "a\r\nb\rc\n" gives "a", "b", "c", and "a\n\nb" keeps the empty middle
// line.
QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0, i = 0;
    const qsizetype end = text.size();
    while (i < end) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // A CR directly followed by LF is one line end, so the LF is skipped instead of ending
            // an empty line of its own.
            if (c == QLatin1Char('\r') && i + 1 < end && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Only text after the last line end forms a line here, so a trailing line end adds nothing and
    // empty text gives an empty list.
    if (start < end)
        lines.append(text.mid(start, end - start));
    return lines;
}

QByteArray ReadWholeFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    const auto cannotOpen = [&](const QString& why) {
        return EFOpenError(QStringLiteral("Cannot open file %1: %2").arg(path, why));
    };
    // What the file is, from its name: a FIFO or a device is never opened, since opening one
    // can block or act on the device.
    const auto refuse = [&](const struct stat& st) {
        if (S_ISDIR(st.st_mode))
            throw cannotOpen(QStringLiteral("it is a folder"));
        if (!S_ISREG(st.st_mode))
            throw cannotOpen(QStringLiteral("it is not a regular file"));
        if (st.st_size > maxBytes)
            throw cannotOpen(QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
    };
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int why = errno;
        // ENOENT and ENOTDIR both mean the path leads to no file, and both are reported with the
        // short message and no reason.
        if (why == ENOENT || why == ENOTDIR)
            throw EFOpenError(QStringLiteral("Cannot open file %1").arg(path));
        throw cannotOpen(qt_error_string(why));
    }
    refuse(st);
    // The name may have been pointed elsewhere since: opened without waiting for a writer, and
    // what was opened is checked again.
    int fd = -1;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int why = errno;
        if (why == ENOENT)
            throw EFOpenError(QStringLiteral("Cannot open file %1").arg(path));
        throw cannotOpen(qt_error_string(why));
    }
    // Closes the descriptor on every throw below as well as on the return.
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0)
        throw cannotOpen(qt_error_string(errno));
    refuse(st);
    // At most one byte more than allowed: a file that grew meanwhile is refused, not read on.
    QByteArray bytes(qsizetype(std::min<qint64>(st.st_size, maxBytes) + 1), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // A full buffer doubles, capped at maxBytes + 1. A file reported as 0 bytes starts with a
        // 1-byte buffer that grows to 2, 4, 8 and so on.
        if (total == bytes.size())
            bytes.resize(qsizetype(std::min<qint64>(2 * total, maxBytes + 1)));
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EReadError(
                QStringLiteral("Cannot read file %1: %2").arg(path, qt_error_string(errno)));
        if (got == 0)
            break;
        total += got;
        // Holding maxBytes + 1 bytes means the file grew past the limit after fstat.
        if (total > maxBytes)
            throw cannotOpen(QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
    }
    bytes.truncate(qsizetype(total));
    return bytes;
}
