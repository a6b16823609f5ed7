// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// Opens the History window over histories of 100, 1000 and 10000 tests (each with 26
// characters' figures) and prints how long reading the file and showing the window took, and
// how long the end of a test takes to add one more test to such a history.
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_history_window [runs]
#include "Dialogs.h"
#include "FakeDialogs.h"
#include "HistoryWindow.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

// For each history size this builds a scratch SQLite file and fills it. One test goes in through
// HistoryStore, and the sqlite3 command-line tool bulk-inserts the rest. It then times opening and
// showing TfrmHistory over that file, and separately times HistoryStore::Append of one more test,
// printing the median and maximum of each. The fill's SQL creates no tables, so it relies on
// `tests` and `keys` existing after the first Append.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which max turns into 1 run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    ScopedSeam<Dialogs, FakeDialogs> dialogs;
    for (int tests : {100, 1000, 10000}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
        HistoryTest first;
        first.when = QDateTime::currentDateTime();
        first.level = QStringLiteral("Easy");
        // The CTE numbers rows from 2, so this test plus rows 2..N give exactly N tests. For 100,
        // that is 1 + 99 = 100, which the check below expects.
        if (!HistoryStore(path).Append(first, {}).ok)
            return 1;
        // The keys insert crosses every test row, including this first one, with 'a'..'z'
        // (97..122). That gives 26 rows a test, so 100 tests hold 2600 key rows.
        QProcess fill;
        fill.start(QStringLiteral("sqlite3"),
                   {path, QStringLiteral(
                              "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < %1) INSERT INTO tests (at_ms, level, taken_ms, chars, "
                              "speed, error_rate) SELECT 1760000000000 + i * 3600000, CASE i %% 3 "
                              "WHEN 0 THEN 'Easy' WHEN 1 THEN 'Medium' ELSE 'Hard' END, 60000, "
                              "300, 150 + i %% 100, (i %% 70) / 10.0 FROM n;"
                              "WITH RECURSIVE c(ch) AS (SELECT 97 UNION ALL SELECT ch + 1 FROM c "
                              "WHERE ch < 122) INSERT INTO keys (test, ch, expected, wrong, "
                              "timed, total_ms) SELECT id, ch, 10, (id + ch) %% 3, 10, 2000 FROM "
                              "tests, c;")
                              .arg(tests)
                              .replace(QStringLiteral("%%"), QStringLiteral("%"))});
        // Waits at most 300 s; a timeout or nonzero exit stops the benchmark with sqlite3's own
        // error text.
        if (!fill.waitForFinished(300000) || fill.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", fill.readAllStandardError().constData());
            return 1;
        }
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer timer;
            timer.start();
            // The timing covers construction, which reads the file, plus show and one event pass.
            TfrmHistory w(nullptr, path);
            w.show();
            QCoreApplication::processEvents();
            ms.push_back(timer.nsecsElapsed() / 1e6);
            // Guards that the window really loaded every row, not a partial or empty history.
            if (w.Tests().size() != size_t(tests))
                return 1;
        }
        std::sort(ms.begin(), ms.end());
        // ms[size/2] is the upper median for an even count; with the default 5 runs it is index 2.
        std::printf("History window, %5d tests: runs=%d  median=%.1f ms  max=%.1f ms\n", tests,
                    runs, ms[ms.size() / 2], ms.back());
        CharTable keys;
        for (char16_t c = u'a'; c <= u'z'; ++c)
            keys.insert(QChar(c), {10, 1, 10, 2000});
        std::vector<double> added;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer timer;
            timer.start();
            // Each run appends a real test, so the history grows by `runs` tests and later runs
            // measure a slightly larger file.
            if (!HistoryStore(path).Append(first, keys).ok)
                return 1;
            added.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::sort(added.begin(), added.end());
        std::printf("One test added,  %5d tests: runs=%d  median=%.1f ms  max=%.1f ms\n", tests,
                    runs, added[added.size() / 2], added.back());
    }
    return 0;
}
