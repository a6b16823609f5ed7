// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Sentences longer than this are left out without being measured: nobody copies a longer one
// by hand, and every keystroke compares against the whole sentence.
constexpr int kMaxSentenceLength = 200;
// The largest sentence file read: some 9000 sentences that fill the label, where a real list
// holds tens or hundreds (the shipped one is under 6 KiB). Measuring a full one against the
// label takes about a second at each preparation; anything larger is refused.
constexpr qint64 kMaxSentenceFileBytes = 1 << 20;

// Whether a sentence shows whole where the typist reads it; every sentence does when unset.
using SentenceShowsWhole = std::function<bool(const QString&)>;

// The sentence file as read: the lines that can be typed into the one-line box, and how many
// were left out for each reason.
struct SentenceFile {
    QStringList lines;
    int blank = 0;     // empty, or only blanks
    int control = 0;   // a tab, a NUL or another control character
    int invisible = 0; // a character that shows nothing of its own or not what a key types
    int overlong = 0;  // more than kMaxSentenceLength characters
    int unshown = 0;   // would not show whole in the sentence label
    int LeftOut() const { return blank + control + invisible + overlong + unshown; }
};

// The file's text: valid UTF-8 holding non-ASCII text (a byte-order mark is dropped) is read as
// UTF-8, anything else byte for byte as Windows-1252.
QString DecodeSentenceText(const QByteArray& bytes);

// Lines end at CR LF, a lone CR or a lone LF; a final line end adds no empty line; nothing is
// trimmed. Each line is taken as typed: accents composed with their letters, blanks that look
// like spaces as spaces. Lines that cannot be typed, or that would not show whole, are counted
// and left out.
SentenceFile ParseSentenceFile(const QByteArray& bytes, const SentenceShowsWhole& showsWhole = {});

// Reads the file whole: a regular file of at most kMaxSentenceFileBytes. Raises EFOpenError
// "Cannot open file %s" when the file is missing, EFOpenError naming the file and the reason
// when it cannot be opened or is not such a file, EReadError naming it when reading fails.
SentenceFile LoadSentenceFile(const QString& path, const SentenceShowsWhole& showsWhole = {});

// Why lines were left out, in words for the user; empty when none was.
QString LeftOutText(const SentenceFile& file);
