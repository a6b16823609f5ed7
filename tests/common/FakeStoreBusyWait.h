// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "WriterRecordsStore.h"

// A busy store is given up after a short wait, and every request that was told the wait is
// counted.
class FakeStoreBusyWait : public StoreBusyWait {
public:
    int WaitMs() override {
        ++asked;
        return waitMs;
    }
    int waitMs = 100;
    int asked = 0;
};
