// Reads or stores the Easy speed record the way the Test window does, through the same
// registry accessor and the installed default store, so that the package test can act as
// several users of the machine without driving windows.
//   store_probe read               prints "Record <speed> <holder>" or "none"
//   store_probe store <speed> <holder>  prints "stored" or "kept <speed>"
// A refused store prints the error's message and exits with 1.
#include "Registry.h"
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
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        int32_t best = -1;
        if (registry.KeyExists(kEasy)) {
            registry.OpenKey(kEasy, false);
            best = registry.ReadInteger(QStringLiteral("Record"));
            if (reading)
                out << "Record " << best << ' ' << registry.ReadString(QStringLiteral("Vname"))
                    << '\n';
            registry.CloseKey();
        } else if (reading) {
            out << "none\n";
        }
        if (reading)
            return 0;
        const int32_t speed = args[1].toInt();
        if (speed <= best) {
            out << "kept " << best << '\n';
            return 0;
        }
        registry.CreateKey(kEasy);
        registry.OpenKey(kEasy, true);
        registry.WriteInteger(QStringLiteral("Record"), speed);
        registry.WriteString(QStringLiteral("Vname"), args[2]);
        out << "stored\n";
        return 0;
    } catch (const ERegistryException& e) {
        out << e.Message() << '\n';
        return 1;
    }
}
