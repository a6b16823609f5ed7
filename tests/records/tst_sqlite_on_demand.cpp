// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The program never opens the records store itself: neither start-up nor reading the records
// brings SQLite into the process, which only the writer loads. This suite does not link
// SQLite, so whatever maps it is the program.
#include "Application.h"
#include "Dialogs.h"
#include "FakeDialogs.h"
#include "FakeScreen.h"
#include "FakeShell.h"
#include "MappedLibraries.h"
#include "OfferedRecords.h"
#include "Screen.h"
#include "Shell.h"
#include "Unit1.h"
#include "Unit3.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

bool SqliteMapped() {
    return !MappedAmong({"/libsqlite3.so"}).isEmpty();
}

// Opens the Records window with "Lista record" and gives back its value labels' texts.
QStringList RecordsShown(TfrmMain& main) {
    QStringList texts;
    QTimer::singleShot(0, [&] {
        auto* records = qobject_cast<Ttten*>(QApplication::activeModalWidget());
        if (!records)
            return;
        for (QLabel* label : {records->eVrec, records->eVname, records->eErec, records->eEname,
                              records->mVrec, records->hVrec})
            texts << label->text();
        records->done(0);
    });
    QTest::keyClick(main.Button1, Qt::Key_Space);
    return texts;
}

} // namespace

class TestSqliteOnDemand : public QObject {
    Q_OBJECT
private slots:
    void loadedWhenRecordsAreRead();
};

void TestSqliteOnDemand::loadedWhenRecordsAreRead() {
    ScopedSeam<Shell, FakeShell> shell;
    ScopedSeam<Screen, FakeScreen> screen(1024, 768);
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    Application().SetTitle(QStringLiteral("Velotip"));
    QTemporaryDir dir;
    qputenv("VELOTIP_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("store.sqlite3"))));
    offerWhole(QStringLiteral("Easy"), 312, 2.5, QStringLiteral("Anna"), QStringLiteral("Bruno"));

    // Start-up, as the program's entry does it.
    TfrmMain main;
    Application().SetMainForm(&main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(!SqliteMapped());

    // The records are read, through the writer, and SQLite is still not in the process.
    QCOMPARE(RecordsShown(main),
             (QStringList{"312 chr/min", "Anna", "2.50 %", "Bruno", "(none)", "(none)"}));
    QCOMPARE(dialogs->texts(QStringLiteral("error")), QStringList());
    QVERIFY(!SqliteMapped());

    qunsetenv("VELOTIP_REGISTRY");
    Application().SetMainForm(nullptr);
}

QTEST_MAIN(TestSqliteOnDemand)
#include "tst_sqlite_on_demand.moc"
