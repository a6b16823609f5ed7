// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// A Test window over a sentence file and a records store of its own, with time, randomness,
// dialogs and the message loop under the test's control. Random picks index 0 unless told
// otherwise, so the draw takes the file's lines in order. Every Records window that opens is
// noted and closed at once.
#include "AnsiText.h"
#include "Application.h"
#include "Dialogs.h"
#include "FakeDialogs.h"
#include "FakeMessageLoop.h"
#include "FakeRandom.h"
#include "FakeTick.h"
#include "Random.h"
#include "Tick.h"
#include "Unit2.h"
#include "Unit3.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

struct TestWindowFixture {
    TestWindowFixture(int sentenceCount, const QStringList& lines, uint32_t startTick = 1000000u,
                      bool writeFile = true)
        : tick(startTick) {
        if (writeFile) {
            QFile f(dir.filePath(QStringLiteral("txt_list.txt")));
            f.open(QIODevice::WriteOnly);
            for (const QString& line : lines)
                f.write(StringToAnsi(line) + "\r\n");
        }
        Application().SetExeDir(dir.path());
        qputenv("VELOTIP_REGISTRY", dir.filePath(QStringLiteral("store.sqlite3")).toUtf8());
        // The typist's history goes to the test's own folder, never the home of who runs it.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        mainForm.setProperty("SentenceCount", sentenceCount);
        Application().SetMainForm(&mainForm);
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* records = qobject_cast<Ttten*>(QApplication::activeModalWidget())) {
                shownRecords << records->eVrec->text() + QLatin1Char('|') +
                                    records->eVname->text() + QLatin1Char('|') +
                                    records->eErec->text() + QLatin1Char('|') +
                                    records->eEname->text();
                recordsLeads << records->Lead;
                records->done(QDialog::Rejected);
            }
        });
        closer.start();
    }
    ~TestWindowFixture() {
        w.reset();
        Application().SetExeDir(QString());
        Application().SetMainForm(nullptr);
        qunsetenv("VELOTIP_REGISTRY");
        qunsetenv("XDG_DATA_HOME");
    }
    TestWindowFixture(const TestWindowFixture&) = delete;
    TestWindowFixture& operator=(const TestWindowFixture&) = delete;

    // Creates and shows the window: the preparation runs.
    void open() {
        w = std::make_unique<Tlabv>();
        w->show();
    }
    // Shows the window on a real screen and waits until it is active; start also starts the
    // test, which enables and focuses the box.
    bool openActive(bool start = true) {
        if (!w)
            w = std::make_unique<Tlabv>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return false;
        // A bare X server has no window manager to activate it.
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            return false;
        if (!start)
            return true;
        w->Button5Click();
        QCoreApplication::processEvents();
        return w->txtWrite->hasFocus();
    }
    void type(const QString& text) { w->txtWrite->setText(text); }
    void typeSentence() { type(w->labView->text()); }

    QTemporaryDir dir;
    QWidget mainForm;
    QTimer closer;
    QStringList shownRecords;
    // What each of those windows told first as it opened.
    QStringList recordsLeads;
    ScopedSeam<TickSource, FakeTick> tick;
    ScopedSeam<RandomSource, FakeRandom> random;
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    ScopedSeam<MessageLoop, FakeMessageLoop> loop;
    std::unique_ptr<Tlabv> w;
};
