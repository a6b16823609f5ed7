// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "HttpClient.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Test HTTP: every Get, from any client it made, records the address and takes the next
// scripted reply; with none left it fails with an empty body.
class FakeHttp : public HttpService {
public:
    struct Reply {
        QByteArray body;
        bool fails = false;
        QString message; // message of the failure
    };
    static Reply Ok(const QByteArray& body) { return {body, false, {}}; }
    static Reply Fail(const QString& message) { return {{}, true, message}; }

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
            owner_.requests.append(url);
            if (owner_.onGet)
                owner_.onGet(url);
            Reply r = owner_.replies.isEmpty() ? Fail(QStringLiteral("No reply scripted"))
                                               : owner_.replies.takeFirst();
            if (r.fails)
                throw EHttpError(r.message);
            return r.body;
        }

    private:
        FakeHttp& owner_;
    };
};
