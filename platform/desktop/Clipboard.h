// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "ClipboardChain.h"
#include "Exceptions.h"
#include "Seam.h"
#include <QString>

// The system clipboard as the program uses it: opened for the application, emptied, closed.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Raises EClipboardException "Cannot open clipboard" when there is no clipboard to be had.
    // Opening again before closing nests.
    virtual void Open() = 0;
    // Takes everything off the clipboard. A clipboard that already holds nothing is left alone,
    // and so is one that was just refused to the program, until it changes again: each emptying
    // and each refusal is a change the platform reports, and a report must not start an
    // emptying without end.
    virtual void Empty() = 0;
    virtual void Close() = 0;
};

template <> std::unique_ptr<Clipboard> Seam<Clipboard>::makeDefault();

// The clipboard of the running platform (QGuiApplication::clipboard()), whatever is installed.
std::unique_ptr<Clipboard> MakeSystemClipboard();
