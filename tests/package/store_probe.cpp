// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// Reads, stores or deletes the Easy records the way the windows do, through the program's
// default records store: the velotip-records beside this probe (a link to the installed one)
// for the machine-wide store, or the file VELOTIP_REGISTRY names. The package test runs it as
// several users of the machine without driving windows.
//   store_probe read                    prints "Record <speed> <holder>" or "none"
//   store_probe store <speed> <holder>  prints "stored" or "kept <speed>"
//   store_probe delete                  prints "deleted"
// A refusal prints its message and exits with 1.
#include "Exceptions.h"
#include "LevelRecords.h"
#include <QCoreApplication>
#include <QTextStream>

namespace {

const QString kEasy = QStringLiteral("Easy");

// The Easy level as "Record <speed> <holder>" or "none"; a store that cannot be read, its
// message as an Exception.
QString Easy() {
    const RecordsRead read = Records().ReadLevels({kEasy});
    if (!read.unavailable.isEmpty())
        throw Exception(ReadingProblem(read));
    const LevelRecords& level = read.levels.value(0);
    if (!level.found)
        return QStringLiteral("none");
    if (!level.speed.value || !level.speedHolder.value)
        throw Exception(level.speed.problem + level.speedHolder.problem);
    return QStringLiteral("Record %1 %2").arg(*level.speed.value).arg(*level.speedHolder.value);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    const QString command = args.value(0);
    if (!((command == QLatin1String("read") || command == QLatin1String("delete")) &&
          args.size() == 1) &&
        !(command == QLatin1String("store") && args.size() == 3)) {
        QTextStream(stderr) << "usage: store_probe read | store <speed> <holder> | delete\n";
        return 2;
    }
    try {
        if (command == QLatin1String("read")) {
            out << Easy() << '\n';
        } else if (command == QLatin1String("delete")) {
            const QString refusal = Records().DeleteAll();
            if (!refusal.isEmpty())
                throw Exception(refusal);
            out << "deleted\n";
        } else {
            // The Test window's end of test: the rights first, then the pair, stored only if it
            // still beats what the store holds when the writer's transaction runs.
            RecordOffer offer;
            offer.speed = true;
            offer.speedValue = args[1].toInt();
            offer.speedHolder = args[2];
            offer.rateValue = 5;
            Records().CheckWritable(kEasy);
            if (Records().Offer(kEasy, offer).speed)
                out << "stored\n";
            else
                out << "kept " << Easy().section(QLatin1Char(' '), 1, 1) << '\n';
        }
        return 0;
    } catch (const Exception& e) {
        out << e.Message() << '\n';
        return 1;
    }
}
