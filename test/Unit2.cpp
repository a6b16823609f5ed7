// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Unit2.h"
#include "Access.h"
#include "AccessText.h"
#include "Announcer.h"
#include "AnsiText.h"
#include "Application.h"
#include "CloseRequest.h"
#include "Dialogs.h"
#include "ErrorGuard.h"
#include "Exceptions.h"
#include "FormatFixed.h"
#include "HistoryStore.h"
#include "LevelRecords.h"
#include "Look.h"
#include "PastePrevention.h"
#include "Random.h"
#include "SentenceFile.h"
#include "TextFit.h"
#include "Tick.h"
#include "Unit3.h"
#include "WriterRecordsStore.h"
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSignalBlocker>
#include <cmath>
#include <limits>
#include <utility>

namespace {

const QString kStart = QStringLiteral("Start");
const QString kRestart = QStringLiteral("Ricomincia");
// Widest a stored record may make its label: room for any figure the program itself writes.
constexpr int kFigureRoom = 140;

// Writing a caption or a text has effect only when it differs: emptying an empty box raises
// no change.
void SetCaption(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}
void SetCaption(QPushButton* button, const QString& text) {
    if (button->text() != text)
        button->setText(text);
}
// A text the program puts in the box leaves nothing to undo: Ctrl+Z must not bring back a
// completed sentence. An equal text forgets the history as well, with no change raised.
void SetText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) {
        edit->setText(text);
    } else if (edit->isUndoAvailable() || edit->isRedoAvailable()) {
        const QSignalBlocker quiet(edit);
        edit->setText(text);
    }
}

// A holder's name as the store keeps it (Windows-1252, "?" for what it cannot hold), so the
// window shows what every later reader of the store will.
QString AsStored(const QString& name) {
    return AnsiToString(StringToAnsi(name));
}

} // namespace

Tlabv::Tlabv(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    setWindowTitle(QStringLiteral("Test Velocità"));
    setWindowFlags(Qt::Dialog);
    OfferCloseOnly(this);

    QFont viewFont(QStringLiteral("Verdana"));
    viewFont.setPixelSize(13);
    labView->setFont(viewFont);
    labView->setBackgroundRole(QPalette::ToolTipBase);
    labView->setForegroundRole(QPalette::ToolTipText);
    // The sentence and what the records store holds are outside texts: plain, and cut to their
    // room so that the window keeps its size. The holders' names take the rest of their rows.
    FitText(labView, labView->minimumSize());
    for (QLabel* holder : {nomeVc, nomeec}) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        statsLayout->getItemPosition(statsLayout->indexOf(holder), &row, &column, &rowSpan,
                                     &columnSpan);
        statsLayout->removeWidget(holder);
        statsLayout->addWidget(holder, row, column, 1, 2);
        holder->setSizePolicy(QSizePolicy::Ignored, holder->sizePolicy().verticalPolicy());
        FitText(holder, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }
    for (QLabel* figure : {reco, Label2})
        FitText(figure, QSize(kFigureRoom, QWIDGETSIZE_MAX));

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    // A coarse timer may fire up to 5% early, which shows the first second as 0.
    Timer->setTimerType(Qt::PreciseTimer);

    ConnectGuarded(Button5, &QPushButton::clicked, this, &Tlabv::Button5Click);
    ConnectGuarded(Button4, &QPushButton::clicked, this, &Tlabv::Button4Click);
    ConnectGuarded(Button3, &QPushButton::clicked, this, &Tlabv::Button3Click);
    ConnectGuarded(Button2, &QPushButton::clicked, this, &Tlabv::Button2Click);
    ConnectGuarded(Button1, &QPushButton::clicked, this, &Tlabv::Button1Click);
    ConnectGuarded(Timer, &QTimer::timeout, this, &Tlabv::TimerTimer);
    WarningRepeat = new QTimer(this);
    WarningRepeat->setSingleShot(true);
    WarningRepeat->setInterval(1000);
    ConnectGuarded(WarningRepeat, &QTimer::timeout, this, &Tlabv::WarningRepeatTimer);
    ConnectGuarded(txtWrite, &QLineEdit::textChanged, this, &Tlabv::txtWriteChange);

    // Paste prevention: every way text could come into the box empties the clipboard first.
    XKClipboardMonitor1 = std::make_unique<TXKClipboardMonitor>();
    XKClipboardMonitor1->OnChange = [this](QObject*) {
        Guarded([this] { XKClipboardMonitor1Change(); });
    };
    PopupMenu1 = new QMenu(this);
    connect(txtWrite, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A menu without items would still show an empty frame that catches the next click.
        Guarded([&] {
            if (!PopupMenu1->isEmpty())
                PopupMenu1->popup(txtWrite->mapToGlobal(pos));
        });
    });
    // Dropped text would come in without passing the clipboard.
    txtWrite->setAcceptDrops(false);
    setMouseTracking(true);
    txtWrite->setMouseTracking(true);
    txtWrite->installEventFilter(this);
    // A close request from the frame takes effect when it arrives, not after the keys queued
    // before it, nor only after a name dialog it came during: the keys behind it type nothing
    // more, and the window closes as soon as its messages next run.
    CloseRequests = std::make_unique<CloseRequestWatch>(this, [this] {
        Leaving = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    SetUpAccess();
}

Tlabv::~Tlabv() = default;

int32_t Tlabv::SentenceCount() const {
    QWidget* main = Application().MainForm();
    return main ? main->property("SentenceCount").toInt() : 0;
}

// ---- Preparation ------------------------------------------------------------------------

void Tlabv::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the window's own showing prepares a test, not a return from the taskbar.
    if (!event->spontaneous())
        PreparationDue = true;
}

