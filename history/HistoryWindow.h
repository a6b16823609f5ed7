// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "HistoryStore.h"
#include "ui_HistoryWindow.h"
#include <QDialog>
#include <vector>

class Announcer;
class QChartView;
class HistoryListModel;

// The History window: the typist's progress per level, the keys that cost most, the list of
// tests, their export and the clearing of the history.
class TfrmHistory : public QDialog, public Ui::frmHistory {
    Q_OBJECT
public:
    explicit TfrmHistory(QWidget* owner = nullptr,
                         const QString& historyFile = HistoryStore::DefaultPath());
    ~TfrmHistory() override;

    void FormShow();
    void cbLevelChange();
    void btnExportClick();
    void btnClearClick();
    void btnCloseClick();
    void lstTestsEnter();

    // Reads the history again and shows it.
    void LoadHistory();
    const std::vector<HistoryTest>& Tests() const { return FTests; }

    QChartView* Chart = nullptr;
    Announcer* Speech = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowChart();
    HistoryStore Store;
    std::vector<HistoryTest> FTests;
    HistoryListModel* ListModel = nullptr;
};
