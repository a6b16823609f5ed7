// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Windows-1252 text: every byte is one character and back, so lengths and equality carry over.
QString AnsiToString(const QByteArray& bytes);
// Characters without a Windows-1252 byte become '?'.
QByteArray StringToAnsi(const QString& text);

// Lines of a text: CR LF, lone CR and lone LF end a line; a final line end adds no empty
// line; nothing is trimmed.
QStringList SplitTextLines(const QString& text);

// Reads a whole regular file of at most maxBytes bytes. Anything else is refused at once, before
// a byte is read: a folder, a FIFO or a device (which could block or never end), a larger file.
// Raises EFOpenError "Cannot open file %s" when the file is missing, EFOpenError naming the file
// and the reason when it cannot be opened or is refused, EReadError naming it when reading fails.
QByteArray ReadWholeFile(const QString& path, qint64 maxBytes);