// The show event comes before the window has its size and is mapped: a message box shown from
// there would leave it unsized under the box. The preparation runs right after, still within
// the showing, so a failure's message comes up over the finished window.
void Tlabv::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (visible && std::exchange(PreparationDue, false))
        Guarded([this] { FormShow(); });
}

void Tlabv::FormShow() {
    Prepare();
}

bool Tlabv::Prepare() {
    // Keys still waiting were typed for the test that this one replaces.
    HeldKeys.clear();
    Finished = false;
    switch (SentenceCount()) {
    case 5:
        LevelName = QStringLiteral("Easy");
        break;
    case 10:
        LevelName = QStringLiteral("Medium");
        break;
    case 15:
        LevelName = QStringLiteral("Hard");
        break;
    default:
        break;
    }
    ErrorArmed = false;
    ErrorCount = 0;
    DoneChars = 0;
    WrittenChars = 0;
    SetCaption(atEr, QStringLiteral("[ ] %"));
    SetCaption(WrChr, QStringLiteral("0"));
    SetCaption(vres, QStringLiteral("0 chr/min"));
    Timer->stop();
    SetCaption(cTemp, QStringLiteral("Tempo trascorso:"));
    pbar->setValue(0);
    StartTick = 0;
    SetText(txtWrite, QString());
    LoadRecords();
    AllSentences = std::make_unique<QStringList>();
    Sentences = std::make_unique<QStringList>();
    Seam<RandomSource>::get().Randomize();

    // Installed, the name beside the program is a link to the file the administrator edits:
    // the messages name that file.
    QString path = Application().ExeDir() + QStringLiteral("txt_list.txt");
    if (const QFileInfo link(path); link.isSymLink())
        path = link.symLinkTarget();
    SentenceFile file;
    try {
        // A sentence is only of use when the typist can read all of it.
        file = LoadSentenceFile(path,
                                [this](const QString& line) { return ShowsWhole(labView, line); });
        *AllSentences = std::move(file.lines);
    } catch (const std::exception& e) {
        ShowMessage(ExceptionMessage(e));
        Application().Terminate();
        return false;
    }

    const int32_t count = SentenceCount();
    if (AllSentences->size() < count + 1) {
        const QString leftOut = LeftOutText(file);
        const qsizetype usable = AllSentences->size();
        const QString lines = usable == 1 ? QStringLiteral("1 riga utilizzabile")
                                          : QStringLiteral("%1 righe utilizzabili").arg(usable);
        ShowMessage(QStringLiteral("Il file delle frasi %1 contiene %2, ma il livello scelto ne "
                                   "richiede almeno %3.%4\nCorreggi il file e riavvia Velotip.")
                        .arg(path, lines, QString::number(count + 1),
                             leftOut.isEmpty() ? QString() : QLatin1Char(' ') + leftOut));
        AllSentences.reset();
        // Nothing was drawn: only closing the window is left, and deleting the records, which
        // needs no test. The focus goes to "Esci" first: disabling the focused Start would hand
        // it on to "Cancella Record", where Enter would delete every record.
        Button1->setFocus();
        for (QWidget* w : {static_cast<QWidget*>(Button5), static_cast<QWidget*>(Button4),
                           static_cast<QWidget*>(Button3), static_cast<QWidget*>(txtWrite)})
            w->setEnabled(false);
        return false;
    }

    for (int32_t i = 0; i <= count; ++i) {
        const int32_t index = Seam<RandomSource>::get().Random(AllSentences->size());
        Sentences->append(AllSentences->takeAt(index));
    }
    AllSentences.reset();
    pbar->setMaximum(count);
    ShowProgress(1);
    return true;
}

