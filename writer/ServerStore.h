// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// The records kept on a PostgreSQL server (the tables of data/velotip-records.sql), served with
// the guarantees of a machine's own store: an offer compares and stores in one transaction
// that holds the level's row, a record and its holder go together, and a level is whole.
#include "RecordsWriter.h"
#include <string>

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
