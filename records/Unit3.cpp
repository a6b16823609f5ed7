// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Unit3.h"
#include "Access.h"
#include "AccessText.h"
#include "Application.h"
#include "ErrorGuard.h"
#include "Exceptions.h"
#include "FormatFixed.h"
#include "LevelRecords.h"
#include "Look.h"
#include "TextFit.h"
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>
#include <iterator>
#include <memory>
#include <tuple>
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
    OfferCloseOnly(this);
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
    // The frames only draw rules: a screen reader passes over them.
    for (QFrame* rule : {Bevel1, Bevel2, Bevel3, Bevel4, Bevel5})
        SetAccessibleRole(rule, QAccessible::Client);
    // A screen reader opens a dialog by its title and the labels that name nothing. The
    // heading is the one such label, and it carries the records: they come after the title,
    // with the window's own activation, which a screen reader that falls behind never drops
    // (a notification it would). The column captions name their first values, so that they
    // are not read as loose text between.
    Label3->setBuddy(eVrec);
    Label4->setBuddy(eErec);
    SetAccessibleNameSource(
        tlabel,
        [this] {
            return (Lead.isEmpty() ? QString() : Lead + QLatin1Char(' ')) + Spoken(tlabel) +
                   QLatin1Char(' ') + SpokenRecords();
        },
        [this] { return Spoken(tlabel); });
}

// Every level's records as one text, told when the window opens: the values and holders have
// relations and short names, which a screen reader leaves out of a window's opening reading.
QString Ttten::SpokenRecords() const {
    QStringList levels;
    const auto pair = [](QLabel* heading, QLabel* value, QLabel* holder) {
        const QString none = QStringLiteral("(none)");
        if (Spoken(value) == none && Spoken(holder) == none)
            return Spoken(heading) + QStringLiteral(" nessun record");
        return Spoken(heading) + QLatin1Char(' ') + SpokenRecordValue(Spoken(value)) +
               QStringLiteral(", nome: ") + SpokenRecordValue(Spoken(holder));
    };
    for (const auto& [level, speed, speedHolder, rate, rateHolder] :
         {std::tuple{Label2, eVrec, eVname, eErec, eEname},
          std::tuple{Label5, mVrec, mVname, mErec, mEname},
          std::tuple{Label6, hVrec, hVname, hErec, hEname}})
        levels << Spoken(level) + QStringLiteral(". ") + pair(Label3, speed, speedHolder) +
                      QStringLiteral(". ") + pair(Label4, rate, rateHolder) + QLatin1Char('.');
    return levels.join(QLatin1Char(' '));
}

void Ttten::FormShow() {
    struct Level {
        QLabel* speed;
        QLabel* rate;
        QLabel* speedHolder;
        QLabel* rateHolder;
    };
    const Level levels[] = {
        {eVrec, eErec, eVname, eEname},
        {mVrec, mErec, mVname, mEname},
        {hVrec, hErec, hVname, hEname},
    };
    const QString none = QStringLiteral("(none)");

    // Everything that can be read is shown; what cannot is reported together at the end.
    QStringList problems;
    const auto show = [&](QLabel* label, const auto& read, auto text) {
        if (read.value) {
            label->setText(text(*read.value));
        } else {
            label->setText(none);
            if (!read.problem.isEmpty())
                problems << read.problem;
        }
    };
    const RecordsRead read = Records().ReadLevels(RecordLevels());
    for (qsizetype i = 0; i < qsizetype(std::size(levels)); ++i) {
        const Level& level = levels[i];
        const auto labels = {level.speed, level.speedHolder, level.rate, level.rateHolder};
        // The levels not read are unknown, not empty.
        if (i >= read.levels.size()) {
            for (QLabel* label : labels)
                label->setText(QStringLiteral("?"));
            continue;
        }
        const LevelRecords& records = read.levels[i];
        if (!records.found) {
            for (QLabel* label : labels)
                label->setText(none);
            continue;
        }
        show(level.speed, records.speed,
             [](int32_t speed) { return QString::number(speed) + QStringLiteral(" chr/min"); });
        show(level.rate, records.rate,
             [](long double rate) { return FormatFixed(rate, 2) + QStringLiteral(" %"); });
        show(level.speedHolder, records.speedHolder, [](const QString& name) { return name; });
        show(level.rateHolder, records.rateHolder, [](const QString& name) { return name; });
    }
    if (!read.unavailable.isEmpty())
        problems << ReadingProblem(read);
    if (!problems.isEmpty())
        throw Exception(problems.join(QLatin1Char('\n')));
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

void ShowRecordsWindow(QWidget* owner, const QString& lead) {
    auto window = std::make_unique<Ttten>(owner);
    window->Lead = lead;
    const QPointer<Ttten> alive = window.get();
    window->exec();
    // Should the owner have gone down inside the modal loop, it took the window with it.
    if (!alive)
        (void)window.release();
}
