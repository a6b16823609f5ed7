// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// "velotip-records --check": the administrator's look at where this machine's records are
// kept. Reads the records configuration and, for a server, connects, checks the tables and
// tries each right the writer needs (read, add, change, delete) inside a transaction that is
// rolled back; for the machine's own store, checks the store as a test would find it. One line
// per step on standard output: the step, "ok" or "FAILED" (or "note"), and on failure what to
// change.
#include "RecordsWriter.h"
#include "ServerStore.h"
#include <cstdio>
#include <string>

// Prints the steps to out; 0 when every step passed, 1 otherwise.
int CheckRecords(const StorePlace& place, const ServerPlace& server, const std::string& configFile,
                 std::FILE* out);
