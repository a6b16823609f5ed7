// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "TestHttpServer.h"
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <future>

// Runs a QTcpServer and its event loop on a thread of its own, so replies go out while the test's
// thread blocks on a client; the test's thread reaches it only through started and the
// mutex-guarded lists.
class TestHttpServer::Thread : public QThread {
public:
    explicit Thread(quint16 port) : wanted_(port) {}

    // Set once by run: the bound port, or 0 when listening failed; the constructor blocks until
    // then.
    std::promise<quint16> started;
    mutable QMutex mutex;
    // One entry per accepted connection, in accept order, growing as that connection's bytes
    // arrive.
    QList<QByteArray> received;
    struct Answer {
        QByteArray raw;
        // Bytes written at once; the rest go one per intervalMs tick.
        qsizetype atOnce = -1; // -1: all at once
        int intervalMs = 0;
        // The request is read, but nothing is written and the connection stays open.
        bool never = false;
    };
    QList<Answer> responses;

protected:
    void run() override {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, wanted_)) {
            started.set_value(0);
            return;
        }
        // The server lives on run's stack and the handler is bound to it, so every connection is
        // served on this thread.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        started.set_value(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket* socket) {
        qsizetype index;
        {
            QMutexLocker lock(&mutex);
            // The slot is reserved up front, so requests() lists a connection even before any of
            // its bytes arrive.
            index = received.size();
            received.append(QByteArray());
        }
        // Shared across readyRead calls, so bytes after the blank line never take a second queued
        // answer.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index, answered] {
            Answer answer;
            {
                QMutexLocker lock(&mutex);
                received[index] += socket->readAll();
                // Only a complete header block triggers the reply; later bytes are still appended
                // to received.
                if (*answered || !received[index].contains("\r\n\r\n"))
                    return;
                *answered = true;
                // A request with no answer queued gets a 500 with an empty body.
                answer =
                    responses.isEmpty()
                        ? Answer{"HTTP/1.1 500 No Response Queued\r\nContent-Length: 0\r\n\r\n"}
                        : responses.takeFirst();
            }
            if (answer.never)
                return;
            if (answer.atOnce < 0) {
                socket->write(answer.raw);
                socket->disconnectFromHost();
                return;
            }
            socket->write(answer.raw.left(answer.atOnce));
            // With 10 bytes and atOnce 4: four go now, the six left go one per tick, and the
            // seventh tick disconnects.
            auto rest = std::make_shared<QByteArray>(answer.raw.mid(answer.atOnce));
            // Parented to the socket, so the timer is deleted along with it.
            auto* drip = new QTimer(socket);
            QObject::connect(drip, &QTimer::timeout, socket, [socket, rest, drip] {
                if (rest->isEmpty()) {
                    drip->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(rest->left(1));
                rest->remove(0, 1);
            });
            drip->start(answer.intervalMs);
        });
    }

    quint16 wanted_;
};

// Blocks until the thread listens; port_ stays 0 when listening failed.
TestHttpServer::TestHttpServer(quint16 port) : thread_(std::make_unique<Thread>(port)) {
    auto started = thread_->started.get_future();
    thread_->start();
    port_ = started.get();
}

// quit ends exec(); waiting first keeps the thread from outliving its object.
TestHttpServer::~TestHttpServer() {
    thread_->quit();
    thread_->wait();
}

QString TestHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void TestHttpServer::respond(const QByteArray& raw) {
    QMutexLocker lock(&thread_->mutex);
    thread_->responses.append({raw});
}

void TestHttpServer::respondSlowly(const QByteArray& raw, qsizetype atOnce, int intervalMs) {
    QMutexLocker lock(&thread_->mutex);
    thread_->responses.append({raw, atOnce, intervalMs});
}

void TestHttpServer::respondNever() {
    QMutexLocker lock(&thread_->mutex);
    thread_->responses.append({{}, -1, 0, true});
}

QList<QByteArray> TestHttpServer::requests() const {
    QMutexLocker lock(&thread_->mutex);
    return thread_->received;
}

// A loopback port that was free a moment ago and has nothing listening once probe closes, so a
// connection to it is refused.
quint16 ClosedLocalPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    quint16 port = probe.serverPort();
    probe.close();
    return port;
}
