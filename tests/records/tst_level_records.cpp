// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The records of a level in a store file: what a finished test's offer stores, through the
// writer as the program offers it, and that a kill at any step of the file's own accessor
// leaves every level whole.
#include "Registry.h"
#include "RegistryRecordsStore.h"
#include "StoreFile.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace reg;

namespace {

const QString kEasy = QStringLiteral("Software\\Brellinwork\\Velotip\\Easy");

// --store-and-die FILE N: stores new records at Medium and Hard and is killed at the Nth step
// of the writes; exits 0 when there were fewer steps.
int runStoreAndDie(int argc, char** argv) {
    if (argc != 4)
        return 2;
    qputenv("VELOTIP_REGISTRY", argv[2]);
    static int left = std::atoi(argv[3]);
    Seam<WriteSteps>::install(std::make_unique<StepWatch>([](const char*) {
        if (--left == 0)
            std::raise(SIGKILL);
    }));
    try {
        RecordOffer offer;
        offer.speed = offer.rate = true;
        offer.speedValue = 400;
        offer.speedHolder = QStringLiteral("Nuovo");
        offer.rateValue = 0.5L;
        offer.rateHolder = QStringLiteral("Nuova");
        StoreLevelRecords(QStringLiteral("Software\\Brellinwork\\Velotip\\Medium"), offer);
        StoreLevelRecords(QStringLiteral("Software\\Brellinwork\\Velotip\\Hard"), offer);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
} // namespace

class TestLevelRecords : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void storeLevelRecords_data();
    void storeLevelRecords();
    void killedWhileStoring();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString file_;
};

void TestLevelRecords::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("store")));
    file_ = dir_->filePath(QStringLiteral("store/registry.sqlite3"));
    qputenv("VELOTIP_REGISTRY", file_.toLocal8Bit());
}

void TestLevelRecords::cleanup() {
    dir_.reset();
    qunsetenv("VELOTIP_REGISTRY");
}

void TestLevelRecords::storeLevelRecords_data() {
    QTest::addColumn<QString>("before"); // Record RateError Vname Ename, "-" for a missing value
    QTest::addColumn<int>("speed");      // offered speed, 0: not offered
    QTest::addColumn<double>("rate");    // offered rate, -1: not offered
    QTest::addColumn<QString>("stored"); // which pairs were stored
    QTest::addColumn<QString>("after");

    QTest::newRow("no key, both offered") << "absent" << 70 << 1.5 << "speed rate"
                                          << "70 1.5 V E";
    QTest::newRow("whole key, both beaten meanwhile") << "300 0.5 Anna Bruno" << 200 << 1.0 << ""
                                                      << "300 0.5 Anna Bruno";
    QTest::newRow("whole key, speed still a record, rate beaten")
        << "100 0.5 Anna Bruno" << 200 << 1.0 << "speed"
        << "200 0.5 V Bruno";
    QTest::newRow("equal speed is no record") << "200 0.5 Anna Bruno" << 200 << -1.0 << ""
                                              << "200 0.5 Anna Bruno";
    QTest::newRow("error pair only: speed filled, no name") << "- 1 - Eva" << 0 << 0.5 << "rate"
                                                            << "0 0.5  E";
    QTest::newRow("speed pair only, rate not offered: this test's rate, no name")
        << "250 - Carla -" << 300 << -1.0 << "speed"
        << "300 2.5 V ";
    QTest::newRow("Record of the wrong kind is replaced") << "text 1 Anna Bruno" << 0 << -1.0 << ""
                                                          << "0 1  Bruno";
    QTest::newRow("missing names are filled") << "100 1 - -" << 0 << -1.0 << ""
                                              << "100 1  ";
}

