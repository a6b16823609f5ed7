// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// Reads or stores the Easy speed record the way the Test window does, through the same
// records store and the installed default store file, so that the package test can act as
// several users of the machine without driving windows.
//   store_probe read               prints "Record <speed> <holder>" or "none"
//   store_probe store <speed> <holder>  prints "stored" or "kept <speed>"
// A refused store prints the error's message and exits with 1.
#include "Registry.h"
#include "RegistryRecordsStore.h"
#include <QCoreApplication>
#include <QTextStream>

namespace {
const QString kEasy = QString::fromLatin1(RecordsKeyPath) + QStringLiteral("\\Easy");
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    const bool reading = args.size() == 1 && args[0] == QLatin1String("read");
    const bool storing = args.size() == 3 && args[0] == QLatin1String("store");
    if (!reading && !storing) {
        QTextStream(stderr) << "usage: store_probe read | store <speed> <holder>\n";
        return 2;
    }
    try {
        if (storing) {
            // The Test window's end of test: the pair is stored only if it still beats what
            // the store holds when the write transaction runs.
            RecordOffer offer;
            offer.speed = true;
            offer.speedValue = args[1].toInt();
            offer.speedHolder = args[2];
            offer.rateValue = 5;
            CheckLevelKeyWritable(kEasy);
            if (StoreLevelRecords(kEasy, offer).speed) {
                out << "stored\n";
                return 0;
            }
        }
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.KeyFound(kEasy)) {
            out << "none\n";
            return 0;
        }
        registry.OpenKey(kEasy, false);
        const int32_t best = registry.ReadInteger(QStringLiteral("Record"));
        if (storing)
            out << "kept " << best << '\n';
        else
            out << "Record " << best << ' ' << registry.ReadString(QStringLiteral("Vname")) << '\n';
        return 0;
    } catch (const ERegistryException& e) {
        out << e.Message() << '\n';
        return 1;
    }
}
