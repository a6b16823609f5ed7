// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QString>

// 1-based position of the first typed character that differs from the sentence; a typed text
// longer than the sentence goes wrong just past its end. 0 when the typed text is right (a
// prefix of the sentence, the empty text included).
int FirstWrongPosition(const QString& typed, const QString& sentence);

// The typing box's description for a screen reader: "Errore dal carattere N" while the text
// is wrong from character N, empty while it is right (position 0).
QString WrongTextDescription(int firstWrong);

// The sentence to copy as a screen reader tells it, with its place: "Frase 2 di 5: ...".
QString SentenceAnnouncement(int sentence, int count, const QString& text);

// The place among the sentences in words, "2 di 5", for a listener rather than "[ 2 / 5 ]".
QString ProgressSpoken(int sentence, int count);

// The result told at the end of a test, before any dialog: time, final speed, error rate
// (the rate as the window shows it, "0.00 %").
QString ResultAnnouncement(int seconds, int speed, const QString& errorRate);

// A shown value as a listener takes it: the brackets and parentheses around it go, which a
// speech synthesiser would otherwise say ("(none)" is read "none").
QString WithoutBrackets(const QString& shown);

// The short cue told when corrections bring a wrong text back to a right one.
QString RightAgainCue();

// Text spelled one character at a time, as a listener checks it: capitals, blanks,
// punctuation and digits named ("D maiuscola, o, spazio, virgola, 1"), which a speech
// synthesiser reading words would pass over or read as numbers.
QString SpelledText(const QString& text);

// What the spell key tells: the whole sentence while the typed text is right, from the first
// wrong character on while it is wrong.
QString SpellAnnouncement(const QString& typed, const QString& sentence);

// A stored record as a listener takes it: "(none)" as "nessun record", "chr/min" as
// "caratteri al minuto", which a synthesiser reads badly.
QString SpokenRecordValue(const QString& shown);
