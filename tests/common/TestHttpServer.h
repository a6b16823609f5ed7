// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// A scripted HTTP server on 127.0.0.1 for tests. It runs on a thread of its own, so a client
// may block the test's thread while it talks to it. Each connection gets the next queued raw
// response once the request head is complete, and is closed right after it (or, for a slow
// or a missing answer, as queued).
class TestHttpServer {
public:
    // Port 0 picks a free port; check listening() when asking for a fixed one.
    explicit TestHttpServer(quint16 port = 0);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool listening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    // "http://127.0.0.1:port" followed by path.
    QString url(const QString& path) const;
    // Queues the bytes that answer the next request (with no response queued: a 500).
    void respond(const QByteArray& raw);
    // Queues an answer whose first atOnce bytes go out together, then one byte every
    // intervalMs, the connection closing after the last.
    void respondSlowly(const QByteArray& raw, qsizetype atOnce, int intervalMs);
    // The next connection is read but never answered; it stays open until the server ends.
    void respondNever();
    // Everything received, one entry per connection, in order of arrival.
    QList<QByteArray> requests() const;

private:
    class Thread;
    std::unique_ptr<Thread> thread_;
    quint16 port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
quint16 ClosedLocalPort();
