#pragma once
#include "ui_Unit2.h"
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <memory>

// The Test window: draws the sentences, evaluates every change of the typing box, keeps the
// clock and meets the level's records at the end.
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

    // The level's sentence count, read from the Main window each time it is needed.
    int32_t SentenceCount() const;

    QTimer* Timer;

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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Returns false when the sentence file could not be used; the preparation stops there.
    bool Prepare();
    void LoadRecords();
    void StartTest();
    void EndOfTest();
    void ShowErrorRate();
    void SetTextColor(const QColor& color);
    void EmptyClipboard();
};
