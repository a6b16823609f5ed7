#pragma once
#include "Seam.h"
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Message boxes and the input box, with the captions and buttons the program always uses.
class Dialogs {
public:
    enum Answer { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
    virtual ~Dialogs() = default;
    // Plain message: caption "Velotip", one OK, no icon, centred on the screen.
    virtual void ShowMessage(const QString& text) = 0;
    // Standard error box: caption "Velotip", error icon, one OK.
    virtual void ShowErrorBox(const QString& text) = 0;
    // Yes/No question without icon, Yes the default; answers IDYES or IDNO.
    virtual int MessageBoxYesNo(const QString& text, const QString& caption) = 0;
    // Input box with OK/Cancel and at most 255 characters; the initial text when cancelled.
    virtual QString InputBox(const QString& caption, const QString& prompt,
                             const QString& initial) = 0;
};

template <> std::unique_ptr<Dialogs> Seam<Dialogs>::makeDefault();

inline void ShowMessage(const QString& text) { Seam<Dialogs>::get().ShowMessage(text); }

// Test dialogs: record every call, answer from scripts.
class FakeDialogs : public Dialogs {
public:
    struct Call {
        QString kind, caption, text;
    };
    void ShowMessage(const QString& text) override { calls.append({"message", "Velotip", text}); }
    void ShowErrorBox(const QString& text) override { calls.append({"error", "Velotip", text}); }
    int MessageBoxYesNo(const QString& text, const QString& caption) override {
        calls.append({"question", caption, text});
        return yesNoAnswer;
    }
    QString InputBox(const QString& caption, const QString& prompt,
                     const QString& initial) override {
        calls.append({"input", caption, prompt});
        if (onInput)
            onInput();
        if (inputAnswers.isEmpty())
            return initial;
        return inputAnswers.takeFirst();
    }
    QStringList texts(const QString& kind) const {
        QStringList out;
        for (const auto& c : calls)
            if (c.kind == kind)
                out << c.text;
        return out;
    }
    QList<Call> calls;
    int yesNoAnswer = IDNO;
    QStringList inputAnswers; // taken in order; empty means "cancelled"
    std::function<void()> onInput;
};
