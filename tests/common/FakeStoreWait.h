// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Hive.h"
#include <cstdint>

class FakeStoreWait : public StoreWait {
public:
    int64_t Now() override { return waited; }
    void Sleep(int ms) override { waited += ms; }
    int waited = 0;
};
