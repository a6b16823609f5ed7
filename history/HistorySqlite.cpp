// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "HistorySqlite.h"
#include <QLibrary>
#include <QMutex>
#include <atomic>

namespace {

// This lock serialises first loads and guards lastError; callers who find the table already loaded
// never take it.
QMutex loading;
QString lastError; // guarded by loading
SqliteApi table;   // written once, before `loaded` is set
// The pointer is null until a load succeeds, and then points at table for the rest of the process.
std::atomic<const SqliteApi*> loaded{nullptr};

// Fills one slot; the first name the library lacks is kept for the message.
template <typename F> void take(QLibrary& library, F& slot, const char* name, QString& missing) {
    slot = reinterpret_cast<F>(library.resolve(name));
    if (!slot && missing.isEmpty())
        missing = QString::fromLatin1(name);
}

} // namespace

const SqliteApi* LoadSqlite() {
    // Fast path: this acquire pairs with the release store below, so a non-null pointer always
    // comes with a fully written table.
    if (const SqliteApi* api = loaded.load(std::memory_order_acquire))
        return api;
    QMutexLocker lock(&loading);
    // The pointer is checked again under the lock, because another thread may have finished
    // loading while this one waited.
    if (const SqliteApi* api = loaded.load(std::memory_order_relaxed))
        return api;
    // A failure only records the reason; loaded stays null, so the next call tries the whole load
    // again.
    const auto fail = [&](const QString& why) -> const SqliteApi* {
        lastError = QStringLiteral("la libreria SQLite non si può caricare: %1").arg(why);
        return nullptr;
    };
    // Never unloaded: QLibrary leaves the library mapped when it goes out of scope.
    QLibrary library(QStringLiteral("sqlite3"), 0);
    if (!library.load())
        return fail(library.errorString());
    QString missing;
    SqliteApi api{};
    // Every slot is resolved even after one is missing, but only the first missing name reaches
    // the message.
    take(library, api.libversion_number, "sqlite3_libversion_number", missing);
    take(library, api.open_v2, "sqlite3_open_v2", missing);
    take(library, api.close_v2, "sqlite3_close_v2", missing);
    take(library, api.db_readonly, "sqlite3_db_readonly", missing);
    take(library, api.extended_result_codes, "sqlite3_extended_result_codes", missing);
    take(library, api.busy_handler, "sqlite3_busy_handler", missing);
    take(library, api.exec, "sqlite3_exec", missing);
    take(library, api.get_autocommit, "sqlite3_get_autocommit", missing);
    take(library, api.changes, "sqlite3_changes", missing);
    take(library, api.prepare_v2, "sqlite3_prepare_v2", missing);
    take(library, api.finalize, "sqlite3_finalize", missing);
    take(library, api.step, "sqlite3_step", missing);
    take(library, api.reset, "sqlite3_reset", missing);
    take(library, api.clear_bindings, "sqlite3_clear_bindings", missing);
    take(library, api.bind_int64, "sqlite3_bind_int64", missing);
    take(library, api.bind_text, "sqlite3_bind_text", missing);
    take(library, api.bind_blob, "sqlite3_bind_blob", missing);
    take(library, api.bind_zeroblob, "sqlite3_bind_zeroblob", missing);
    take(library, api.column_int64, "sqlite3_column_int64", missing);
    take(library, api.column_text, "sqlite3_column_text", missing);
    take(library, api.column_blob, "sqlite3_column_blob", missing);
    take(library, api.column_bytes, "sqlite3_column_bytes", missing);
    take(library, api.bind_double, "sqlite3_bind_double", missing);
    take(library, api.column_double, "sqlite3_column_double", missing);
    take(library, api.busy_timeout, "sqlite3_busy_timeout", missing);
    take(library, api.errmsg, "sqlite3_errmsg", missing);
    take(library, api.last_insert_rowid, "sqlite3_last_insert_rowid", missing);
    if (!missing.isEmpty())
        return fail(QStringLiteral("%1 lacks %2").arg(library.fileName(), missing));
    // The version is asked of the library just mapped, so it is the runtime's own, not the
    // header's.
    if (const int version = api.libversion_number(); version < kSqliteMinVersion)
        return fail(QStringLiteral("%1 is version %2, older than %3")
                        .arg(library.fileName())
                        .arg(version)
                        .arg(kSqliteMinVersion));
    // table is written only here, before it is published; the lock and the second check let at
    // most one thread reach this point.
    table = api;
    loaded.store(&table, std::memory_order_release);
    return &table;
}

// This is valid only after LoadSqlite has returned non-null; before that the pointer loaded here
// is null.
const SqliteApi& Sqlite() {
    return *loaded.load(std::memory_order_acquire);
}

QString SqliteLoadError() {
    QMutexLocker lock(&loading);
    return lastError;
}