void Tlabv::LoadRecords() {
    // A level without records, unless the store says otherwise.
    BestSpeed = 0;
    BestErrorRate = -1;
    SpeedRecordName = QStringLiteral("(none)");
    ErrorRecordName = QStringLiteral("(none)");
    bool hasSpeed = false;
    bool hasRate = false;
    RecordsUnknown = false;
    RecordsProblem.clear();
    QStringList problems;
    // A value that is missing or of the wrong kind is reported, and its pair keeps the
    // defaults, so the level can still be tested and its next record makes the key whole.
    const auto readPair = [&](const auto& figure, const RecordValue<QString>& holder) {
        const QString& problem = figure.value ? holder.problem : figure.problem;
        if (figure.value && holder.value)
            return true;
        if (!problem.isEmpty())
            problems << problem;
        return false;
    };
    const RecordsRead read = Records().ReadLevels({LevelName});
    if (!read.unavailable.isEmpty()) {
        RecordsUnknown = true;
        RecordsProblem = read.unavailable;
        problems << ReadingProblem(read);
    } else if (const LevelRecords& level = read.levels.first(); level.found) {
        hasSpeed = readPair(level.speed, level.speedHolder);
        if (hasSpeed) {
            BestSpeed = *level.speed.value;
            SpeedRecordName = *level.speedHolder.value;
        }
        hasRate = readPair(level.rate, level.rateHolder);
        if (hasRate) {
            BestErrorRate = *level.rate.value;
            ErrorRecordName = *level.rateHolder.value;
        }
    }
    if (RecordsUnknown) {
        SetCaption(reco, QStringLiteral("? chr/min"));
        SetCaption(Label2, QStringLiteral("[?] %"));
        SpeedRecordName = ErrorRecordName = QStringLiteral("?");
    } else {
        SetCaption(reco, QStringLiteral("%1 chr/min").arg(BestSpeed));
        SetCaption(Label2, hasRate ? FormatFixed(BestErrorRate, 2) + QStringLiteral(" %")
                                   : QStringLiteral("[ ] %"));
    }
    SetCaption(nomeVc, SpeedRecordName);
    SetCaption(nomeec, ErrorRecordName);
    if (!problems.isEmpty())
        HandleException(Exception(problems.join(QLatin1Char('\n'))));
}

// ---- Start and restart -------------------------------------------------------------------

