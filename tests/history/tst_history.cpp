// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The typist's history as whole tests leave it: typed with key events in the Test window, and
// kept, or refused with one message, whatever the history file is like.
#include "TypedHistory.h"
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QtTest>
#include <unistd.h>

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void typedTests_data();
    void typedTests();
    void files_data();
    void files();
    void fullDisk();
    void clearKeepsFile();
};

namespace {

constexpr uint32_t kKeyMs = 100;

// Types keys into the box as key events, the clock moving kKeyMs before each: '\b' is
// Backspace, '~' lets 400 ms more pass before the next key.
void typeKeys(TestWindowFixture& f, const QString& keys) {
    for (const QChar c : keys) {
        if (c == QLatin1Char('~')) {
            f.tick->advance(400);
            continue;
        }
        f.tick->advance(kKeyMs);
        if (c == QLatin1Char('\b'))
            QTest::keyClick(f.w->txtWrite, Qt::Key_Backspace);
        else // the key of the letter, as an Italian keyboard sends è, à and the others
            QTest::sendKeyEvent(QTest::Click, f.w->txtWrite, Qt::Key(c.toUpper().unicode()),
                                QString(c), Qt::NoModifier);
    }
}

// Five sentences, each the same, typed with the same keys; line 0 is never shown.
void typeEasyTest(TestWindowFixture& f, const QString& keys) {
    f.open();
    f.w->Button5Click();
    for (int i = 0; i < 5; ++i)
        typeKeys(f, keys);
}

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// An SQLite file made by the sqlite3 tool, as another program would make it.
void sqliteTool(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    QVERIFY2(p.waitForFinished(60000) && p.exitCode() == 0, qPrintable(p.readAllStandardError()));
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

void TestHistory::typedTests_data() {
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("figures");
    QTest::addColumn<double>("errorRate");
    // Every key 100 ms after the one before; five sentences.
    QTest::newRow("all right") << "ab"
                               << "ab"
                               << "a:5/0/5/500 b:5/0/5/500" << 0.0;
    // The first wrong key of the test is no error of the test, but the key still turned the
    // text wrong; the others are counted.
    QTest::newRow("wrong first key, Backspace") << "ab"
                                                << "x\bab"
                                                << "a:5/5/5/500 b:5/0/5/500" << 40.0;
    QTest::newRow("wrong in the middle") << "abc"
                                         << "abx\bc"
                                         << "a:5/0/5/500 b:5/0/5/500 c:5/5/5/500" << 100.0 * 5 / 15;
    // Further wrong keys after the first add nothing; Backspace back to a right prefix and
    // the key typed again.
    QTest::newRow("two wrong keys") << "abc"
                                    << "axx\b\bbc"
                                    << "a:5/0/5/500 b:5/5/5/500 c:5/0/5/500" << 100.0 * 5 / 15;
    // A right key deleted and typed again is timed again.
    QTest::newRow("retyped") << "ab"
                             << "a\bab"
                             << "a:5/0/10/1000 b:5/0/5/500" << 0.0;
    QTest::newRow("slow key") << "aè"
                              << "a~è"
                              << "a:5/0/5/500 è:5/0/5/2500" << 0.0;
    QTest::newRow("accented letters") << "è à"
                                      << "é\bè à"
                                      << " :5/0/5/500 à:5/0/5/500 è:5/5/5/500" << 100.0 * 4 / 15;
    // No case is ignored: a small letter where a capital belongs is wrong.
    QTest::newRow("capital") << "Qa"
                             << "q\bQa"
                             << "Q:5/5/5/500 a:5/0/5/500" << 40.0;
}

void TestHistory::typedTests() {
    QFETCH(QString, sentence);
    QFETCH(QString, keys);
    QFETCH(QString, figures);
    QFETCH(double, errorRate);
    TestWindowFixture f(5, QStringList(6, sentence));
    typeEasyTest(f, keys);
    QVERIFY2(f.w->Finished, "the test did not end");
    QCOMPARE(f.shownRecords.size(), 1);
    QCOMPARE(f.dialogs->texts("message"), QStringList());

    HistoryTest t;
    QString keyFigures;
    ReadOnlyTest(f, t, keyFigures);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(t.level, "Easy");
    QCOMPARE(t.chars, 5 * sentence.size());
    QCOMPARE(t.speed, int64_t(f.w->FinalSpeed));
    const int keyCount = keys.size() - keys.count(QLatin1Char('~'));
    QCOMPARE(t.takenMs, int64_t(5 * (keyCount * kKeyMs + keys.count(QLatin1Char('~')) * 400)));
    QVERIFY2(qAbs(t.errorRate - errorRate) < 1e-9, qPrintable(QString::number(t.errorRate)));
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(t.when)) < 600);
    QCOMPARE(keyFigures, figures);
}

