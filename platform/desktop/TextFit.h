// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QSize>
#include <QString>

class QLabel;

// Keeps a label showing outside text (a sentence, a holder's name, a stored figure) inside the
// room it was given: the text is plain, never markup; a text that does not fit is cut with an
// ellipsis and the whole of it is the label's tooltip; on a one-line label line breaks show as
// spaces. The label's text() stays the text as set. A one-line label is kept one line high,
// a wrapped one within room's height.
void FitText(QLabel* label, QSize room);

// Every tooltip of the program shows the characters of its text: nothing in it is read as
// markup, no picture it names is loaded. FitText sees to it as well.
void KeepToolTipsPlain();

// What the label draws for its current text and size.
QString ShownText(const QLabel* label);
// Whether the label's text is cut (then its tooltip shows the whole text).
bool IsTextCut(const QLabel* label);

// Whether the label, at its present font and size, would draw the text whole: every character,
// within the room the text has inside its frame, and nothing cut.
bool ShowsWhole(const QLabel* label, const QString& text);

// Sizes the label to its text as it shows: on one line when it is a one-line label, within its
// room.
void AdjustSize(QLabel* label);
