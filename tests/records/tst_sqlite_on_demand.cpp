// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// SQLite enters the process only when the records are first read: not at start-up. When it
// cannot be loaded, the store is reported unreadable. This suite does not link SQLite, so
// whatever maps it is the program.
#include "Application.h"
#include "Dialogs.h"
#include "FakeDialogs.h"
#include "FakeScreen.h"
#include "FakeShell.h"
#include "MappedLibraries.h"
#include "Screen.h"
#include "Shell.h"
#include "SqliteLibrary.h"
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
    const QString store = dir.filePath(QStringLiteral("store.sqlite3"));
    QFile empty(store); // a store file that holds no records yet
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    qputenv("VELOTIP_REGISTRY", QFile::encodeName(store));

    // Start-up, as the program's entry does it.
    TfrmMain main;
    Application().SetMainForm(&main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(!SqliteMapped());

    // Without the library the store cannot be read: the levels are unknown, the cause told.
    SetSqliteLibrary(QStringLiteral("velotip-no-such-sqlite"), 0);
    QCOMPARE(RecordsShown(main), QStringList(6, QStringLiteral("?")));
    const QStringList errors = dialogs->texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    const QString expected = QStringLiteral("Impossibile leggere l'archivio dei record %1: la libreria SQLite "
                                            "non si può caricare: ")
                                 .arg(store);
    QVERIFY2(errors[0].startsWith(expected), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains(QStringLiteral("velotip-no-such-sqlite")), qPrintable(errors[0]));
    QVERIFY(!SqliteMapped());

    // With it, the same window reads the store, and only now is SQLite mapped.
    SetSqliteLibrary(QStringLiteral("sqlite3"), 0);
    QCOMPARE(RecordsShown(main), QStringList(6, QStringLiteral("(none)")));
    QCOMPARE(dialogs->texts(QStringLiteral("error")), errors);
    QVERIFY(SqliteMapped());

    qunsetenv("VELOTIP_REGISTRY");
    Application().SetMainForm(nullptr);
}

QTEST_MAIN(TestSqliteOnDemand)
#include "tst_sqlite_on_demand.moc"
