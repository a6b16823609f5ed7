#pragma once
#include "Exceptions.h"
#include "Seam.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// A GET that did not end with a success status: no connection, an unknown host, a refused or
// broken connection, a time-out, an error status or a redirection.
class EHttpError : public Exception {
public:
    explicit EHttpError(const QString& message, int status = 0)
        : Exception(message), status_(status) {}
    // The status code of the response, 0 when none arrived.
    int Status() const { return status_; }

private:
    int status_;
};

// An HTTP client object. The cookies that servers set live as long as the object and go back
// on its later requests.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // One blocking GET. The address may use "\" for "/". A 2xx response gives its whole body
    // as bytes; every other outcome raises EHttpError. Redirections are never followed.
    virtual QByteArray Get(const QString& url) = 0;
    // The body the last Get received: the whole body after success, the part that had
    // arrived when a success response broke off, otherwise empty.
    virtual QByteArray LastBody() const = 0;
};

// Bounds of one request. Together the two time-outs stay within 10 s, the longest the window
// may stand still; the body cap is far above any "major.minor|address" reply.
struct HttpLimits {
    int connectTimeoutMs = 3000;
    int totalTimeoutMs = 7000;
    int maxBodyBytes = 64 * 1024;
};

// Where the HTTP module lives: beside the executable.
QString HttpModulePath();

// The real client. It opens the HTTP module (libcurl) at its first Get, so that a window
// that never sends a request never loads it; a module that cannot be opened fails that Get
// like a broken connection. The request carries exactly these headers, in this order:
// Content-Type: text/html, Host (with ":port" only when the port is not 80), Accept:
// text/html, */*, User-Agent: Mozilla/3.0 (compatible; Indy Library); plus Cookie when the
// object holds cookies for the host. Plain http only, no proxy. A body longer than the cap
// fails, and leaves no body.
class TIdHTTP : public HttpClient {
public:
    explicit TIdHTTP(HttpLimits limits = {}, QString modulePath = HttpModulePath());
    ~TIdHTTP() override;
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;
    QByteArray Get(const QString& url) override;
    QByteArray LastBody() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Makes the HTTP client that a window owns; tests install FakeHttp.
class HttpService {
public:
    virtual ~HttpService() = default;
    virtual std::unique_ptr<HttpClient> NewClient() = 0;
};

// The program's service: real clients with the given bounds and module.
class CurlHttpService : public HttpService {
public:
    explicit CurlHttpService(HttpLimits limits = {}, QString modulePath = HttpModulePath())
        : limits_(limits), modulePath_(std::move(modulePath)) {}
    std::unique_ptr<HttpClient> NewClient() override {
        return std::make_unique<TIdHTTP>(limits_, modulePath_);
    }

private:
    HttpLimits limits_;
    QString modulePath_;
};

template <> std::unique_ptr<HttpService> Seam<HttpService>::makeDefault();

inline std::unique_ptr<HttpClient> NewHttpClient() {
    return Seam<HttpService>::get().NewClient();
}

// Test HTTP: every Get, from any client it made, records the address and takes the next
// scripted reply; with none left it fails with an empty body.
class FakeHttp : public HttpService {
public:
    struct Reply {
        QByteArray body; // the whole body, or the part that arrived before the failure
        bool fails = false;
        QString message; // message of the failure
    };
    static Reply Ok(const QByteArray& body) { return {body, false, {}}; }
    static Reply Fail(const QString& message, const QByteArray& partBody = {}) {
        return {partBody, true, message};
    }

    QList<Reply> replies;
    QStringList requests;
    // Runs inside Get, before the reply is taken: what happens while the request blocks.
    std::function<void(const QString& url)> onGet;
    int clientsMade = 0;

    std::unique_ptr<HttpClient> NewClient() override {
        ++clientsMade;
        return std::make_unique<Client>(*this);
    }

private:
    class Client : public HttpClient {
    public:
        explicit Client(FakeHttp& owner) : owner_(owner) {}
        QByteArray Get(const QString& url) override {
            last_.clear();
            owner_.requests.append(url);
            if (owner_.onGet)
                owner_.onGet(url);
            Reply r = owner_.replies.isEmpty() ? Fail(QStringLiteral("No reply scripted"))
                                               : owner_.replies.takeFirst();
            last_ = r.body;
            if (r.fails)
                throw EHttpError(r.message);
            return r.body;
        }
        QByteArray LastBody() const override { return last_; }

    private:
        FakeHttp& owner_;
        QByteArray last_;
    };
};
