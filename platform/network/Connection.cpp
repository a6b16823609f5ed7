// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Connection.h"
#include <QFile>
#include <QList>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {
constexpr unsigned kRtfUp = 0x0001;
constexpr unsigned kRtfReject = 0x0200;

bool usableRoute(const QByteArray& flagsHex, const QByteArray& iface,
                 const InterfaceUpTest& interfaceUp) {
    bool ok = false;
    unsigned flags = flagsHex.toUInt(&ok, 16);
    if (!ok || !(flags & kRtfUp) || (flags & kRtfReject))
        return false;
    QString name = QString::fromLatin1(iface);
    return name != QLatin1String("lo") && interfaceUp(name);
}

bool allZeros(const QByteArray& hex) {
    return !hex.isEmpty() && hex.count('0') == hex.size();
}

// The C library's interface list: no network library has to be loaded for a poll.
struct Interfaces {
    Interfaces() {
        if (getifaddrs(&list) != 0)
            list = nullptr;
    }
    ~Interfaces() {
        if (list)
            freeifaddrs(list);
    }
    Interfaces(const Interfaces&) = delete;
    Interfaces& operator=(const Interfaces&) = delete;
    ifaddrs* list = nullptr;
};

bool upAndRunning(const ifaddrs* entry) {
    return (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
}

bool interfaceRunning(const QString& name) {
    Interfaces all;
    const QByteArray wanted = name.toLocal8Bit();
    for (const ifaddrs* i = all.list; i; i = i->ifa_next)
        if (i->ifa_name && wanted == i->ifa_name && upAndRunning(i))
            return true;
    return false;
}

bool globalAddress(const sockaddr* address) {
    if (!address)
        return false;
    if (address->sa_family == AF_INET) {
        const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        const bool loopback = (ip >> 24) == 127;
        const bool linkLocal = (ip >> 16) == 0xa9fe; // 169.254/16
        return ip != 0 && !loopback && !linkLocal;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        return !IN6_IS_ADDR_UNSPECIFIED(&ip) && !IN6_IS_ADDR_LOOPBACK(&ip) &&
               !IN6_IS_ADDR_LINKLOCAL(&ip);
    }
    return false;
}

// Where there are no kernel route tables to read: an up, non-loopback interface with an
// address that is neither loopback nor link-local.
bool connectedByInterfaces() {
    Interfaces all;
    for (const ifaddrs* i = all.list; i; i = i->ifa_next)
        if (upAndRunning(i) && !(i->ifa_flags & IFF_LOOPBACK) && globalAddress(i->ifa_addr))
            return true;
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