void TestHistory::files_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("tests"); // in the history afterwards
    QTest::newRow("missing folder") << "missing"
                                    << "" << 1;
    QTest::newRow("empty file") << "empty"
                                << "" << 1;
    QTest::newRow("history of one test") << "one"
                                         << "" << 2;
    QTest::newRow("damaged file")
        << "damaged"
        << "Il file dello storico %1 era danneggiato: è stato messo da parte come" << 1;
    QTest::newRow("damaged pages")
        << "damaged pages"
        << "Il file dello storico %1 era danneggiato: è stato messo da parte come" << 1;
    QTest::newRow("folder in its place")
        << "folder"
        << "Il test non è stato aggiunto allo storico: al posto del file %1 c'è una cartella."
        << -1;
    QTest::newRow("another program's database")
        << "foreign"
        << "Il test non è stato aggiunto allo storico: il file %1 appartiene a un altro programma "
           "e non è stato toccato."
        << -1;
    QTest::newRow("read-only")
        << "read-only"
        << "Il test non è stato aggiunto allo storico: non hai il permesso di scrivere il file %1."
        << 1;
}

void TestHistory::files() {
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(int, tests);
    TestWindowFixture f(5, QStringList(6, QStringLiteral("ab")));
    const QString path = HistoryPath(f);
    const QString folder = QFileInfo(path).absolutePath();
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            run(QStringLiteral("umount"), {folder});
    });
    if (situation != QLatin1String("missing"))
        QVERIFY(QDir().mkpath(folder));
    if (situation == QLatin1String("empty")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (situation == QLatin1String("one") || situation == QLatin1String("read-only") ||
               situation == QLatin1String("damaged pages")) {
        HistoryTest t;
        t.when = QDateTime::currentDateTime().addDays(-1);
        t.level = QStringLiteral("Hard");
        t.speed = 120;
        QVERIFY(HistoryStore(path).Append(t, {{QChar('q'), {3, 1, 2, 400}}}).ok);
    } else if (situation == QLatin1String("damaged")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, '\x5a'));
    } else if (situation == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    } else if (situation == QLatin1String("foreign")) {
        sqliteTool(path, QStringLiteral("CREATE TABLE tests (x); INSERT INTO tests VALUES (1);"));
    }
    if (situation == QLatin1String("damaged pages")) {
        // Scribble over the pages of the tables, keeping the file's header page.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() >= 8192);
        file.seek(4096);
        file.write(QByteArray(file.size() - 4096, '\xff'));
    }
    if (situation == QLatin1String("read-only")) {
        if (geteuid() == 0) {
            // Root writes through any mode: the folder becomes a read-only file system.
            const QString keep = f.dir.filePath(QStringLiteral("keep"));
            QVERIFY(QDir().rename(folder, keep));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(
                run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "tmpfs", folder}));
            mounted = true;
            QVERIFY(QFile::copy(keep + QStringLiteral("/history.sqlite3"), path));
            QVERIFY(run(QStringLiteral("mount"), {"-o", "remount,ro", folder}));
        } else {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
    }
    const QByteArray before = digest(path);

    typeEasyTest(f, QStringLiteral("ab"));
    // The test went its way: records asked and shown, whatever became of the history.
    QVERIFY(f.w->Finished);
    QCOMPARE(f.dialogs->texts("input").size(), 2);
    QCOMPARE(f.shownRecords.size(), 1);
    const QStringList messages = f.dialogs->texts("message");
    if (message.isEmpty()) {
        QCOMPARE(messages, QStringList());
    } else {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(message.arg(path)), qPrintable(messages.first()));
    }
    if (situation.startsWith(QLatin1String("damaged"))) {
        // Put aside whole, and named in the message.
        const QStringList aside = QDir(folder).entryList({QStringLiteral("history.sqlite3.*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(messages.first().endsWith(QDir(folder).filePath(aside.first()) +
                                          QStringLiteral(" e ne è stato iniziato uno nuovo.")));
        QCOMPARE(digest(QDir(folder).filePath(aside.first())), before);
    }
    if (situation == QLatin1String("foreign") || situation == QLatin1String("read-only"))
        QCOMPARE(digest(path), before);
    if (situation == QLatin1String("folder"))
        QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
    if (tests >= 0) {
        std::vector<HistoryTest> kept;
        QVERIFY(HistoryStore(path).ReadTests(kept).ok);
        QCOMPARE(int(kept.size()), tests);
        QCOMPARE(kept.back().level, situation == QLatin1String("read-only") ? "Hard" : "Easy");
    }
    if (situation != QLatin1String("read-only") && geteuid() != 0)
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    if (!mounted && situation == QLatin1String("read-only"))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A disk that fills up: the test that does not fit is told, the tests already kept stay.
void TestHistory::fullDisk() {
    if (geteuid() != 0)
        QSKIP("a small file system of its own needs root");
    TestWindowFixture f(5, QStringList(6, QStringLiteral("abcdefghij")));
    const QString path = HistoryPath(f);
    const QString folder = QFileInfo(path).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}));
    const auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), {folder}); });
    HistoryTest t;
    t.when = QDateTime::currentDateTime().addDays(-1);
    t.level = QStringLiteral("Hard");
    QVERIFY(HistoryStore(path).Append(t, {}).ok);
    // What is left of the disk, taken by one file.
    {
        QFile filler(folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    typeEasyTest(f, QStringLiteral("abcdefghij"));
    QVERIFY(f.w->Finished);
    QCOMPARE(f.shownRecords.size(), 1);
    const QStringList messages = f.dialogs->texts("message");
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(
                 QStringLiteral("Il test non è stato aggiunto allo storico: il disco è pieno")),
             qPrintable(messages.first()));
    QVERIFY(QFile::remove(folder + QStringLiteral("/filler")));
    std::vector<HistoryTest> kept;
    QVERIFY(HistoryStore(path).ReadTests(kept).ok);
    QCOMPARE(kept.size(), size_t(1));
    QCOMPARE(kept.front().level, "Hard");
}

// Clearing empties the history in place: the same file, no tests, and new ones kept after.
void TestHistory::clearKeepsFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h/history.sqlite3"));
    HistoryStore store(path);
    HistoryTest t;
    t.when = QDateTime::currentDateTime();
    t.level = QStringLiteral("Easy");
    QVERIFY(store.Append(t, {{QChar('a'), {1, 0, 1, 90}}}).ok);
    QVERIFY(store.Clear().ok);
    std::vector<HistoryTest> tests;
    CharTable totals;
    QVERIFY(store.ReadTests(tests).ok);
    QVERIFY(store.ReadKeyTotals(totals).ok);
    QVERIFY(tests.empty());
    QVERIFY(totals.isEmpty());
    QVERIFY(store.Append(t, {{QChar('b'), {2, 1, 2, 300}}}).ok);
    QVERIFY(store.ReadKeyTotals(totals).ok);
    QCOMPARE(DescribeKeys(totals), "b:2/1/2/300");
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
