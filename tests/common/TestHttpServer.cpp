#include "TestHttpServer.h"
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <future>

class TestHttpServer::Thread : public QThread {
public:
    explicit Thread(quint16 port) : wanted_(port) {}

    std::promise<quint16> started;
    mutable QMutex mutex;
    QList<QByteArray> received;
    QList<QByteArray> responses;

protected:
    void run() override {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, wanted_)) {
            started.set_value(0);
            return;
        }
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
            index = received.size();
            received.append(QByteArray());
        }
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index, answered] {
            QByteArray reply;
            {
                QMutexLocker lock(&mutex);
                received[index] += socket->readAll();
                if (*answered || !received[index].contains("\r\n\r\n"))
                    return;
                *answered = true;
                reply =
                    responses.isEmpty()
                        ? QByteArray("HTTP/1.1 500 No Response Queued\r\nContent-Length: 0\r\n\r\n")
                        : responses.takeFirst();
            }
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }

    quint16 wanted_;
};

TestHttpServer::TestHttpServer(quint16 port) : thread_(std::make_unique<Thread>(port)) {
    auto started = thread_->started.get_future();
    thread_->start();
    port_ = started.get();
}

TestHttpServer::~TestHttpServer() {
    thread_->quit();
    thread_->wait();
}

QString TestHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void TestHttpServer::respond(const QByteArray& raw) {
    QMutexLocker lock(&thread_->mutex);
    thread_->responses.append(raw);
}

QList<QByteArray> TestHttpServer::requests() const {
    QMutexLocker lock(&thread_->mutex);
    return thread_->received;
}

quint16 ClosedLocalPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    quint16 port = probe.serverPort();
    probe.close();
    return port;
}
