// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Connection.h"
#include <stdexcept>

// Test connection state: answers what it is told, or fails when told to.
class FakeConnectionState : public ConnectionState {
public:
    explicit FakeConnectionState(bool connected = false) : connected(connected) {}
    bool IsConnected() override {
        ++calls;
        if (fails)
            throw std::runtime_error("connection state unavailable");
        return connected;
    }
    bool connected;
    bool fails = false;
    int calls = 0;
};
