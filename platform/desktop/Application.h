// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Seam.h"
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// The running message loop: letting pending messages run, and ending the program.
class MessageLoop {
public:
    virtual ~MessageLoop() = default;
    virtual void ProcessMessages() = 0;
    // Ends every running modal loop, then the main loop.
    virtual void Terminate() = 0;
};

template <> std::unique_ptr<MessageLoop> Seam<MessageLoop>::makeDefault();

// The application object: title, main form and the executable's folder.
class TApplication {
public:
    const QString& Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }
    QWidget* MainForm() const { return mainForm_; }
    void SetMainForm(QWidget* form) { mainForm_ = form; }
    void ProcessMessages() { Seam<MessageLoop>::get().ProcessMessages(); }
    void Terminate() { Seam<MessageLoop>::get().Terminate(); }
    // The folder of the running executable (its real path), with a trailing separator.
    QString ExeDir() const;
    // For tests and portable runs that keep the data files elsewhere.
    void SetExeDir(const QString& dir) { exeDir_ = dir; }

private:
    QString title_;
    QPointer<QWidget> mainForm_;
    QString exeDir_;
};

TApplication& Application();
