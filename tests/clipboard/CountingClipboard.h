// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Clipboard.h"

// The real clipboard of the platform, with the calls counted.
class CountingClipboard : public Clipboard {
public:
    void Open() override {
        ++opens;
        real->Open();
    }
    void Empty() override {
        ++empties;
        real->Empty();
    }
    void Close() override { real->Close(); }

    std::unique_ptr<Clipboard> real = MakeSystemClipboard();
    int opens = 0;
    int empties = 0;
};
