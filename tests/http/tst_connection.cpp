// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Connection.h"
#include "FakeConnectionState.h"
#include <QtTest>

namespace {
const QByteArray kRouteHead =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU"
    "\tWindow\tIRTT                                                       \n";

// One IPv4 row in which only the interface, destination, flags and mask vary; gateway, counters
// and metric stay fixed, so the cases differ from one another in just those four fields.
QByteArray route(const char* iface, const char* dest, const char* flags, const char* mask) {
    return QByteArray(iface) + "\t" + dest + "\t010200C0\t" + flags + "\t0\t0\t0\t" + mask +
           "\t0\t0\t0                                                                    \n";
}

// One IPv6 row with the destination and prefix length first and the flags and interface last; the
// columns between them stay fixed in every case.
QByteArray route6(const char* dest, const char* prefix, const char* flags, const char* iface) {
    return QByteArray(dest) + " " + prefix +
           " 00000000000000000000000000000000 00 fd000000000000000000000000000001 00000400 "
           "00000002 00000000 " +
           flags + "     " + iface + "\n";
}

// The all-zero destination that every IPv6 default-route row below uses, written as the table
// writes it.
const char* kZero6 = "00000000000000000000000000000000";
} // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void ipv4DefaultRoute_data();
    void ipv4DefaultRoute();
    void ipv6DefaultRoute_data();
    void ipv6DefaultRoute();
    void connectedStateFollowsSeam();
    void failureCountsAsDisconnected();
};

void TestConnection::ipv4DefaultRoute_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("upInterfaces");
    QTest::addColumn<bool>("expected");
    // lo is listed as up on purpose, so a loopback case fails because of the interface's name and
    // not because the interface is down.
    const QStringList up{"eth0", "wlan0", "lo"};
    QByteArray lan = route("eth0", "000200C0", "0001", "00FFFFFF");
    QTest::newRow("default via gateway")
        << kRouteHead + route("eth0", "00000000", "0003", "00000000") + lan << up << true;
    QTest::newRow("default on second interface")
        << kRouteHead + lan + route("wlan0", "00000000", "0003", "00000000") << up << true;
    QTest::newRow("only local network") << kRouteHead + lan << up << false;
    QTest::newRow("empty table") << kRouteHead << up << false;
    QTest::newRow("nothing readable") << QByteArray() << up << false;
    // From here on, each row fails one check that the first row passes: the interface is down, the
    // flags are wrong (twice), the route is on the loopback, or the mask is not zero.
    QTest::newRow("interface down")
        << kRouteHead + route("eth0", "00000000", "0003", "00000000") + lan
        << QStringList{"wlan0", "lo"} << false;
    QTest::newRow("route not up") << kRouteHead + route("eth0", "00000000", "0002", "00000000")
                                  << up << false;
    QTest::newRow("reject route") << kRouteHead + route("eth0", "00000000", "0201", "00000000")
                                  << up << false;
    QTest::newRow("loopback") << kRouteHead + route("lo", "00000000", "0001", "00000000") << up
                              << false;
    // A zero destination is not enough on its own: a non-zero mask makes this a network route, so
    // the mask must be zero as well.
    QTest::newRow("zero network, not default")
        << kRouteHead + route("eth0", "00000000", "0001", "000000FF") << up << false;
}

void TestConnection::ipv4DefaultRoute() {
    QFETCH(QByteArray, table);
    QFETCH(QStringList, upInterfaces);
    QFETCH(bool, expected);
    QStringList asked;
    // Records every interface name that the parser asks about, so the check after the comparison
    // can see which names reached the callback.
    auto isUp = [&](const QString& name) {
        asked << name;
        return upInterfaces.contains(name);
    };
    QCOMPARE(HasIpv4DefaultRoute(table, isUp), expected);
    // The loopback must be turned away by name before the callback is asked, because lo is in the
    // up list and would otherwise pass.
    QVERIFY(!asked.contains("lo"));
}

void TestConnection::ipv6DefaultRoute_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("upInterfaces");
    QTest::addColumn<bool>("expected");
    // Both eth0 and lo are up, so the loopback's own :: routes would count if the parser looked
    // only at whether the interface is up.
    const QStringList up{"eth0", "lo"};
    // As the kernel lists it: the loopback carries a reject route to ::/0 of its own.
    QByteArray others = route6("fd000000000000000000000000000000", "40", "00000001", "eth0") +
                        route6("00000000000000000000000000000001", "80", "80200001", "lo") +
                        route6(kZero6, "00", "00200200", "lo");
    QTest::newRow("default via router")
        << route6(kZero6, "00", "00000003", "eth0") + others << up << true;
    // This table does hold a :: route, but only on lo, so the answer is false.
    QTest::newRow("only the loopback's") << others << up << false;
    QTest::newRow("loopback even when usable")
        << route6(kZero6, "00", "00000003", "lo") << up << false;
    QTest::newRow("interface down")
        << route6(kZero6, "00", "00000003", "eth0") + others << QStringList{"lo"} << false;
    QTest::newRow("route not up") << route6(kZero6, "00", "00000002", "eth0") << up << false;
    // These two rows keep the success case's flags and interface and change only the destination
    // or only the prefix length, because both must be zero.
    QTest::newRow("zero prefix but not ::")
        << route6("20010db8000000000000000000000000", "00", "00000003", "eth0") << up << false;
    QTest::newRow(":: with a prefix") << route6(kZero6, "40", "00000003", "eth0") << up << false;
    QTest::newRow("empty") << QByteArray() << up << false;
}

void TestConnection::ipv6DefaultRoute() {
    QFETCH(QByteArray, table);
    QFETCH(QStringList, upInterfaces);
    QFETCH(bool, expected);
    auto isUp = [&](const QString& name) { return upInterfaces.contains(name); };
    QCOMPARE(HasIpv6DefaultRoute(table, isUp), expected);
}

void TestConnection::connectedStateFollowsSeam() {
    // The fake replaces the real connection state for this scope and starts out answering
    // connected.
    ScopedSeam<ConnectionState, FakeConnectionState> fake(true);
    QVERIFY(InternetGetConnectedState());
    fake->connected = false;
    QVERIFY(!InternetGetConnectedState());
    // Two queries produce two calls, so the state is asked afresh each time rather than
    // remembered.
    QCOMPARE(fake->calls, 2);
}

void TestConnection::failureCountsAsDisconnected() {
    ScopedSeam<ConnectionState, FakeConnectionState> fake(true);
    // A failing query reads as disconnected after exactly one call, with no second try.
    fake->fails = true;
    QVERIFY(!InternetGetConnectedState());
    QCOMPARE(fake->calls, 1);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
