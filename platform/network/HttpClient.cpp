// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "HttpClient.h"
#include "HttpModule.h"
#include <QCoreApplication>
#include <QLibrary>

QString HttpModulePath() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
           QStringLiteral(VELOTIP_HTTP_MODULE_FILE);
}

namespace {
// The module stays in the process once opened: QLibrary never unloads on destruction, and
// later clients find it already mapped.
const VelotipHttpModule* openModule(const QString& path) {
    QLibrary library(path);
    // resolve yields null both when the file cannot be loaded and when it lacks the entry symbol;
    // errorString tells which.
    auto entry = reinterpret_cast<VelotipHttpEntry>(library.resolve(VELOTIP_HTTP_ENTRY));
    if (!entry)
        throw EHttpError(
            QStringLiteral("Cannot load the HTTP client: %1").arg(library.errorString()));
    const VelotipHttpModule* module = entry();
    // A table from a module built for another interface layout is refused before any function in
    // it is called.
    if (!module || module->abi != VELOTIP_HTTP_ABI)
        throw EHttpError(
            QStringLiteral("Cannot load the HTTP client: %1 is of another version").arg(path));
    return module;
}
} // namespace

// module and session start null and are filled at the first Get; the one session is reused by
// every later Get, so the cookies it holds carry from request to request.
struct TIdHTTP::Impl {
    HttpLimits limits;
    QString modulePath;
    const VelotipHttpModule* module = nullptr;
    VelotipHttpSession* session = nullptr;
};

TIdHTTP::TIdHTTP(HttpLimits limits, QString modulePath) : d(std::make_unique<Impl>()) {
    d->limits = limits;
    d->modulePath = std::move(modulePath);
}

// The module is never unloaded here, only the session closed, and only if a Get opened it.
TIdHTTP::~TIdHTTP() {
    if (d->session)
        d->module->close(d->session);
}

QByteArray TIdHTTP::Get(const QString& url) {
    if (!d->session) {
        // If open fails after the module loaded, the module stays set and the next Get only
        // retries opening a session.
        if (!d->module)
            d->module = openModule(d->modulePath);
        d->session = d->module->open();
        if (!d->session)
            throw EHttpError(QStringLiteral("Cannot start the HTTP client"));
    }
    QString address = url;
    address.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const VelotipHttpLimits limits = {d->limits.connectTimeoutMs, d->limits.totalTimeoutMs,
                                      d->limits.maxBodyBytes};
    if (!d->module->get(d->session, address.toUtf8().constData(), &limits))
        throw EHttpError(QString::fromUtf8(d->module->message(d->session)),
                         int(d->module->status(d->session)));
    size_t size = 0;
    // The bytes belong to the session and change at its next get, so they are copied into the
    // QByteArray.
    const char* data = d->module->body(d->session, &size);
    return QByteArray(data, qsizetype(size));
}

template <> std::unique_ptr<HttpService> Seam<HttpService>::makeDefault() {
    return std::make_unique<CurlHttpService>();
}
