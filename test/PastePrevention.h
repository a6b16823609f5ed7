// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once

class QEvent;

// Text comes into the typing box by hand only. Every way it could come from elsewhere either
// empties the clipboard first (the Test window's handlers call EmptyClipboard) or is swallowed.

// Takes everything off the clipboard.
void EmptyClipboard();

// True for an event of the typing box that would bring text in without typing it: the middle
// button, which pastes the X11 primary selection; the paste keys, also when the clipboard could
// not be emptied; and dragged text, which is refused.
bool SwallowsPaste(QEvent* event);
