// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "ui_Unit3.h"
#include <QDialog>

class QKeyEvent;
class QShowEvent;

// The Records window: speed and error-percentage records of the three levels, read from the
// machine-wide store each time the window opens.
class Ttten : public QDialog, public Ui::tten {
    Q_OBJECT
public:
    explicit Ttten(QWidget* owner = nullptr);

    // Fills the twelve value labels from the store, in the order Easy, Medium, Hard; stops at
    // the first read that fails, leaving the later labels at their design texts.
    void FormShow();
    // All three levels' records as a screen reader tells them when the window opens.
    QString SpokenRecords() const;
    // Told first when the window opens: what just happened in the window that opened it.
    QString Lead;

protected:
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetUpAccess();
    // Set by the window's own showing: the labels are filled once the window is on the screen.
    bool FillingDue = false;
    // Labels fit their texts, frames widen for texts that outgrow them, and the window wraps
    // its controls with an 8-pixel border.
    void FitToContents();
    void CentreOnMainForm();
};

// Creates a Records window owned by owner, shows it modally and destroys it when it closes;
// a screen reader hears lead before the records as the window opens.
void ShowRecordsWindow(QWidget* owner, const QString& lead = QString());
