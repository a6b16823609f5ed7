// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "HistoryWindow.h"
#include "Access.h"
#include "Announcer.h"
#include "Dialogs.h"
#include "ErrorGuard.h"
#include "HistoryFigures.h"
#include "Look.h"
#include <QAbstractTableModel>
#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QHeaderView>
#include <QLineSeries>
#include <QSaveFile>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

namespace {

// The order is the combo box's order: LoadHistory takes a test's level as its index here, and
// falls back to index 1 when there is no test or the level is not among these.
const QStringList kLevels{QStringLiteral("Easy"), QStringLiteral("Medium"), QStringLiteral("Hard")};

// Fixed decimals with a comma as separator, so Decimal(2.5, 2) gives "2,50".
QString Decimal(double value, int decimals) {
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// The tests, newest first. Each row's first cell carries the whole row in words, which a screen
// reader reads as the row gets the focus.
class HistoryListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The model keeps only a pointer; the vector stays the window's. The reset makes every view
    // ask again for rows and cells, and a null pointer empties the list.
    void SetTests(const std::vector<HistoryTest>* tests) {
        beginResetModel();
        FTests = tests;
        endResetModel();
    }
    // A flat table: a valid parent has no children, and no tests pointer means no rows.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() || !FTests ? 0 : int(FTests->size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 6; }
    // Only the six horizontal titles for the display role; any other section, orientation or role
    // gets an empty value.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const QStringList names{QStringLiteral("Data"),      QStringLiteral("Livello"),
                                       QStringLiteral("Tempo (s)"), QStringLiteral("Caratteri"),
                                       QStringLiteral("Velocità"),  QStringLiteral("Errori (%)")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < names.size())
            return names[section];
        return {};
    }
    // Rows run backwards over the vector, which is kept oldest first: with three tests row 0 is
    // element 2 and row 2 is element 0. FTests must be set and row below its size.
    const HistoryTest& TestAt(int row) const { return (*FTests)[FTests->size() - 1 - size_t(row)]; }
    // The spoken row rounds the time to whole seconds: takenMs 61500 gives 61.5, which llround
    // makes 62.
    static QString RowText(const HistoryTest& t) {
        return QStringLiteral(
                   "%1, %2, %3 caratteri al minuto, errori %4 %, %5 secondi, %6 caratteri")
            .arg(t.when.toString(QStringLiteral("dd/MM/yyyy HH:mm")), t.level)
            .arg(t.speed)
            .arg(Decimal(t.errorRate, 2))
            .arg(std::llround(double(t.takenMs) / 1000.0))
            .arg(t.chars);
    }
    // A cell's accessible text is the same as its display text, except column 0, whose accessible
    // text is the whole row.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !FTests)
            return {};
        const HistoryTest& t = TestAt(index.row());
        if (role == Qt::AccessibleTextRole && index.column() == 0)
            return RowText(t);
        // Columns 2 to 5 hold figures, so they line up on the right.
        if (role == Qt::TextAlignmentRole && index.column() >= 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        switch (index.column()) {
        case 0:
            return t.when.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        case 1:
            return t.level;
        case 2:
            return Decimal(double(t.takenMs) / 1000.0, 1);
        case 3:
            return QString::number(t.chars);
        case 4:
            return QString::number(t.speed);
        // Column 5, the error rate.
        default:
            return Decimal(t.errorRate, 2);
        }
    }

private:
    const std::vector<HistoryTest>* FTests = nullptr;
};

// Store is built on historyFile before the body runs, so LoadHistory at its end can read from it.
TfrmHistory::TfrmHistory(QWidget* owner, const QString& historyFile)
    : QDialog(owner), Store(historyFile) {
    setupUi(this);
    setWindowFlags(Qt::Dialog);
    OfferCloseOnly(this);
    Speech = new Announcer(this);
    cbLevel->addItems(kLevels);

    // The chart view fills the chartHost placeholder through a layout without margins.
    Chart = new QChartView(chartHost);
    Chart->setRenderHint(QPainter::Antialiasing);
    Chart->setAccessibleName(QStringLiteral("Velocità finale ed errori nel tempo"));
    // The chart takes no focus; ShowChart gives it an accessible description of what it shows
    // instead.
    Chart->setFocusPolicy(Qt::NoFocus);
    auto* chartLayout = new QVBoxLayout(chartHost);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(Chart);

    ListModel = new HistoryListModel(this);
    lstTests->setModel(ListModel);
    lstTests->setRootIsDecorated(false);
    lstTests->setUniformRowHeights(true);
    lstTests->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstTests->setAccessibleName(QStringLiteral("Test, dal più recente"));
    lstTests->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The columns' widths from the first rows: every row's figures have the same form, and
    // measuring thousands of them would hold the opening.
    lstTests->header()->setResizeContentsPrecision(50);
    // Both labels may show problem texts from the store and key labels, which plain text keeps
    // from being read as markup.
    labPractise->setTextFormat(Qt::PlainText);
    labSummary->setTextFormat(Qt::PlainText);

    // The filter catches the list's focus-in for lstTestsEnter.
    lstTests->installEventFilter(this);
    ConnectGuarded(cbLevel, &QComboBox::currentIndexChanged, this, &TfrmHistory::cbLevelChange);
    ConnectGuarded(btnExport, &QPushButton::clicked, this, &TfrmHistory::btnExportClick);
    ConnectGuarded(btnClear, &QPushButton::clicked, this, &TfrmHistory::btnClearClick);
    ConnectGuarded(btnClose, &QPushButton::clicked, this, &TfrmHistory::btnCloseClick);
    LoadHistory();
}

