// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// The speed record that a level's key holds now, read behind the windows' back.
#include "Registry.h"
#include "RegistryRecordsStore.h"
#include <QString>
#include <cstdint>

// -1 when the level has no key yet.
inline int32_t storedSpeedRecord(const QString& level) {
    TRegistry r;
    r.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!r.OpenKey(LevelKey(level), false))
        return -1;
    return r.ReadInteger(QString::fromLatin1(kSpeedValue));
}
