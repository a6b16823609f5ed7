// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// A records store file as the suites see it: values planted and listed behind the accessor's
// back, and a level's four values as one line.
#include "Hive.h"
#include "Registry.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <utility>

inline QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

inline std::unique_ptr<Hive> openHive(const QString& file, Hive::Mode mode = Hive::Mode::Existing) {
    std::unique_ptr<Hive> hive;
    if (Hive::Open(file, mode, hive) != reg::ERROR_SUCCESS)
        return nullptr;
    return hive;
}

// Puts a value into the store as a hand edit would, bypassing the accessor's checks.
inline void plant(const QString& file, const QString& path, const QString& name, uint32_t type,
                  const QByteArray& data) {
    auto hive = openHive(file, Hive::Mode::CreateIfMissing);
    QVERIFY(hive);
    Hive::Key key = 0;
    QCOMPARE(hive->CreateKey(Hive::Root(), path, key), reg::ERROR_SUCCESS);
    QCOMPARE(hive->SetValue(key, name, type, data), reg::ERROR_SUCCESS);
}

struct StoreRow {
    QString name;
    uint32_t type = reg::REG_NONE;
    QByteArray data;
};

// Every value of a key, with the spelling it was stored under, read from the file itself.
inline QList<StoreRow> storedValues(const QString& file, const QString& path) {
    QList<StoreRow> values;
    Hive::Key key = 0;
    {
        auto hive = openHive(file);
        if (!hive || hive->OpenKey(Hive::Root(), path, key) != reg::ERROR_SUCCESS)
            return values;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY lname",
                           -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, key);
        while (sqlite3_step(st) == SQLITE_ROW) {
            StoreRow v;
            v.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            v.type = uint32_t(sqlite3_column_int64(st, 1));
            v.data = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 2)),
                                sqlite3_column_bytes(st, 2));
            values << v;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return values;
}

// The four values of a level as one line, or what stopped reading them.
inline QString levelLine(const QString& level) {
    TRegistry r;
    r.SetRootKey(HKEY_LOCAL_MACHINE);
    const QString key = QStringLiteral("Software\\Brellinwork\\Velotip\\") + level;
    try {
        if (!r.BeginRead() || !r.KeyFound(key))
            return QStringLiteral("absent");
        r.OpenKey(key, false);
        QStringList out;
        for (const char* name : {"Record", "RateError", "Vname", "Ename"}) {
            const QString n = QString::fromLatin1(name);
            try {
                if (n == QLatin1String("Record"))
                    out << QString::number(r.ReadInteger(n));
                else if (n == QLatin1String("RateError"))
                    out << QString::number(double(r.ReadFloat(n)));
                else
                    out << r.ReadString(n);
            } catch (const ERegistryException&) {
                out << QStringLiteral("-");
            }
        }
        return out.join(QLatin1Char(' '));
    } catch (const ERegistryException& e) {
        return e.Message();
    }
}

// Runs a function at each step of a write.
class StepWatch : public WriteSteps {
public:
    explicit StepWatch(std::function<void(const char*)> onStep) : onStep_(std::move(onStep)) {}
    void Reached(const char* step) override { onStep_(step); }

private:
    std::function<void(const char*)> onStep_;
};

inline void storeWhole(const QString& level, int32_t record, double rate, const QString& vname,
                       const QString& ename) {
    TRegistry r;
    r.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(r.OpenKey(QStringLiteral("Software\\Brellinwork\\Velotip\\") + level, true));
    r.WriteInteger(QStringLiteral("Record"), record);
    r.WriteFloat(QStringLiteral("RateError"), rate);
    r.WriteString(QStringLiteral("Vname"), vname);
    r.WriteString(QStringLiteral("Ename"), ename);
}
