// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once

#include "HistorySqlite.h"
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace sqlite {

// One prepared statement over the loaded SQLite, with bound parameters; a failed prepare shows
// up at the first step. Resetting clears the bindings.
class Statement {
public:
    // rc_ keeps the prepare's result; on failure st_ stays null, and step reports it.
    Statement(sqlite3* db, const char* sql)
        : rc_(Sqlite().prepare_v2(db, sql, -1, &st_, nullptr)) {}
    // Finalizing a null statement does nothing in SQLite.
    ~Statement() { Sqlite().finalize(st_); }
    // Not copyable, so each statement is finalized once.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameter indexes start at 1; on a failed prepare every bind does nothing.
    Statement& bind(int i, int64_t v) {
        if (st_)
            Sqlite().bind_int64(st_, i, v);
        return *this;
    }
    Statement& bind(int i, double v) {
        if (st_)
            Sqlite().bind_double(st_, i, v);
        return *this;
    }
    Statement& bind(int i, const QString& text) {
        if (st_) {
            const QByteArray utf8 = text.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the local buffer may go at the end
            // of the block.
            Sqlite().bind_text(st_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    Statement& bindBlob(int i, const QByteArray& bytes) {
        if (st_) {
            if (bytes.isEmpty()) // a null pointer would bind NULL, not an empty blob
                Sqlite().bind_zeroblob(st_, i, 0);
            else
                Sqlite().bind_blob(st_, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // Gives SQLite's step result, such as SQLITE_ROW or SQLITE_DONE; a null statement with an OK
    // prepare (empty SQL) is reported as SQLITE_ERROR.
    int step() { return st_ ? Sqlite().step(st_) : (rc_ == SQLITE_OK ? SQLITE_ERROR : rc_); }
    // Bindings are cleared too, so a reused statement starts with every parameter unbound.
    void reset() {
        if (st_) {
            Sqlite().reset(st_);
            Sqlite().clear_bindings(st_);
        }
    }
    // The column readers need a step that returned SQLITE_ROW; columns count from 0.
    int64_t integer(int col) const { return Sqlite().column_int64(st_, col); }
    QString text(int col) const {
        auto* p = reinterpret_cast<const char*>(Sqlite().column_text(st_, col));
        // The size is asked after the text, the order SQLite's documentation gives for a correct
        // length.
        return QString::fromUtf8(p, Sqlite().column_bytes(st_, col));
    }
    double real(int col) const { return Sqlite().column_double(st_, col); }
    QByteArray blob(int col) const {
        auto* p = static_cast<const char*>(Sqlite().column_blob(st_, col));
        return QByteArray(p, Sqlite().column_bytes(st_, col));
    }

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_;
};

} // namespace sqlite
