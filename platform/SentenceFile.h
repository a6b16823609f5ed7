#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Sentences longer than this are left out: nobody copies a longer one by hand, it would not fit
// the sentence label, and every keystroke compares against the whole sentence.
constexpr int kMaxSentenceLength = 200;

// The sentence file as read: the lines that can be typed into the one-line box, and how many
// were left out for each reason.
struct SentenceFile {
    QStringList lines;
    int blank = 0;    // empty, or only blanks
    int control = 0;  // a tab, a NUL or another control character
    int overlong = 0; // more than kMaxSentenceLength characters
    int LeftOut() const { return blank + control + overlong; }
};

// The file's text: valid UTF-8 holding non-ASCII text (a byte-order mark is dropped) is read as
// UTF-8, anything else byte for byte as Windows-1252.
QString DecodeSentenceText(const QByteArray& bytes);

// Lines end at CR LF, a lone CR or a lone LF; a final line end adds no empty line; nothing is
// trimmed. Lines that cannot be typed are counted and left out.
SentenceFile ParseSentenceFile(const QByteArray& bytes);

// Reads the file whole. Raises EFOpenError "Cannot open file %s" when the file is missing,
// EReadError naming the file for any other failure.
SentenceFile LoadSentenceFile(const QString& path);

// Why lines were left out, in words for the user; empty when none was.
QString LeftOutText(const SentenceFile& file);
