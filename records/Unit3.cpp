#include "Unit3.h"
#include "Access.h"
#include "Application.h"
#include "ErrorGuard.h"
#include "FormatFixed.h"
#include "Look.h"
#include "Registry.h"
#include "TextFit.h"
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

namespace {
constexpr int kBorderWidth = 8;
// The designed room: the heading and the button end at 379, the frames two pixels earlier.
constexpr int kDesignWidth = 379;
constexpr int kRuleInset = 2;
constexpr int kLevelColumnWidth = 64;
constexpr int kLevelPadding = 7; // the level names sit 7 pixels inside their frame
constexpr int kRowPadding = 8;   // the values sit 8 pixels inside their row's frame
} // namespace

Ttten::Ttten(QWidget* owner) : QDialog(owner) {
    setupUi(this);
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    for (QLabel* levelName : {Label2, Label5, Label6}) {
        QFont bold = windowFont;
        bold.setBold(true);
        bold.setPixelSize(13);
        levelName->setFont(bold);
    }
    // The figures and names come from the store, which anyone may have edited: each keeps to
    // the room of its column, from its place to the next column or to its row's frame.
    const int rowEnd = kDesignWidth - kRuleInset - kRowPadding;
    for (QLabel* value : {eVrec, eVname, eErec, eEname, mVrec, mVname, mErec, mEname, hVrec, hVname,
                          hErec, hEname}) {
        const int end = value->x() < eErec->x() ? eErec->x() - kRowPadding : rowEnd;
        FitText(value, QSize(end - value->x(), QWIDGETSIZE_MAX));
    }
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // The close kind of button: closing the window ends the modal loop with Rejected.
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    FitToContents();
    SetUpAccess();
}

// Each record is read out with its level, its column and its holder ("Easy, Record di
// velocità: 312 chr/min, nome: Ada"), made from the labels when a screen reader asks.
void Ttten::SetUpAccess() {
    const auto record = [](QLabel* level, QLabel* heading, QLabel* value, QLabel* holder) {
        value->setBuddy(holder);
        SetAccessibleNameSource(value, [=] {
            return Spoken(level) + QStringLiteral(", ") + Spoken(heading) + QLatin1Char(' ') +
                   Spoken(value) + QStringLiteral(", nome: ") + Spoken(holder);
        });
        SetAccessibleNameSource(holder, [=] {
            return Spoken(level) + QStringLiteral(", ") + Caption(heading) +
                   QStringLiteral(", nome: ") + Spoken(holder);
        });
    };
    record(Label2, Label3, eVrec, eVname);
    record(Label2, Label4, eErec, eEname);
    record(Label5, Label3, mVrec, mVname);
    record(Label5, Label4, mErec, mEname);
    record(Label6, Label3, hVrec, hVname);
    record(Label6, Label4, hErec, hEname);
}

void Ttten::FormShow() {
    struct Level {
        const char* key;
        QLabel* speed;
        QLabel* rate;
        QLabel* speedHolder;
        QLabel* rateHolder;
    };
    const Level levels[] = {
        {"Software\\Brellinwork\\Velotip\\Easy", eVrec, eErec, eVname, eEname},
        {"Software\\Brellinwork\\Velotip\\Medium", mVrec, mErec, mVname, mEname},
        {"Software\\Brellinwork\\Velotip\\Hard", hVrec, hErec, hVname, hEname},
    };
    const QString none = QStringLiteral("(none)");

    // Everything that can be read is shown; what cannot is reported together at the end.
    QStringList problems;
    const auto show = [&](QLabel* label, auto text) {
        try {
            label->setText(text());
        } catch (const EStoreUnavailable&) {
            throw;
        } catch (const ERegistryException& e) {
            label->setText(none);
            problems << e.Message();
        }
    };
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    const Level* level = levels;
    try {
        // One read transaction: a copy storing meanwhile is seen whole or not at all.
        const bool store = registry.BeginRead();
        for (; level != std::end(levels); ++level) {
            const QString key = QString::fromLatin1(level->key);
            if (!store || !registry.KeyFound(key)) {
                for (QLabel* label :
                     {level->speed, level->speedHolder, level->rate, level->rateHolder})
                    label->setText(none);
                continue;
            }
            // Each label right after its own read.
            registry.OpenKey(key, false);
            show(level->speed, [&] {
                return QString::number(registry.ReadInteger(QStringLiteral("Record"))) +
                       QStringLiteral(" chr/min");
            });
            show(level->rate, [&] {
                return FormatFixed(registry.ReadFloat(QStringLiteral("RateError")), 2) +
                       QStringLiteral(" %");
            });
            show(level->speedHolder, [&] { return registry.ReadString(QStringLiteral("Vname")); });
            show(level->rateHolder, [&] { return registry.ReadString(QStringLiteral("Ename")); });
            registry.CloseKey();
        }
        registry.Rollback();
    } catch (const EStoreUnavailable& e) {
        // The levels not read are unknown, not empty.
        for (; level != std::end(levels); ++level)
            for (QLabel* label : {level->speed, level->speedHolder, level->rate, level->rateHolder})
                label->setText(QStringLiteral("?"));
        problems << e.Message();
    }
    if (!problems.isEmpty())
        throw ERegistryException(problems.join(QLatin1Char('\n')));
}

