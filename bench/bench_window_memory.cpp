// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// The heap that windows keep after they close: whole tests in the Test window (typed key by key,
// a new record each time, its name dialogs and the Records window that follows), then openings
// of the "Top Ten", About and Test windows as the Main window opens them. For each it prints
// the heap in use (malloc's own count) after a warm-up and after the runs, per run.
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_window_memory [tests] [openings] [which]
// where which names the measures to run (test, topten, about, window; all when left out).
#include "AnsiText.h"
#include "Application.h"
#include "Dialogs.h"
#include "FakeConnectionState.h"
#include "FakeDialogs.h"
#include "FakeHttp.h"
#include "FakeMessageLoop.h"
#include "FakeScreen.h"
#include "FakeShell.h"
#include "FakeTick.h"
#include "Tick.h"
#include "Unit2.h"
#include "Unit3.h"
#include "frmAboutUnit.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

namespace {

long HeapInUse() {
    malloc_trim(0);
    return long(mallinfo2().uordblks);
}

long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Runs `once` warm-up times, then `runs` times, and prints what stayed per run.
void Measure(const char* name, int runs, const std::function<void()>& once) {
    for (int i = 0; i < 10; ++i)
        once();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long heapBefore = HeapInUse();
    const long rssBefore = ResidentKiB();
    for (int i = 0; i < runs; ++i)
        once();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long heapAfter = HeapInUse();
    const long rssAfter = ResidentKiB();
    std::printf("%-22s runs=%-4d heap %8ld -> %8ld bytes (%+.0f bytes a run)   "
                "resident %6ld -> %6ld KiB\n",
                name, runs, heapBefore, heapAfter, double(heapAfter - heapBefore) / runs, rssBefore,
                rssAfter);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int tests = argc > 1 ? std::max(1, atoi(argv[1])) : 150;
    const int openings = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    const QString which = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const auto wanted = [&](const char* name) {
        return which.isEmpty() || which.contains(QLatin1String(name));
    };

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("txt_list.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < 16; ++i)
        file.write(StringToAnsi(QStringLiteral("Frase numero %1, breve.").arg(i)) + "\r\n");
    file.close();
    Application().SetExeDir(dir.path());
    qputenv("VELOTIP_REGISTRY", dir.filePath(QStringLiteral("store.sqlite3")).toUtf8());

    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    ScopedSeam<TickSource, FakeTick> tick(1000000u);
    ScopedSeam<MessageLoop, FakeMessageLoop> loop;
    ScopedSeam<ConnectionState, FakeConnectionState> connection(false);
    ScopedSeam<HttpService, FakeHttp> http;
    ScopedSeam<Shell, FakeShell> shell;
    ScopedSeam<Screen, FakeScreen> screen(1280, 1024);

    QWidget mainForm;
    mainForm.setProperty("SentenceCount", 5);
    Application().SetMainForm(&mainForm);
    mainForm.show();

    // Every modal window that comes up is closed as soon as its loop runs.
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->done(QDialog::Rejected);
    });
    closer.start();

    // Each test is faster than the one before, so each sets a new speed record.
    uint32_t taken = 600000;
    if (wanted("test"))
        Measure("whole test", tests, [&] {
            auto labv = std::make_unique<Tlabv>(&mainForm);
            labv->show();
            labv->Button5Click();
            for (int i = 1; i <= 5; ++i) {
                if (i == 5)
                    tick->advance(taken -= 1000);
                QTest::keyClicks(labv->txtWrite, labv->labView->text());
            }
            dialogs->calls.clear();
            labv.reset();
        });
    if (wanted("topten"))
        Measure("Top Ten opened", openings, [&] { ShowRecordsWindow(&mainForm); });
    if (wanted("about"))
        Measure("About opened", openings, [&] {
            auto about = std::make_unique<TfrmAbout>(&mainForm);
            about->exec();
        });
    if (wanted("window"))
        Measure("Test window opened", openings, [&] {
            auto labv = std::make_unique<Tlabv>(&mainForm);
            labv->exec();
        });
    std::printf("(%s platform)\n", qPrintable(QGuiApplication::platformName()));
    return 0;
}