TfrmHistory::~TfrmHistory() {
    // The list is still drawn while the window goes; the tests it shows go first.
    ListModel->SetTests(nullptr);
}

// Spontaneous shows come from the window system, such as a restore; only the program's own show
// announces the summary.
void TfrmHistory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

// The base result is returned, so the focus event still reaches the list.
bool TfrmHistory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lstTests && event->type() == QEvent::FocusIn)
        Guarded([this] { lstTestsEnter(); });
    return QDialog::eventFilter(watched, event);
}

// The list tells a screen reader only its own name as it gets the focus, and the row it stands
// on only once the row changes: the row is told as focused too, once the list's own focus has
// gone out, so that the typist hears which test the list starts from.
void TfrmHistory::lstTestsEnter() {
    // Deferred to the event loop, after the list has dealt with its own focus; the focus is
    // checked again because it may have moved on before this runs.
    QTimer::singleShot(0, this, [this] {
        const QModelIndex current = lstTests->currentIndex();
        if (!QAccessible::isActive() || !current.isValid() || !lstTests->hasFocus())
            return;
        // The list's cells follow its header's, one row of cells after another.
        QAccessibleEvent focus(lstTests, QAccessible::Focus);
        // The header is counted as row 0 of six cells: row 0, column 0 is child 6; row 2, column 1
        // is child 19.
        focus.setChild((current.row() + 1) * ListModel->columnCount({}) + current.column());
        QAccessible::updateAccessibility(&focus);
    });
}

// The summary label holds either the history's summary or the problems LoadHistory met.
void TfrmHistory::FormShow() {
    Speech->Announce(labSummary->text());
}

// Key totals are read only when the tests were read; otherwise totals stay empty, so the keyboard
// and the keys to practise show no figures, and the problems take the summary's place.
void TfrmHistory::LoadHistory() {
    QStringList problems;
    HistoryResult read = Store.ReadTests(FTests);
    if (!read.ok)
        problems << read.problem;
    CharTable totals;
    if (read.ok) {
        read = Store.ReadKeyTotals(totals);
        if (!read.ok)
            problems << read.problem;
    }
    // Set again on each load, so the list resets after FTests has been read anew.
    ListModel->SetTests(&FTests);
    // Row 0 is the newest test, the one lstTestsEnter tells.
    if (!FTests.empty())
        lstTests->setCurrentIndex(ListModel->index(0, 0));
    labSummary->setText(problems.isEmpty() ? HistorySummary(FTests) : problems.join('\n'));
    keyboard->SetFigures(totals);
    labPractise->setText(PractiseText(KeysToPractise(totals)));
    btnExport->setEnabled(!FTests.empty());
    btnClear->setEnabled(!FTests.empty());
    {
        // The level of the last test comes first; the change below draws it.
        const QSignalBlocker quiet(cbLevel);
        // An unknown level gives indexOf -1, which becomes 1; no test also gives 1.
        const int level = FTests.empty() ? 1 : int(kLevels.indexOf(FTests.back().level));
        cbLevel->setCurrentIndex(level < 0 ? 1 : level);
    }
    // Called directly: the blocked signal did not draw, and the index may not have changed at all.
    ShowChart();
}

void TfrmHistory::cbLevelChange() {
    ShowChart();
}