void Ttten::showEvent(QShowEvent* event) {
    // Restoring from the taskbar is a spontaneous show: the filling runs once per opening.
    if (!event->spontaneous()) {
        FillingDue = true;
        Guarded([this] {
            FitToContents();
            CentreOnMainForm();
        });
    }
    QDialog::showEvent(event);
}

// The stored texts no longer change the window's size, so it is placed and mapped first and
// filled right after: an error box then comes up over the finished window, not an unsized one.
void Ttten::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (visible && std::exchange(FillingDue, false)) {
        Guarded([this] { FormShow(); });
        Guarded([this] { FitToContents(); });
    }
}

void Ttten::keyPressEvent(QKeyEvent* event) {
    Guarded([&] {
        // No button of this window is the cancel button: Escape does nothing.
        if (event->matches(QKeySequence::Cancel))
            event->accept();
        else
            QDialog::keyPressEvent(event);
    });
}

void Ttten::FitToContents() {
    // Labels size themselves to their text; the stored ones no wider than their column. Where a
    // caption outgrows its designed room (a wider face than the designer's), the frames widen
    // with it and the window stays wrapped around its controls with an 8-pixel border; texts
    // that fit keep the designed layout exactly.
    int contentRight = kDesignWidth;
    for (QLabel* label : client->findChildren<QLabel*>()) {
        AdjustSize(label);
        contentRight = std::max(contentRight, label->geometry().right() + 1);
    }
    for (QLabel* label :
         {eVrec, eVname, eErec, eEname, mVrec, mVname, mErec, mEname, hVrec, hVname, hErec, hEname})
        contentRight =
            std::max(contentRight, label->geometry().right() + 1 + kRowPadding + kRuleInset);

    int levelRight = Bevel1->geometry().left() + kLevelColumnWidth;
    for (QLabel* levelName : {Label2, Label5, Label6})
        levelRight = std::max(levelRight, levelName->geometry().right() + 1 + kLevelPadding);
    Bevel1->resize(levelRight - Bevel1->x(), Bevel1->height());

    Bevel5->resize(contentRight - kRuleInset - Bevel5->x(), Bevel5->height());
    for (QFrame* row : {Bevel2, Bevel3, Bevel4})
        row->resize(contentRight - kRuleInset - row->x(), row->height());
    BitBtn1->move(contentRight - BitBtn1->width(), BitBtn1->y());

    int contentBottom = 0;
    for (QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        contentBottom = std::max(contentBottom, control->geometry().bottom() + 1);
    client->setGeometry(kBorderWidth, kBorderWidth, contentRight, contentBottom);
    setFixedSize(client->width() + 2 * kBorderWidth, client->height() + 2 * kBorderWidth);
}

void Ttten::CentreOnMainForm() {
    QWidget* mainForm = Application().MainForm();
    if (!mainForm || mainForm == this)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(mainForm->frameGeometry().center());
    MoveOnScreen(this, frame.topLeft());
}

void ShowRecordsWindow(QWidget* owner) {
    auto window = std::make_unique<Ttten>(owner);
    const QPointer<Ttten> alive = window.get();
    window->exec();
    // Should the owner have gone down inside the modal loop, it took the window with it.
    if (!alive)
        (void)window.release();
}