void Tlabv::Button5Click() {
    if (Button5->text() == kStart) {
        StartTest();
        return;
    }
    if (!Prepare())
        return;
    Paused = false;
    TimeOffset = 0;
    SetCaption(Button4, QStringLiteral("Pausa"));
    SetCaption(cVel, QStringLiteral("Velocità attuale: "));
    StartTest();
}

void Tlabv::StartTest() {
    // A preparation cut short by an error leaves nothing to show.
    if (!Sentences || Sentences->size() < 2)
        throw EListError(QStringLiteral("List index out of bounds (1)"));
    CurrentSentence = 1;
    SetCaption(labView, Sentences->at(1));
    txtWrite->setEnabled(true);
    if (Button5->text() == kStart)
        SetCaption(Button5, kRestart);
    txtWrite->setFocus();
    AnnounceSentence();
    // The tick is taken before the timer runs, so the first tick lies a full second after it
    // and never shows 0.
    StartTick = GetTickCount();
    Keys.Start(StartTick);
    Timer->start();
}

// ---- Keystroke evaluation ----------------------------------------------------------------

bool Tlabv::Corr() const {
    return txtWrite->palette().color(QPalette::Text) != QColor(Qt::red);
}

void Tlabv::SetTextColor(const QColor& color) {
    QPalette p = txtWrite->palette();
    if (p.color(QPalette::Text) == color)
        return;
    p.setColor(QPalette::Text, color);
    txtWrite->setPalette(p);
}

// The error percentage over everything typed so far. A restart run by messages pumped inside
// an evaluation can leave nothing typed: the old rate then stays.
void Tlabv::UpdateErrorRate() {
    const int32_t typed = DoneChars + txtWrite->text().size();
    if (typed <= 0)
        return;
    ErrorRate = static_cast<long double>(ErrorCount * 100) / typed;
    if (ErrorRate >= 100)
        SetCaption(atEr, QStringLiteral("100 %"));
    else
        SetCaption(atEr, FormatFixed(ErrorRate, 2) + QStringLiteral(" %"));
}