void TestLevelRecords::storeLevelRecords() {
    QFETCH(QString, before);
    QFETCH(int, speed);
    QFETCH(double, rate);
    QFETCH(QString, stored);
    QFETCH(QString, after);
    if (before != QLatin1String("absent")) {
        const QStringList v = before.split(QLatin1Char(' '));
        // A hand edit: Record as text.
        if (v[0] == QLatin1String("text"))
            plant(file_, kEasy, QStringLiteral("Record"), REG_SZ, QByteArray("abc\0", 4));
        TRegistry r;
        r.SetRootKey(HKEY_LOCAL_MACHINE);
        QVERIFY(r.OpenKey(kEasy, true));
        if (v[0] != QLatin1String("-") && v[0] != QLatin1String("text"))
            r.WriteInteger(QStringLiteral("Record"), v[0].toInt());
        if (v[1] != QLatin1String("-"))
            r.WriteFloat(QStringLiteral("RateError"), v[1].toDouble());
        if (v[2] != QLatin1String("-"))
            r.WriteString(QStringLiteral("Vname"), v[2]);
        if (v[3] != QLatin1String("-"))
            r.WriteString(QStringLiteral("Ename"), v[3]);
    }
    RecordOffer offer;
    offer.speed = speed > 0;
    offer.speedValue = speed > 0 ? speed : 0;
    offer.speedHolder = QStringLiteral("V");
    offer.rate = rate >= 0;
    offer.rateValue = rate >= 0 ? rate : 2.5;
    offer.rateHolder = QStringLiteral("E");
    const RecordsStored result = Records().Offer(QStringLiteral("Easy"), offer);
    QStringList pairs;
    if (result.speed)
        pairs << QStringLiteral("speed");
    if (result.rate)
        pairs << QStringLiteral("rate");
    QCOMPARE(pairs.join(QLatin1Char(' ')), stored);
    QCOMPARE(levelLine(QStringLiteral("Easy")), after);
    // Always the four values, each once.
    QCOMPARE(storedValues(file_, kEasy).size(), 4);
}

void TestLevelRecords::killedWhileStoring() {
    // Medium is whole with older records, Hard has none: after a kill at any step of storing,
    // each level holds all four values, either the old ones or the new ones.
    const QString easy = QStringLiteral("100 5 Anna Bruno");
    const QString medium = QStringLiteral("200 3 Carla Dario");
    const QString fresh = QStringLiteral("400 0.5 Nuovo Nuova");
    int killed = 0;
    for (int n = 1; n < 40; ++n) {
        QFile::remove(file_);
        QFile::remove(file_ + QStringLiteral("-journal"));
        storeWhole(QStringLiteral("Easy"), 100, 5, QStringLiteral("Anna"), QStringLiteral("Bruno"));
        storeWhole(QStringLiteral("Medium"), 200, 3, QStringLiteral("Carla"),
                   QStringLiteral("Dario"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--store-and-die"), file_, QString::number(n)});
        QVERIFY(child.waitForFinished(60000));
        const bool wasKilled = child.exitStatus() == QProcess::CrashExit;
        if (!wasKilled) {
            QCOMPARE(QString::fromLocal8Bit(child.readAllStandardError()), QString());
            QCOMPARE(child.exitCode(), 0);
        }
        const QString e = levelLine(QStringLiteral("Easy"));
        const QString m = levelLine(QStringLiteral("Medium"));
        const QString h = levelLine(QStringLiteral("Hard"));
        const QString where = QStringLiteral("killed at step %1: %2 | %3 | %4").arg(n).arg(e, m, h);
        QVERIFY2(e == easy, qPrintable(where));
        QVERIFY2(m == medium || m == fresh, qPrintable(where));
        QVERIFY2(h == QLatin1String("absent") || h == fresh, qPrintable(where));
        // A later Hard never comes without the earlier Medium.
        QVERIFY2(h == QLatin1String("absent") || m == fresh, qPrintable(where));
        if (!wasKilled) {
            QCOMPARE(m, fresh);
            QCOMPARE(h, fresh);
            break;
        }
        ++killed;
    }
    // Every step of both writes was a place of death: lock, four values, commit, after it.
    QCOMPARE(killed, 14);
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--store-and-die") == 0)
        return runStoreAndDie(argc, argv);
    QCoreApplication app(argc, argv);
    TestLevelRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_level_records.moc"