// A new chart is built on each call. Tests match by equality with the combo box's text, and the
// first and last match follow the vector's order.
void TfrmHistory::ShowChart() {
    const QString level = cbLevel->currentText();
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Livello %1").arg(level));
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* speed = new QLineSeries;
    speed->setName(QStringLiteral("Velocità finale (caratteri al minuto)"));
    auto* errors = new QLineSeries;
    errors->setName(QStringLiteral("Errori (%)"));
    QList<QPointF> speedPoints, errorPoints;
    double top = 0, errorTop = 0;
    qint64 first = 0, last = 0;
    for (const HistoryTest& t : FTests) {
        if (t.level != level)
            continue;
        const qint64 at = t.when.toMSecsSinceEpoch();
        if (speedPoints.isEmpty())
            first = at;
        last = at;
        speedPoints << QPointF(at, t.speed);
        errorPoints << QPointF(at, t.errorRate);
        top = std::max(top, double(t.speed));
        errorTop = std::max(errorTop, t.errorRate);
    }
    // Drawn as one list each: point by point would redraw for every test.
    speed->replace(speedPoints);
    errors->replace(errorPoints);
    // Markers only up to 60 points; past that the line is drawn alone.
    speed->setPointsVisible(speedPoints.size() <= 60);
    errors->setPointsVisible(errorPoints.size() <= 60);
    chart->addSeries(speed);
    chart->addSeries(errors);
    auto* time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("dd/MM"));
    time->setTitleText(QStringLiteral("Data"));
    qint64 from = first, to = last;
    if (speedPoints.isEmpty()) {
        // No test of the level: today's day, without dates that nothing was typed on.
        const QDateTime today = QDateTime(QDate::currentDate(), QTime(0, 0));
        from = today.toMSecsSinceEpoch();
        to = today.addDays(1).toMSecsSinceEpoch();
        time->setLabelsVisible(false);
    } else if (from == to) {
        // One test: a day around it.
        from -= 12 * 3600 * 1000LL;
        to += 12 * 3600 * 1000LL;
    }
    time->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    auto* speedAxis = new QValueAxis;
    speedAxis->setTitleText(QStringLiteral("chr/min"));
    // The highest speed plus a tenth, rounded up to a multiple of 50, at least 100: top 230 gives
    // 253, then 300; top 40 gives 44, then 50, and so 100.
    speedAxis->setRange(0, std::max(100.0, std::ceil(top * 1.1 / 50) * 50));
    speedAxis->setLabelFormat(QStringLiteral("%d"));
    auto* errorAxis = new QValueAxis;
    errorAxis->setTitleText(QStringLiteral("errori %"));
    // Likewise in steps of 5, at least 10: errorTop 12 gives 13.2, then 15; errorTop 7.2 gives
    // 7.92, then 10.
    errorAxis->setRange(0, std::max(10.0, std::ceil(errorTop * 1.1 / 5) * 5));
    errorAxis->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(speedAxis, Qt::AlignLeft);
    chart->addAxis(errorAxis, Qt::AlignRight);
    // Each series is attached only after it and the axes were added to the chart.
    speed->attachAxis(time);
    speed->attachAxis(speedAxis);
    errors->attachAxis(time);
    errors->attachAxis(errorAxis);
    // The old chart is deleted only once the view holds the new one, so the view never points to a
    // deleted chart.
    QChart* old = Chart->chart();
    Chart->setChart(chart);
    delete old;
    Chart->setAccessibleDescription(
        speedPoints.isEmpty()
            ? QStringLiteral("Nessun test del livello %1.").arg(level)
            : QStringLiteral("%1 test del livello %2, dal %3 al %4.")
                  .arg(speedPoints.size())
                  .arg(
                      level,
                      QDateTime::fromMSecsSinceEpoch(first).toString(QStringLiteral("dd/MM/yyyy")),
                      QDateTime::fromMSecsSinceEpoch(last).toString(QStringLiteral("dd/MM/yyyy"))));
}

// The suggested file is in the home folder, named with today's date; an empty path means the
// dialog was cancelled.
void TfrmHistory::btnExportClick() {
    const QString suggested =
        QDir::homePath() + QStringLiteral("/storico-velotip-%1.csv")
                               .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QString path = Seam<Dialogs>::get().SaveFileName(
        QStringLiteral("Esporta lo storico"), suggested, QStringLiteral("File CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // QSaveFile replaces the target only when commit succeeds, so a failed open, write or commit
    // leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(HistoryCsv(FTests)) < 0 || !file.commit()) {
        ShowMessage(QStringLiteral("Lo storico non è stato esportato in %1: %2")
                        .arg(path, file.errorString()));
        return;
    }
    ShowMessage(QStringLiteral("Storico esportato in %1: %2 test.").arg(path).arg(FTests.size()));
}

// The question gives the count of tests about to go.
void TfrmHistory::btnClearClick() {
    if (Seam<Dialogs>::get().MessageBoxYesNo(
            QStringLiteral("Cancellare tutti i %1 test dello storico? Non si potranno recuperare.")
                .arg(FTests.size()),
            QStringLiteral("Cancella storico")) != Dialogs::IDYES)
        return;
    const HistoryResult cleared = Store.Clear();
    // Reloaded whether or not the clearing worked, so the window shows what the store now holds
    // before the outcome is told.
    LoadHistory();
    if (!cleared.ok)
        ShowMessage(cleared.problem);
    else
        Speech->Announce(QStringLiteral("Storico cancellato."));
}

// Closes the dialog as accepted.
void TfrmHistory::btnCloseClick() {
    accept();
}
