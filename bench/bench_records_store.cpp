// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// What a round trip through velotip-records costs against opening the store directly: reading
// the three levels (the Test and Records windows' load) and storing a finished test's offer.
// Prints the median and the slowest of each, in milliseconds.
//   bench_records_store [rounds]
#include "RegistryRecordsStore.h"
#include "WriterRecordsStore.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace {

template <class Work> void Measure(const char* what, int rounds, Work work) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        work(i);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s median %7.2f ms   slowest %7.2f ms   (%d rounds)\n", what, ms[ms.size() / 2],
                ms.back(), rounds);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.sqlite3");
    QFile(file).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(file).constData(), 0660);
    WriterRecordsStore writer(QStringLiteral(VELOTIP_WRITER), {"--store=" + file});
    RegistryRecordsStore direct;
    auto offer = [](int i) {
        RecordOffer o;
        o.speed = o.rate = true;
        o.speedValue = 100 + i;
        o.speedHolder = QStringLiteral("Nicolò");
        o.rateValue = 10.0L / (i + 1);
        o.rateHolder = QStringLiteral("Bea");
        return o;
    };
    Measure("through velotip-records: store an offer", rounds,
            [&](int i) { writer.Offer("Easy", offer(i)); });
    Measure("through velotip-records: read 3 levels", rounds,
            [&](int) { writer.ReadLevels(RecordLevels()); });
    qputenv("VELOTIP_REGISTRY", QFile::encodeName(file));
    Measure("directly: store an offer", rounds, [&](int i) { direct.Offer("Medium", offer(i)); });
    Measure("directly: read 3 levels", rounds, [&](int) { direct.ReadLevels(RecordLevels()); });
    return 0;
}