void Tlabv::txtWriteChange() {
    ++EvaluationDepth;
    const auto leave = qScopeGuard([this] {
        if (--EvaluationDepth == 0 && !HeldKeys.empty())
            PostKeyReplay();
    });
    EmptyClipboard();
    // A window asked to close evaluates nothing more: no sentence is completed, no record set.
    if (Leaving)
        return;
    // Every change restarts the wait for the keys to stop; only a wrong text is told again.
    WarningRepeat->stop();
    // Corrections that bring a wrong text back to a right one are told with a short cue: the
    // key echo alone does not say that the text is right again.
    const bool wasWrong = !txtWrite->accessibleDescription().isEmpty();
    const auto toldRightAgain = [this, wasWrong] {
        if (wasWrong && txtWrite->accessibleDescription().isEmpty() && txtWrite->isEnabled())
            Speech->Announce(RightAgainCue());
    };
    // Every change is a key for the timing of the next one: a deletion too.
    const uint32_t keyTick = GetTickCount();
    const auto keyDone = qScopeGuard([this, keyTick] { Keys.Key(keyTick); });
    if (txtWrite->text().isEmpty()) {
        Keys.Right(0, QChar(), keyTick);
        // Nothing typed is nothing wrong, whatever colour the box keeps.
        SetAccessibleDescriptionNotified(txtWrite, QString());
        toldRightAgain();
        return;
    }
    // The figures of an ended test are final: no change of the box alters them.
    if (Finished)
        return;

    if (labView->text().startsWith(txtWrite->text())) {
        Application().ProcessMessages();
        if (Finished || Leaving)
            return;
        SetTextColor(Qt::black);
        SetAccessibleDescriptionNotified(txtWrite, QString());
        if (txtWrite->text() != labView->text())
            toldRightAgain();
        ErrorArmed = Corr();
        WrittenChars = DoneChars + txtWrite->text().size();
        SetCaption(WrChr, QString::number(WrittenChars));
        if (const qsizetype length = txtWrite->text().size(); length <= labView->text().size())
            Keys.Right(length, labView->text().at(length - 1), keyTick);

        const int64_t elapsed = int64_t(GetTickCount()) + int64_t(TimeOffset) - int64_t(StartTick);
        ElapsedMinutes = static_cast<long double>(elapsed) / 60000.0L;
        // No time has passed yet (or a pause offset cancelled it): no meaningful speed.
        const long double speed = elapsed > 0 ? WrittenChars / ElapsedMinutes : 0.0L;
        SetCaption(vres, FormatFixed(speed, 4) + QStringLiteral(" chr/min"));
        Application().ProcessMessages();
        if (Finished || Leaving)
            return;

        UpdateErrorRate();
        Application().ProcessMessages();
        if (Finished || Leaving)
            return;
    }

    if (!labView->text().startsWith(txtWrite->text())) {
        SetTextColor(Qt::red);
        // The colour alone tells a screen reader nothing: the description says where, and the
        // turn from right to wrong is told at once; further wrong keys only echo.
        const bool wasRight = txtWrite->accessibleDescription().isEmpty();
        SetAccessibleDescriptionNotified(
            txtWrite, WrongTextDescription(FirstWrongPosition(txtWrite->text(), labView->text())));
        if (wasRight) {
            Speech->Announce(txtWrite->accessibleDescription());
            const int at = FirstWrongPosition(txtWrite->text(), labView->text());
            if (at >= 1 && at <= labView->text().size())
                Keys.TurnedWrong(labView->text().at(at - 1));
        }
        WarningRepeat->start();
        if (ErrorArmed) {
            ++ErrorCount;
            UpdateErrorRate();
        }
        ErrorArmed = Corr();
    }

    if (txtWrite->text() == labView->text()) {
        Keys.SentenceDone(labView->text());
        if (CurrentSentence == SentenceCount()) {
            EndOfTest();
        } else {
            pbar->setValue(CurrentSentence);
            ++CurrentSentence;
            DoneChars += txtWrite->text().size();
            // The draw holds SentenceCount + 1 entries; anything else is a broken state.
            if (!Sentences || CurrentSentence >= Sentences->size())
                throw EListError(
                    QStringLiteral("List index out of bounds (%1)").arg(CurrentSentence));
            SetCaption(labView, Sentences->at(CurrentSentence));
            SetText(txtWrite, QString());
            ShowProgress(CurrentSentence);
            AnnounceSentence();
        }
    }
}

void Tlabv::ShowProgress(int32_t sentence) {
    ShownSentence = sentence;
    SetCaption(nFilez, QStringLiteral("[ %1 / %2 ]").arg(sentence).arg(SentenceCount()));
    const QString spoken = QStringLiteral("Frase %1 di %2").arg(sentence).arg(SentenceCount());
    if (pbar->accessibleName() != spoken)
        pbar->setAccessibleName(spoken);
}

void Tlabv::WarningRepeatTimer() {
    const QString warning = txtWrite->accessibleDescription();
    if (!warning.isEmpty() && txtWrite->isEnabled() && !Finished)
        Speech->Announce(warning);
}

void Tlabv::SpellSentence() {
    // Before Start the box holds the invitation, not a sentence to copy.
    if (CurrentSentence == 0 || Finished)
        return;
    Speech->Announce(SpellAnnouncement(txtWrite->text(), labView->text()));
}

void Tlabv::AnnounceSentence(const QString& before) {
    Speech->Announce(before +
                     SentenceAnnouncement(CurrentSentence, SentenceCount(), labView->text()));
}

// ---- End of test -------------------------------------------------------------------------

