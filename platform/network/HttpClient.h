// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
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
    // One blocking GET. The address may use "\" for "/". A 2xx response that arrives whole
    // gives its body as bytes; every other outcome, a success response that breaks off
    // included, raises EHttpError. Redirections are never followed.
    virtual QByteArray Get(const QString& url) = 0;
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
// fails.
class TIdHTTP : public HttpClient {
public:
    explicit TIdHTTP(HttpLimits limits = {}, QString modulePath = HttpModulePath());
    ~TIdHTTP() override;
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;
    QByteArray Get(const QString& url) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Makes the HTTP client that a window owns; tests install a fake.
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
