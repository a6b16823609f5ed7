// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// Where the machine's records are kept, from /etc/velotip/records.conf: lines "key = value",
// "#" comments and blank lines.
//   store = local                 this machine's own store (also with no file at all)
//   store = postgresql            a PostgreSQL server, named by:
//   connection = <a libpq connection string, e.g. "service=velotip" or "host=... dbname=...">
#include <string>

struct RecordsConfig {
    bool server = false;
    std::string connection;
};

// The configuration in the text; on refusal, why in two words ("line bad", "store unknown",
// "connection missing") and false.
bool ParseRecordsConfig(const std::string& text, RecordsConfig& out, std::string& subject,
                        std::string& cause);

// Reads the file: missing is the default (local); one that cannot be read, or longer than
// 64 KiB, is refused.
bool ReadRecordsConfig(const std::string& file, RecordsConfig& out, std::string& subject,
                       std::string& cause);
