// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// SQLite's functions, taken from the system's shared library the first time the typist's
// history file is opened: start-up and windows that never open it do not map it. sqlite3.h gives
// the types, constants and signatures; nothing links the library itself.
#include <QString>
#include <sqlite3.h>

struct SqliteApi {
    decltype(&sqlite3_libversion_number) libversion_number;
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close_v2) close_v2;
    decltype(&sqlite3_db_readonly) db_readonly;
    decltype(&sqlite3_extended_result_codes) extended_result_codes;
    decltype(&sqlite3_busy_handler) busy_handler;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_get_autocommit) get_autocommit;
    decltype(&sqlite3_changes) changes;
    decltype(&sqlite3_prepare_v2) prepare_v2;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_clear_bindings) clear_bindings;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_bind_text) bind_text;
    decltype(&sqlite3_bind_blob) bind_blob;
    decltype(&sqlite3_bind_zeroblob) bind_zeroblob;
    decltype(&sqlite3_column_int64) column_int64;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_blob) column_blob;
    decltype(&sqlite3_column_bytes) column_bytes;
    decltype(&sqlite3_bind_double) bind_double;
    decltype(&sqlite3_column_double) column_double;
    decltype(&sqlite3_busy_timeout) busy_timeout;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_last_insert_rowid) last_insert_rowid;
};

// The oldest SQLite accepted.
inline constexpr int kSqliteMinVersion = 3024000;

// The functions, loading the library on the first call. Null when it cannot be loaded; a later
// call tries again. Once loaded, the table stays for the life of the process.
const SqliteApi* LoadSqlite();
// Why the last failed LoadSqlite failed, as the cause of an unreadable file.
QString SqliteLoadError();
// The table after a successful LoadSqlite.
const SqliteApi& Sqlite();
