// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// What the records cost where they are kept: opening the Test window (which reads its level's
// records) and storing a finished test's offer, with the store opened directly, through
// velotip-records on this machine, and through velotip-records on a PostgreSQL server over
// loopback (the tests' own server, with TLS). Then the longest an operation waits on a server
// that stalls, with the writer's real waits. Prints the median and the slowest of each.
//   bench_records_store [rounds]
#include "FakeDialogs.h"
#include "PostgresServer.h"
#include "RegistryRecordsStore.h"
#include "TcpFaultProxy.h"
#include "TestWindowFixture.h"
#include "WriterRecordsStore.h"
#include <QApplication>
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
    std::printf("%-64s median %8.2f ms  slowest %8.2f ms  (%d rounds)\n", what, ms[ms.size() / 2],
                ms.back(), rounds);
}

RecordOffer OfferNumber(int i) {
    RecordOffer o;
    o.speed = o.rate = true;
    o.speedValue = 100 + i;
    o.speedHolder = QStringLiteral("Nicolò");
    o.rateValue = 10.0L / (i + 1);
    o.rateHolder = QStringLiteral("Bea");
    return o;
}

// The Test window prepared over the installed store: what "Vai!" costs before it shows.
void OpenTestWindow() {
    TestWindowFixture f(5, {"aaaa", "bbbb", "cccc", "dddd", "eeee", "ffff"});
    qunsetenv("VELOTIP_REGISTRY");
    f.open();
}

void MeasureStore(const QString& where, RecordsStore& store, int rounds) {
    auto previous = Seam<RecordsStore>::install(std::unique_ptr<RecordsStore>(&store));
    Measure(qPrintable(where + ": open the Test window"), rounds, [](int) { OpenTestWindow(); });
    Seam<RecordsStore>::install(std::move(previous)).release();
    Measure(qPrintable(where + ": store an offer"), rounds,
            [&](int i) { store.Offer("Easy", OfferNumber(i)); });
    Measure(qPrintable(where + ": read 3 levels"), rounds,
            [&](int) { store.ReadLevels(RecordLevels()); });
}

QString Config(const QTemporaryDir& dir, const QString& name, const QString& connection) {
    const QString file = dir.filePath(name);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write("store = postgresql\nconnection = " + connection.toUtf8() + "\n");
    return file;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.sqlite3");
    QFile(file).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(file).constData(), 0600);
    const QString writer = QStringLiteral(VELOTIP_WRITER);

    qputenv("VELOTIP_REGISTRY", QFile::encodeName(file));
    RegistryRecordsStore direct;
    Measure("directly: store an offer", rounds,
            [&](int i) { direct.Offer("Easy", OfferNumber(i)); });
    Measure("directly: read 3 levels", rounds, [&](int) { direct.ReadLevels(RecordLevels()); });
    qunsetenv("VELOTIP_REGISTRY");

    WriterRecordsStore local(writer, {"--store=" + file, "--config=/nonexistent"});
    MeasureStore("velotip-records, this machine", local, rounds);

    PostgresServer server;
    if (!server.started()) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(server.error()));
        return 1;
    }
    WriterRecordsStore onServer(writer,
                                {"--config=" + Config(dir, "server.conf", server.conninfo())});
    MeasureStore("velotip-records, PostgreSQL over loopback (TLS)", onServer, rounds);

    // A server that stops answering, with the writer's own waits (3 s to connect, 3 s for the
    // operation): the longest any operation took.
    TcpFaultProxy proxy(server.port());
    WriterRecordsStore stalled(
        writer,
        {"--config=" +
         Config(dir, "proxy.conf", server.conninfo(QStringLiteral("port=%1").arg(proxy.port())))});
    double longest = 0;
    for (auto [mode, bytes, what] :
         {std::tuple{TcpFaultProxy::Mode::Stall, size_t(0), "stalled before answering"},
          std::tuple{TcpFaultProxy::Mode::StallAfter, size_t(1), "stalled in the TLS handshake"}}) {
        proxy.setMode(mode, bytes);
        QElapsedTimer t;
        t.start();
        const QString why = stalled.ReadLevels({"Easy"}).unavailable;
        const double ms = double(t.nsecsElapsed()) / 1e6;
        longest = std::max(longest, ms);
        std::printf("server %-40s read waited %8.1f ms: %s\n", what, ms, qPrintable(why));
    }
    // Mid-operation: the whole conversation but its last answers.
    proxy.setMode(TcpFaultProxy::Mode::Forward);
    const size_t start = proxy.serverBytes();
    stalled.ReadLevels({"Easy"});
    proxy.setMode(TcpFaultProxy::Mode::StallAfter, proxy.serverBytes() - start - 100);
    QElapsedTimer t;
    t.start();
    const QString why = stalled.ReadLevels({"Easy"}).unavailable;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    longest = std::max(longest, ms);
    std::printf("server %-40s read waited %8.1f ms: %s\n", "stalled in the middle of an answer", ms,
                qPrintable(why));
    std::printf("longest wait with the server stalled: %.1f ms\n", longest);
    return 0;
}
