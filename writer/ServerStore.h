// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// The records kept on a PostgreSQL server (the tables of data/velotip-records.sql), served with
// the guarantees of a machine's own store: an offer compares and stores in one transaction
// that holds the level's row, a record and its holder go together, and a level is whole.
#include "RecordsWriter.h"
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ServerPlace {
    std::string connection; // libpq's connection string
    // The longest wait for the connection, and then for the whole operation.
    int connectWaitMs = 3000;
    int operationWaitMs = 3000;
};

// Serialization failures and deadlocks are tried again this many times in all, within the
// operation's time.
inline constexpr int kServerAttempts = 4;

WriterReply ServeOnServer(const ServerPlace& place, const WriterRequest& request,
                          const StepHook& step = {});

// One connection that runs statements one at a time, for the administrator's check of a
// server's set-up; the same waits and the same causes as the stores' requests.
class ServerSession {
public:
    struct Result {
        bool ok = false;
        std::string state, message; // SQLSTATE and the server's first line, on failure
        std::vector<std::vector<std::optional<std::string>>> rows;
    };

    explicit ServerSession(const ServerPlace& place);
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Loads libpq and connects: a failure reply as the stores give it, or an empty one.
    WriterReply open();
    // One statement within the operation's wait, counted from this call.
    Result run(const std::string& sql);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
