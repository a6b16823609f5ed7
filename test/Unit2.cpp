#include "Unit2.h"
#include "Access.h"
#include "AccessText.h"
#include "AnsiText.h"
#include "Application.h"
#include "Clipboard.h"
#include "Dialogs.h"
#include "ErrorGuard.h"
#include "Exceptions.h"
#include "FormatFixed.h"
#include "Random.h"
#include "Registry.h"
#include "SentenceFile.h"
#include "TextFit.h"
#include "Tick.h"
#include "Unit3.h"
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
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

// Writing a caption or a text has effect only when it differs, like the original controls:
// emptying an empty box raises no change.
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

void SetFontColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

} // namespace

Tlabv::Tlabv(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    setWindowTitle(QStringLiteral("Test Velocità"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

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
    SetFontColor(reco, QColor(0, 128, 0));
    SetFontColor(Label2, QColor(255, 0, 0));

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
    SetUpAccess();
}

// What a screen reader says of each control: the box is named by the label above it, every
// statistic by its caption, each record with its holder. Names are made from the labels
// when asked, so they follow every change without work on the keystroke path.
void Tlabv::SetUpAccess() {
    Label1->setBuddy(txtWrite);
    NameAfterCaption(cVel, vres);
    NameAfterCaption(Label3, WrChr);
    NameAfterCaption(Label4, atEr);
    NameAfterCaption(cFr, nFilez);
    const auto record = [](QLabel* caption, QLabel* value, QLabel* holder) {
        caption->setBuddy(value);
        value->setBuddy(holder);
        SetAccessibleNameSource(value, [=] {
            return Spoken(caption) + QLatin1Char(' ') + Spoken(value) + QStringLiteral(", nome: ") +
                   Spoken(holder);
        });
        SetAccessibleNameSource(
            holder, [=] { return Caption(caption) + QStringLiteral(", nome: ") + Spoken(holder); });
    };
    record(recoc, reco, nomeVc);
    record(erMin, Label2, nomeec);
    labView->setAccessibleDescription(QStringLiteral("Testo da copiare"));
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

    const QString path = Application().ExeDir() + QStringLiteral("txt_list.txt");
    SentenceFile file;
    try {
        file = LoadSentenceFile(path);
        *AllSentences = std::move(file.lines);
    } catch (const std::exception& e) {
        ShowMessage(ExceptionMessage(e));
        Application().Terminate();
        return false;
    }

    const int32_t count = SentenceCount();
    if (AllSentences->size() < count + 1) {
        const QString leftOut = LeftOutText(file);
        ShowMessage(QStringLiteral("Il file delle frasi %1 contiene %2 righe utilizzabili, ma il "
                                   "livello scelto ne richiede almeno %3.%4\nCorreggi il file e "
                                   "riavvia Velotip.")
                        .arg(path, QString::number(AllSentences->size()),
                             QString::number(count + 1),
                             leftOut.isEmpty() ? QString() : QLatin1Char(' ') + leftOut));
        AllSentences.reset();
        // Nothing was drawn: only closing the window is left, and deleting the records, which
        // needs no test.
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
    const auto readPair = [&](auto read) {
        try {
            read();
            return true;
        } catch (const EStoreUnavailable&) {
            throw;
        } catch (const ERegistryException& e) {
            problems << e.Message();
            return false;
        }
    };
    auto registry = std::make_unique<TRegistry>();
    registry->SetRootKey(HKEY_LOCAL_MACHINE);
    try {
        // One read transaction: a copy storing meanwhile is seen whole or not at all, and
        // nothing is locked for writing or created.
        if (registry->BeginRead() && registry->KeyFound(LevelKey())) {
            registry->OpenKey(LevelKey(), false);
            hasSpeed = readPair([&] {
                const int32_t speed = registry->ReadInteger(QStringLiteral("Record"));
                SpeedRecordName = registry->ReadString(QStringLiteral("VName"));
                BestSpeed = speed;
            });
            hasRate = readPair([&] {
                const long double rate = registry->ReadFloat(QStringLiteral("RateError"));
                ErrorRecordName = registry->ReadString(QStringLiteral("EName"));
                BestErrorRate = rate;
            });
            if (!hasSpeed)
                SpeedRecordName = QStringLiteral("(none)");
            if (!hasRate)
                ErrorRecordName = QStringLiteral("(none)");
        }
        registry->Rollback();
    } catch (const EStoreUnavailable& e) {
        RecordsUnknown = true;
        RecordsProblem = e.Message();
        problems << e.Message();
    }
    registry.reset();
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
        HandleException(ERegistryException(problems.join(QLatin1Char('\n'))));
}

QString Tlabv::LevelKey() const {
    return QString::fromLatin1(RecordsKeyPath) + QLatin1Char('\\') + LevelName;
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
    // The tick is taken before the timer runs, so the first tick lies a full second after it
    // and never shows 0.
    StartTick = GetTickCount();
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
    EmptyClipboard();
    if (txtWrite->text().isEmpty()) {
        // Nothing typed is nothing wrong, whatever colour the box keeps.
        SetAccessibleDescriptionNotified(txtWrite, QString());
        return;
    }

    if (labView->text().startsWith(txtWrite->text())) {
        Application().ProcessMessages();
        SetTextColor(Qt::black);
        SetAccessibleDescriptionNotified(txtWrite, QString());
        ErrorArmed = Corr();
        WrittenChars = DoneChars + txtWrite->text().size();
        SetCaption(WrChr, QString::number(WrittenChars));

        const int64_t elapsed = int64_t(GetTickCount()) + int64_t(TimeOffset) - int64_t(StartTick);
        ElapsedMinutes = static_cast<long double>(elapsed) / 60000.0L;
        // No time has passed yet (or a pause offset cancelled it): no meaningful speed.
        const long double speed = elapsed > 0 ? WrittenChars / ElapsedMinutes : 0.0L;
        SetCaption(vres, FormatFixed(speed, 4) + QStringLiteral(" chr/min"));
        Application().ProcessMessages();

        UpdateErrorRate();
        Application().ProcessMessages();
    }

    if (!labView->text().startsWith(txtWrite->text())) {
        SetTextColor(Qt::red);
        // The colour alone tells a screen reader nothing: the description says where.
        SetAccessibleDescriptionNotified(
            txtWrite, WrongTextDescription(FirstWrongPosition(txtWrite->text(), labView->text())));
        if (ErrorArmed) {
            ++ErrorCount;
            UpdateErrorRate();
        }
        ErrorArmed = Corr();
    }

    if (txtWrite->text() == labView->text()) {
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
        }
    }
}

void Tlabv::ShowProgress(int32_t sentence) {
    SetCaption(nFilez, QStringLiteral("[ %1 / %2 ]").arg(sentence).arg(SentenceCount()));
    const QString spoken = QStringLiteral("Frase %1 di %2").arg(sentence).arg(SentenceCount());
    if (pbar->accessibleName() != spoken)
        pbar->setAccessibleName(spoken);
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
        throw;
    }
    holdFinishedTest();
    ShowRecordsWindow(this);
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
    CheckLevelKeyWritable(LevelKey());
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

    const RecordsStored stored = StoreLevelRecords(LevelKey(), offer);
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
    } else {
        Timer->start();
        SetCaption(Button4, QStringLiteral("Pausa"));
        Paused = false;
        txtWrite->setEnabled(true);
        txtWrite->setFocus();
    }
}

