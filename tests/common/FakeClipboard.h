// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Clipboard.h"
#include "ClipboardChain.h"
#include "Exceptions.h"
#include <QString>

// Test clipboard: one text in memory. Changes are reported through the viewer chain at once,
// as the system clipboard does.
class FakeClipboard : public Clipboard {
public:
    void Open() override {
        ++opens;
        if (failOpen)
            throw EClipboardException(QStringLiteral("Cannot open clipboard"));
        ++depth;
    }
    void Empty() override {
        ++empties;
        if (!holds)
            return;
        holds = false;
        text.clear();
        ++cleared;
        DrawClipboard();
    }
    void Close() override {
        ++closes;
        --depth;
    }
    // Another program copies text; notify false puts it there without a notice.
    void Copy(const QString& t, bool notify = true) {
        text = t;
        holds = true;
        if (notify)
            DrawClipboard();
    }

    QString text;
    bool holds = false;
    bool failOpen = false; // another program keeps the clipboard open
    int opens = 0;
    int empties = 0; // calls of Empty
    int cleared = 0; // calls of Empty that took something off
    int closes = 0;
    int depth = 0; // opened and not yet closed
};
