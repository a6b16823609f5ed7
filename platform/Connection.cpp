/*
 * Decides whether the machine has an Internet connection by looking for a default route on an up
 * interface in the Linux kernel route tables, IPv4 first and then IPv6. Where /proc/net/route
 * cannot be opened, it falls back to Qt's reachability report and then to a scan of interfaces.
 * InternetGetConnectedState reaches the check through Seam<ConnectionState> and turns any
 * exception into false.
 */
#include "Connection.h"
#include <QFile>
#include <QList>
#include <QNetworkInformation>
#include <QNetworkInterface>

namespace {
// Route flag bits as the kernel writes them, in hex, in the flags column of both tables.
constexpr unsigned kRtfUp = 0x0001;
constexpr unsigned kRtfReject = 0x0200;

bool usableRoute(const QByteArray& flagsHex, const QByteArray& iface,
                 const InterfaceUpTest& interfaceUp) {
    bool ok = false;
    unsigned flags = flagsHex.toUInt(&ok, 16);
    // A flags field that does not parse as hex counts as unusable, like a route that is down or
    // rejecting.
    if (!ok || !(flags & kRtfUp) || (flags & kRtfReject))
        return false;
    QString name = QString::fromLatin1(iface);
    // Example: flags "0003" give 3, which has the up bit and not the reject bit, so the interface
    // name and interfaceUp decide.
    return name != QLatin1String("lo") && interfaceUp(name);
}

bool allZeros(const QByteArray& hex) {
    // Requires at least one digit: an empty field never counts as zero.
    return !hex.isEmpty() && hex.count('0') == hex.size();
}

bool interfaceRunning(const QString& name) {
    QNetworkInterface iface = QNetworkInterface::interfaceFromName(name);
    auto flags = iface.flags();
    return iface.isValid() && flags.testFlag(QNetworkInterface::IsUp) &&
           flags.testFlag(QNetworkInterface::IsRunning);
}

// Where there are no kernel route tables to read: what the system reports, or failing that
// an up, non-loopback interface with an address that is neither loopback nor link-local.
bool connectedByInterfaces() {
    // A backend that answers Unknown does not decide the result; the interface scan then does.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        auto reach = QNetworkInformation::instance()->reachability();
        if (reach != QNetworkInformation::Reachability::Unknown)
            return reach == QNetworkInformation::Reachability::Online;
    }
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            QHostAddress ip = entry.ip();
            if (!ip.isNull() && !ip.isLoopback() && !ip.isLinkLocal())
                return true;
        }
    }
    return false;
}

// A route out of the machine is the closest local sign of an Internet connection: with a
// default route on an up interface, packets for any address have somewhere to go. Either
// address family will do.
class SystemConnectionState : public ConnectionState {
public:
    bool IsConnected() override {
        QFile v4(QStringLiteral("/proc/net/route"));
        if (!v4.open(QIODevice::ReadOnly))
            return connectedByInterfaces();
        if (HasIpv4DefaultRoute(v4.readAll(), interfaceRunning))
            return true;
        QFile v6(QStringLiteral("/proc/net/ipv6_route"));
        return v6.open(QIODevice::ReadOnly) && HasIpv6DefaultRoute(v6.readAll(), interfaceRunning);
    }
};
} // namespace

bool HasIpv4DefaultRoute(const QByteArray& procNetRoute, const InterfaceUpTest& interfaceUp) {
    const QList<QByteArray> lines = procNetRoute.split('\n');
    // Columns after simplified(): 0 interface, 1 destination, 3 flags, 7 mask. A zero destination
    // with a zero mask is the default route.
    for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 names the columns
        QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 8)
            continue;
        if (f[1] == "00000000" && f[7] == "00000000" && usableRoute(f[3], f[0], interfaceUp))
            return true;
    }
    return false;
}

bool HasIpv6DefaultRoute(const QByteArray& procNetIpv6Route, const InterfaceUpTest& interfaceUp) {
    const QList<QByteArray> lines = procNetIpv6Route.split('\n');
    for (const QByteArray& line : lines) {
        QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10)
            continue;
        // Columns: 0 destination as 32 hex digits, 1 prefix length, 8 flags, 9 interface. An
        // all-zero destination with prefix length zero is the default route; this table has no
        // header line, so every line is read.
        if (f[0].size() == 32 && allZeros(f[0]) && allZeros(f[1]) &&
            usableRoute(f[8], f[9], interfaceUp))
            return true;
    }
    return false;
}

bool InternetGetConnectedState() noexcept {
    try {
        return Seam<ConnectionState>::get().IsConnected();
    } catch (...) {
        return false;
    }
}

template <> std::unique_ptr<ConnectionState> Seam<ConnectionState>::makeDefault() {
    return std::make_unique<SystemConnectionState>();
}