void Tlabv::EndOfTest() {
    pbar->setValue(CurrentSentence);
    Timer->stop();
    Paused = true;
    const int32_t lastLength = txtWrite->text().size();
    SetText(txtWrite, QString());

    const uint32_t taken = GetTickCount() - StartTick;
    SetCaption(cTemp, QStringLiteral("Tempo impiegato: %1 sec.").arg(taken / 1000));

    const uint32_t taken2 = GetTickCount() - StartTick;
    FinalRate = 60000.0L / taken2;
    const int32_t chars = DoneChars + lastLength;
    FinalRate = chars * FinalRate;
    // A test ended within the tick it started in has no finite rate: show the largest.
    if (!std::isfinite(FinalRate) || FinalRate >= static_cast<long double>(INT32_MAX))
        FinalSpeed = std::numeric_limits<int32_t>::max();
    else
        FinalSpeed = RoundToEven(FinalRate);
    SetCaption(cVel, QStringLiteral("Velocità finale: "));
    SetCaption(vres, QStringLiteral("%1 chr/min").arg(FinalSpeed));
    // The next action is a new test. The result is told after the focus moved there, so the
    // focus's own reading does not cut it short, and before any name dialog, whose opening
    // waits for it.
    Button5->setFocus();
    const QString result = ResultAnnouncement(int(taken / 1000), FinalSpeed, Spoken(atEr));
    Speech->Announce(result);

    // A finished test is held, so retyping the last sentence cannot end it twice: also when
    // storing a record fails.
    auto holdFinishedTest = [this] {
        txtWrite->setEnabled(false);
        Finished = true;
        SetCaption(labView, QStringLiteral("(Premi il pulsante ricomincia per un nuovo test)"));
    };
    try {
        StoreNewRecords();
    } catch (...) {
        holdFinishedTest();
        KeepInHistory(taken);
        throw;
    }
    holdFinishedTest();
    // A window asked to close keeps nothing of the test and shows nothing more.
    if (Leaving)
        return;
    KeepInHistory(taken);
    // A screen reader that falls behind the keys drops the announcement; the Records window's
    // opening reading, which it never drops, tells the result again.
    ShowRecordsWindow(this, result);
}

void Tlabv::StoreNewRecords() {
    if (RecordsUnknown) {
        ShowMessage(QStringLiteral("I record non sono stati aggiornati: ") + RecordsProblem);
        return;
    }
    RecordOffer offer;
    offer.speedValue = FinalSpeed;
    offer.rateValue = ErrorRate;
    offer.speed = FinalSpeed > BestSpeed;
    // Compared in extended precision against the double the store gave back.
    offer.rate = ErrorRate < BestErrorRate || BestErrorRate == -1;
    if (!offer.speed && !offer.rate)
        return;
    // A user who may not write the store is told so before typing names that would be lost.
    Records().CheckWritable(LevelName);
    // Both names are asked first, speed first; each pair is then written together with its
    // name, in one transaction that compares again with what the store holds by then.
    const QString prompt = QStringLiteral("Complimenti! Inserisci il tuo nome:");
    if (offer.speed)
        offer.speedHolder = AsStored(Seam<Dialogs>::get().InputBox(
            QStringLiteral("Nuovo record, migliorato di %1 caratteri.")
                .arg(int64_t(FinalSpeed) - int64_t(BestSpeed)),
            prompt, QString()));
    const QString rate = FormatFixed(ErrorRate, 2);
    if (offer.rate)
        offer.rateHolder = AsStored(Seam<Dialogs>::get().InputBox(
            QStringLiteral("Nuovo record, %1 %!").arg(rate), prompt, QString()));

    // Closed while a name was asked: the test was abandoned.
    if (Leaving)
        return;
    const RecordsStored stored = Records().Offer(LevelName, offer);
    if (stored.speed) {
        SpeedRecordName = offer.speedHolder;
        SetCaption(nomeVc, SpeedRecordName);
        BestSpeed = FinalSpeed;
        SetCaption(reco, QStringLiteral("%1 chr/min").arg(BestSpeed));
    }
    if (stored.rate) {
        ErrorRecordName = offer.rateHolder;
        SetCaption(nomeec, ErrorRecordName);
        BestErrorRate = ErrorRate;
        SetCaption(Label2, rate);
    }
    QStringList beaten;
    if (offer.speed && !stored.speed)
        beaten << QStringLiteral(
            "Record già superato: nel frattempo è stata registrata una "
            "velocità migliore. Il tuo record di velocità non è stato salvato.");
    if (offer.rate && !stored.rate)
        beaten << QStringLiteral("Record già superato: nel frattempo è stata registrata una "
                                 "percentuale di errori più bassa. Il tuo record di errori non è "
                                 "stato salvato.");
    if (!beaten.isEmpty())
        ShowMessage(beaten.join(QLatin1Char('\n')));
}

