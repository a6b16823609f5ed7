// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Shell.h"
#include <QList>
#include <QString>

// Test shell: records the calls.
class FakeShell : public Shell {
public:
    // One entry per ShellExecute call, holding its six arguments exactly as passed.
    struct Call {
        QWidget* owner;
        QString operation, file, parameters, directory;
        int showCmd;
    };
    void ShellExecute(QWidget* owner, const QString& operation, const QString& file,
                      const QString& parameters, const QString& directory, int showCmd) override {
        calls.append({owner, operation, file, parameters, directory, showCmd});
    }
    // Every call in the order it was made; ShellExecute only appends, so a test clears this itself
    // to start afresh.
    QList<Call> calls;
};
