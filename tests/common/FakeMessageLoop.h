// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Application.h"
#include <QCoreApplication>
#include <functional>

// Test message loop: ProcessMessages runs the queue (as the real one) and then a hook, so a
// test can inject what would have been waiting there; Terminate is only counted.
class FakeMessageLoop : public MessageLoop {
public:
    void ProcessMessages() override {
        ++pumps;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (onProcessMessages)
            onProcessMessages();
    }
    void Terminate() override { ++terminations; }
    std::function<void()> onProcessMessages;
    int pumps = 0;
    int terminations = 0;
};