void Tlabv::KeepInHistory(uint32_t takenMs) {
    HistoryTest test;
    test.when = QDateTime::currentDateTime();
    test.level = LevelName;
    test.takenMs = takenMs;
    test.chars = WrittenChars;
    test.speed = FinalSpeed;
    test.errorRate = double(ErrorRate);
    const HistoryResult kept = HistoryStore().Append(test, Keys.Table());
    if (!kept.ok)
        ShowMessage(kept.problem);
    else if (!kept.note.isEmpty())
        ShowMessage(kept.note);
}

// ---- Clock, pause, leaving -----------------------------------------------------------------

void Tlabv::TimerTimer() {
    if (!Paused) {
        TimeOffset = static_cast<int32_t>(GetTickCount() - StartTick);
        const uint32_t seconds = (GetTickCount() - StartTick) / 1000;
        SetCaption(cTemp, QStringLiteral("Tempo trascorso: %1 sec.").arg(seconds));
    } else {
        const int64_t elapsed = int64_t(TimeOffset) + int64_t(GetTickCount()) - int64_t(StartTick);
        SetCaption(cTemp, QStringLiteral("Tempo trascorso: %1 sec.").arg(elapsed / 1000));
    }
}

void Tlabv::Button4Click() {
    if (Finished)
        return;
    if (Timer->isActive()) {
        Timer->stop();
        txtWrite->setEnabled(false);
        SetCaption(Button4, QStringLiteral("Riprendi"));
        Paused = true;
        Speech->Announce(QStringLiteral("Test in pausa."));
    } else {
        Timer->start();
        SetCaption(Button4, QStringLiteral("Pausa"));
        Paused = false;
        txtWrite->setEnabled(true);
        txtWrite->setFocus();
        // Before Start only the clock runs: there is no sentence to resume.
        if (CurrentSentence == 0)
            Speech->Announce(QStringLiteral("Orologio avviato, ma il test non è iniziato: "
                                            "premi Start."));
        else
            AnnounceSentence(QStringLiteral("Test ripreso. "));
    }
}

void Tlabv::Button3Click() {
    // The hold is told with the window's opening and again on coming back, where the focus
    // lands on a button with nothing else said.
    QString held;
    if (Timer->isActive()) {
        Timer->stop();
        txtWrite->setEnabled(false);
        SetCaption(Button4, QStringLiteral("Riprendi"));
        if (Paused)
            TimeOffset = static_cast<int32_t>(uint32_t(TimeOffset) + (GetTickCount() - StartTick));
        Paused = false;
        held = QStringLiteral("Test in pausa.");
    }
    ShowRecordsWindow(this, held);
    if (!held.isEmpty())
        Speech->Announce(held + QStringLiteral(" Premi Riprendi per continuare."));
}

void Tlabv::Button2Click() {
    if (Seam<Dialogs>::get().MessageBoxYesNo(
            QStringLiteral("Sei sicuro di cancellare tutti i record ?"),
            QStringLiteral("Cancella Record")) != Dialogs::IDYES)
        return;
    const QString refusal = Records().DeleteAll();
    if (refusal.isEmpty())
        ShowMessage(QStringLiteral("Record cancellati."));
    else
        ShowMessage(QStringLiteral("Record NON Cancellati. ") + refusal);
}

void Tlabv::Button1Click() {
    Leaving = true;
    Application().Terminate();
}

