// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// The records store's file format and result codes, free of Qt so that the records writer,
// which must not load Qt, shares them with the program.
#include <bit>
#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

// Result codes and value types of the records store, with the registry's numbers; kept in
// a namespace of their own so that other stand-ins of system headers cannot collide.
namespace reg {
using LONG = int32_t;
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_BUSY = 170;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr LONG ERROR_NOT_REGISTRY_FILE = 1017;

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// What an SQLite result means for the store.
inline LONG RegistryCodeOf(int rc) {
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_CONSTRAINT:
        return rc == SQLITE_CONSTRAINT_FOREIGNKEY ? ERROR_KEY_DELETED : ERROR_REGISTRY_IO_FAILED;
    case SQLITE_READONLY:
        // A crashed writer's journal that this reader may not roll back: unusable, not refused.
        return rc == SQLITE_READONLY_ROLLBACK ? ERROR_BADDB : ERROR_ACCESS_DENIED;
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_NOTADB:
        return ERROR_NOT_REGISTRY_FILE;
    case SQLITE_CORRUPT:
        return ERROR_BADDB;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// The byte forms of the two numeric kinds: a REG_DWORD is little-endian, and one shorter
// than four bytes fills only the low bytes; a double is eight little-endian bytes.
inline std::optional<int32_t> DwordOf(uint32_t type, std::string_view data) {
    if (type != REG_DWORD || data.size() > 4)
        return std::nullopt;
    uint32_t bits = 0;
    for (size_t i = 0; i < data.size(); ++i)
        bits |= uint32_t(uint8_t(data[i])) << (8 * i);
    return std::bit_cast<int32_t>(bits);
}
inline std::optional<double> DoubleOf(uint32_t type, std::string_view data) {
    if (type != REG_BINARY || data.size() != 8)
        return std::nullopt;
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        bits |= uint64_t(uint8_t(data[i])) << (8 * i);
    return std::bit_cast<double>(bits);
}
inline std::string DwordBytes(int32_t value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    std::string data(4, '\0');
    for (size_t i = 0; i < 4; ++i)
        data[i] = char(uint8_t(bits >> (8 * i)));
    return data;
}
inline std::string DoubleBytes(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    std::string data(8, '\0');
    for (size_t i = 0; i < 8; ++i)
        data[i] = char(uint8_t(bits >> (8 * i)));
    return data;
}
} // namespace reg

// How long an operation waits for a store that another process keeps locked before it gives up
// with ERROR_BUSY. Another copy's write of a level's records takes milliseconds; three seconds
// cover a slow disk while keeping the window that waits short.
inline constexpr int kStoreBusyWaitMs = 3000;

// The tables of a hive file: keys in a tree below the root key (id 1), and typed values of a
// key. Names match on their lower-case copy (lname). Idempotent, so two processes creating
// the file at once end with one schema.
inline constexpr int kHiveSchemaVersion = 1;
inline constexpr const char* kHiveSchema =
    "CREATE TABLE IF NOT EXISTS keys ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER REFERENCES keys(id),"
    "  name TEXT NOT NULL,"
    "  lname TEXT NOT NULL,"
    "  UNIQUE (parent, lname));"
    "INSERT OR IGNORE INTO keys (id, parent, name, lname) VALUES (1, NULL, '', '');"
    "CREATE TABLE IF NOT EXISTS vals ("
    "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL,"
    "  lname TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY (key, lname)) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";
// The subkey of a key by folded name.
inline constexpr const char* kHiveFindChild =
    "SELECT id FROM keys WHERE parent = ?1 AND lname = ?2";
// Creates a value or replaces its type and data; the name keeps its first spelling.
inline constexpr const char* kHiveSetValue =
    "INSERT INTO vals (key, name, lname, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT (key, lname) DO UPDATE SET type = excluded.type, data = excluded.data";
