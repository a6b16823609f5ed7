// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "ui_Unit1.h"
#include <QWidget>
#include <cstdint>

// The Main window: choice of level, records, help, About, exit and the typist's history.
class TfrmMain : public QWidget, public Ui::frmMain {
    Q_OBJECT
    // The Test window reads the level from the main form.
    Q_PROPERTY(int SentenceCount MEMBER SentenceCount)
public:
    explicit TfrmMain(QWidget* parent = nullptr);

    void BitBtn1Click();
    void Button1Click();
    void baboutClick();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void FormClose();

    int32_t SentenceCount = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