void Tlabv::FormClose() {
    Leaving = true;
    Application().Terminate();
}

void Tlabv::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); });
    event->accept();
    done(QDialog::Rejected);
}

void Tlabv::keyPressEvent(QKeyEvent* event) {
    // Escape belongs to no button here: the window closes only by "Esci" or its frame. Enter
    // presses the focused button, as Space does; in the typing box it does nothing.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            if (auto* button = qobject_cast<QPushButton*>(focusWidget());
                button && button->isEnabled() && button->window() == this)
                button->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_F2:
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Guarded([this] { SpellSentence(); });
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

// ---- Paste prevention ----------------------------------------------------------------------

void Tlabv::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded([this] { FormActivate(); });
}

void Tlabv::mouseMoveEvent(QMouseEvent* event) {
    QDialog::mouseMoveEvent(event);
    Guarded([this] { FormMouseMove(); });
}

bool Tlabv::eventFilter(QObject* watched, QEvent* event) {
    if (watched != txtWrite)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        Guarded([this] { txtWriteEnter(); });
        break;
    case QEvent::MouseMove:
        Guarded([this] { txtWriteMouseMove(); });
        break;
    case QEvent::MouseButtonRelease:
        Guarded([this] { txtWriteMouseUp(); });
        break;
    case QEvent::InputMethod:
        if (HoldKey(event))
            return true;
        break;
    case QEvent::KeyPress:
        if (HoldKey(event))
            return true;
        Guarded([this] { txtWriteKeyPress(); });
        break;
    default:
        break;
    }
    // Even a clipboard that could not be emptied pastes nothing.
    if (SwallowsPaste(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Within an evaluation's message pumps a key would edit the box under the evaluation, or
// after it has completed the sentence or ended the test: it waits instead, and so does every
// key behind it, so that the keys keep their order.
bool Tlabv::HoldKey(QEvent* event) {
    // Keys behind a close request are dropped, with those still waiting.
    if (Leaving) {
        HeldKeys.clear();
        return true;
    }
    if (event == ReplayedKey || (EvaluationDepth == 0 && HeldKeys.empty()))
        return false;
    HeldKeys.push_back(std::unique_ptr<QEvent>(event->clone()));
    if (EvaluationDepth == 0)
        PostKeyReplay();
    return true;
}

void Tlabv::PostKeyReplay() {
    if (std::exchange(KeyReplayPosted, true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { ReplayHeldKeys(); }); }, Qt::QueuedConnection);
}

// The held keys in order, each with an evaluation of its own; keys that come during those
// evaluations join the end of the queue.
void Tlabv::ReplayHeldKeys() {
    // Still counted as posted while the loop runs, so that the replayed keys' evaluations post
    // nothing more. An evaluation running now posts the replay again when it ends.
    const auto over = qScopeGuard([this] { KeyReplayPosted = false; });
    while (EvaluationDepth == 0 && !HeldKeys.empty()) {
        // A box held or ended since takes no keys, as when they are typed into it then.
        if (Finished || Leaving || !txtWrite->isEnabled()) {
            HeldKeys.clear();
            return;
        }
        const std::unique_ptr<QEvent> key = std::move(HeldKeys.front());
        HeldKeys.pop_front();
        ReplayedKey = key.get();
        const auto done = qScopeGuard([this] { ReplayedKey = nullptr; });
        QCoreApplication::sendEvent(txtWrite, key.get());
    }
}

void Tlabv::FormActivate() {
    EmptyClipboard();
}

void Tlabv::FormMouseMove() {
    EmptyClipboard();
}

void Tlabv::txtWriteEnter() {
    EmptyClipboard();
}

void Tlabv::txtWriteMouseMove() {
    EmptyClipboard();
}

void Tlabv::txtWriteMouseUp() {
    EmptyClipboard();
}

void Tlabv::txtWriteKeyPress() {
    EmptyClipboard();
}

void Tlabv::XKClipboardMonitor1Change() {
    EmptyClipboard();
}
