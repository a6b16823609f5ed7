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
// The same for Windows-1252 bytes, where a NUL ends the text.
QStringList SplitLines(const QByteArray& bytes);

// Reads a whole file's bytes. Raises EFOpenError "Cannot open file %s" when the file is
// missing, EReadError naming the file for any other failure.
QByteArray ReadWholeFile(const QString& path);
