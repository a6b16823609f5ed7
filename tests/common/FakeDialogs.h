// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Dialogs.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Test dialogs: record every call, answer from scripts.
class FakeDialogs : public Dialogs {
public:
    // One record per dialog call: kind is "message", "error", "question", "input" or "save"; text
    // holds the prompt for input boxes and "suggested|filter" for save dialogs.
    struct Call {
        QString kind, caption, text;
    };
    void ShowMessage(const QString& text) override { calls.append({"message", "Velotip", text}); }
    void ShowErrorBox(const QString& text) override { calls.append({"error", "Velotip", text}); }
    // Every question gets the same answer, yesNoAnswer, so a test sets it before the step it
    // scripts.
    int MessageBoxYesNo(const QString& text, const QString& caption) override {
        calls.append({"question", caption, text});
        return yesNoAnswer;
    }
    QString InputBox(const QString& caption, const QString& prompt,
                     const QString& initial) override {
        calls.append({"input", caption, prompt});
        // onInput runs before an answer is taken, so it can still add to inputAnswers; with none
        // left the initial text comes back unchanged.
        if (onInput)
            onInput();
        if (inputAnswers.isEmpty())
            return initial;
        return inputAnswers.takeFirst();
    }
    QString SaveFileName(const QString& caption, const QString& suggested,
                         const QString& filter) override {
        calls.append({"save", caption, suggested + QLatin1Char('|') + filter});
        return saveAnswer;
    }
    // Keeps only the texts of calls of one kind, in the order they were made.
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
    QString saveAnswer; // the path chosen in Save As; empty means "cancelled"
};
