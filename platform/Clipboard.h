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
    // Takes everything off the clipboard. A clipboard that already holds nothing is left alone:
    // each emptying is a change that comes back as a notice, and the emptying that the notice
    // starts must end there.
    virtual void Empty() = 0;
    virtual void Close() = 0;
};

template <> std::unique_ptr<Clipboard> Seam<Clipboard>::makeDefault();

// The clipboard of the running platform (QGuiApplication::clipboard()), whatever is installed.
std::unique_ptr<Clipboard> MakeSystemClipboard();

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
