// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "KeyFigures.h"
#include "uXKClipboardMonitor.h"
#include "ui_Unit2.h"
#include <QDialog>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>

// The Test window: draws the sentences, evaluates every change of the typing box, keeps the
// clock and meets the level's records at the end.
class Announcer;
class CloseRequestWatch;

class Tlabv : public QDialog, public Ui::labv {
    Q_OBJECT
public:
    explicit Tlabv(QWidget* owner = nullptr);
    ~Tlabv() override;

    // Handlers, named after control and event.
    void FormShow();
    void FormClose();
    void Button5Click();
    void Button4Click();
    void Button3Click();
    void Button2Click();
    void Button1Click();
    void TimerTimer();
    void txtWriteChange();
    bool Corr() const;
    // Paste prevention: each of these only empties the clipboard.
    void FormActivate();
    void FormMouseMove();
    void txtWriteEnter();
    void txtWriteMouseMove();
    void txtWriteMouseUp();
    void txtWriteKeyPress();
    void XKClipboardMonitor1Change();

    // The level's sentence count, read from the Main window each time it is needed.
    int32_t SentenceCount() const;

    QTimer* Timer;
    // Keeps the clipboard empty while the window exists.
    std::unique_ptr<TXKClipboardMonitor> XKClipboardMonitor1;
    // The box's context menu: no items, so nothing to paste with.
    QMenu* PopupMenu1;
    // Tells a screen reader the sentence, the first wrong key, the pause and the result.
    Announcer* Speech = nullptr;
    // A screen reader cuts its speech short at every key, so the warning told at a wrong key
    // is lost while the typist goes on: it is told again once the keys stop this long while
    // the text is still wrong.
    QTimer* WarningRepeat = nullptr;
    // Tells the sentence to copy one character at a time, or its rest from the first wrong
    // character (F2).
    void SpellSentence();

    std::unique_ptr<QStringList> AllSentences;
    std::unique_ptr<QStringList> Sentences;
    int32_t CurrentSentence = 0;
    int32_t TimeOffset = 0;
    int32_t FinalSpeed = 0;
    int32_t BestSpeed = 0;
    int32_t DoneChars = 0;
    int32_t WrittenChars = 0;
    int32_t ErrorCount = 0;
    long double FinalRate = 0;
    long double BestErrorRate = 0;
    long double ErrorRate = 0;
    long double ElapsedMinutes = 0;
    uint32_t StartTick = 0;
    bool Paused = false;
    bool Finished = false;
    bool ErrorArmed = false;
    QString LevelName;
    QString SpeedRecordName;
    QString ErrorRecordName;
    // The store could not be read at the preparation: the level's records are unknown, so the
    // end of the test stores nothing and says why.
    bool RecordsUnknown = false;
    QString RecordsProblem; // the cause, without the reading's lead
    // What each character of the sentences cost in this test, for the typist's history.
    KeyFigures Keys;

protected:
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpAccess();
    // Set by the window's own showing: the preparation runs once the window is on the screen.
    bool PreparationDue = false;
    // The sentence whose place the progress shows.
    int32_t ShownSentence = 0;
    // Returns false when the sentence file could not be used; the preparation stops there.
    bool Prepare();
    void LoadRecords();
    void StoreNewRecords();
    // Adds the finished test to the typist's history; a history that cannot be written is told
    // in one message and costs the test nothing else.
    void KeepInHistory(uint32_t takenMs);
    void StartTest();
    void EndOfTest();
    void UpdateErrorRate();
    void ShowProgress(int32_t sentence);
    void AnnounceSentence(const QString& before = QString());
    void WarningRepeatTimer();
    void SetTextColor(const QColor& color);
    // Keys that reach the box while an evaluation lets messages run wait here, in order, and
    // are typed once no evaluation runs: each key is evaluated against the sentence on show
    // when it is typed, so keys beyond a completed sentence go into the next one's box.
    bool HoldKey(QEvent* event);
    void PostKeyReplay();
    void ReplayHeldKeys();
    int EvaluationDepth = 0;
    std::deque<std::unique_ptr<QEvent>> HeldKeys;
    QEvent* ReplayedKey = nullptr;
    bool KeyReplayPosted = false;
    // The window has asked the program to end (its frame or "Esci"): the test is abandoned,
    // and keys still arriving, or waiting, type nothing more.
    bool Leaving = false;
    std::unique_ptr<CloseRequestWatch> CloseRequests;
};
