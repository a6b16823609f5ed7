// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Seam.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

// Whether the machine can reach the outside world at all (not whether a given host answers).
class ConnectionState {
public:
    virtual ~ConnectionState() = default;
    // May raise; callers go through InternetGetConnectedState.
    virtual bool IsConnected() = 0;
};

template <> std::unique_ptr<ConnectionState> Seam<ConnectionState>::makeDefault();

// The connection test: asks the installed ConnectionState; any failure inside counts as
// "not connected". Never raises.
bool InternetGetConnectedState() noexcept;

// Tells whether the named network interface is up and can carry traffic.
using InterfaceUpTest = std::function<bool(const QString& interfaceName)>;

// Route tables as the Linux kernel lists them. A default route counts only when the route is
// usable (RTF_UP set, RTF_REJECT clear), is not on the loopback interface "lo", and its
// interface is up.
// /proc/net/route: a header line, then Iface Destination Gateway Flags ... Mask ...; the
// default route has destination and mask 00000000.
bool HasIpv4DefaultRoute(const QByteArray& procNetRoute, const InterfaceUpTest& interfaceUp);
// /proc/net/ipv6_route: destination, prefix length, source, source prefix, next hop, metric,
// refcount, use, flags, interface; the default route is ::/0.
bool HasIpv6DefaultRoute(const QByteArray& procNetIpv6Route, const InterfaceUpTest& interfaceUp);