void Tlabv::Button3Click() {
    if (Timer->isActive()) {
        Timer->stop();
        txtWrite->setEnabled(false);
        SetCaption(Button4, QStringLiteral("Riprendi"));
        if (Paused)
            TimeOffset = static_cast<int32_t>(uint32_t(TimeOffset) + (GetTickCount() - StartTick));
        Paused = false;
    }
    ShowRecordsWindow(this);
}

void Tlabv::Button2Click() {
    if (Seam<Dialogs>::get().MessageBoxYesNo(
            QStringLiteral("Sei sicuro di cancellare tutti i record ?"),
            QStringLiteral("Cancella Record")) != Dialogs::IDYES)
        return;
    QString refusal;
    try {
        auto registry = std::make_unique<TRegistry>();
        registry->SetRootKey(HKEY_LOCAL_MACHINE);
        const QString product = QString::fromLatin1(RecordsKeyPath);
        // Deleted and checked under the write lock, so what is reported is what the store
        // keeps. No store at all: nothing to delete.
        if (registry->BeginWrite(false)) {
            const bool deleted = registry->DeleteKey(product);
            if (!deleted && registry->KeyFound(product)) {
                const reg::LONG why = registry->LastError();
                if (why == reg::ERROR_ACCESS_DENIED || why == reg::ERROR_SUCCESS)
                    refusal = QStringLiteral("Il sistema non ha permesso di eliminarli.");
                else
                    refusal = EStoreUnavailable(registry->StoreFile(), why, true).Message();
            } else {
                registry->Commit();
            }
        }
        registry.reset();
    } catch (const Exception& e) {
        refusal = e.Message();
    }
    if (refusal.isEmpty())
        ShowMessage(QStringLiteral("Record cancellati."));
    else
        ShowMessage(QStringLiteral("Record NON Cancellati. ") + refusal);
}

void Tlabv::Button1Click() {
    Application().Terminate();
}

void Tlabv::FormClose() {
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
    default:
        QDialog::keyPressEvent(event);
    }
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
    const auto middle = [event] {
        return static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
    };
    switch (event->type()) {
    case QEvent::FocusIn:
        Guarded([this] { txtWriteEnter(); });
        break;
    case QEvent::MouseMove:
        Guarded([this] { txtWriteMouseMove(); });
        break;
    case QEvent::MouseButtonRelease:
        Guarded([this] { txtWriteMouseUp(); });
        // The middle button pastes the X11 primary selection: the box never sees it.
        if (middle())
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (middle())
            return true;
        break;
    case QEvent::KeyPress:
        Guarded([this] { txtWriteKeyPress(); });
        // Even a clipboard that could not be emptied pastes nothing.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return true;
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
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

void Tlabv::EmptyClipboard() {
    Clipboard& clipboard = Seam<Clipboard>::get();
    clipboard.Open();
    clipboard.Empty();
    clipboard.Close();
}
