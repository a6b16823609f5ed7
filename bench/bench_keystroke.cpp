// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// Times the whole evaluation of one keystroke in the real Test window, message pumps and
// repaints included, for right and for wrong keystrokes on a 120-character sentence, about the
// longest that the sentence box shows whole.
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_keystroke [keystrokes]
#include "AnsiText.h"
#include "Application.h"
#include "Dialogs.h"
#include "FakeDialogs.h"
#include "Unit2.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void report(const char* name, std::vector<qint64>& ns) {
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) { return ns[std::min(ns.size() - 1, size_t(q * ns.size()))] / 1e6; };
    std::printf("%-16s n=%zu  median=%.3f ms  p99=%.3f ms  max=%.3f ms\n", name, ns.size(), at(0.5),
                at(0.99), ns.back() / 1e6);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int keystrokes = argc > 1 ? std::max(2000, atoi(argv[1])) : 4000;

    QString sentence;
    const QString words = QStringLiteral("La velocità di scrittura è un'abilità che cresce ");
    while (sentence.size() < 120)
        sentence += words;
    sentence.truncate(120);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("txt_list.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < 16; ++i)
        file.write(StringToAnsi(sentence) + "\r\n");
    file.close();
    Application().SetExeDir(dir.path());
    ScopedSeam<Dialogs, FakeDialogs> dialogs;

    QWidget mainForm;
    mainForm.setProperty("SentenceCount", 15);
    Application().SetMainForm(&mainForm);
    Tlabv w;
    w.show();
    w.Button5Click();
    QCoreApplication::processEvents();

    std::vector<qint64> right, wrong;
    QElapsedTimer timer;
    int length = 0;
    while (int(right.size()) < keystrokes || int(wrong.size()) < keystrokes) {
        // Stop one short of the end so the sentence never completes.
        if (length >= sentence.size() - 1) {
            length = 0;
            w.txtWrite->setText(QString());
        }
        ++length;
        timer.start();
        w.txtWrite->setText(sentence.left(length));
        right.push_back(timer.nsecsElapsed());

        timer.start();
        w.txtWrite->setText(sentence.left(length) + QLatin1Char('#'));
        wrong.push_back(timer.nsecsElapsed());
        w.txtWrite->setText(sentence.left(length)); // back to right, untimed
    }
    std::printf("keystroke evaluation on a %d-character sentence (%s platform)\n",
                int(sentence.size()), qPrintable(QGuiApplication::platformName()));
    report("right keystroke", right);
    report("wrong keystroke", wrong);
    if (!dialogs->calls.isEmpty())
        std::printf("unexpected dialog: %s\n", qPrintable(dialogs->calls.first().text));
    Application().SetMainForm(nullptr);
    return 0;
}
