// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QObject>
#include <exception>
#include <functional>
#include <utility>

// Qt's libraries are built without exception support: nothing may cross them. Every place
// where the event loop calls our code runs it through Guarded, which reports a failure in the
// standard error box and lets the program go on.
void HandleException(const std::exception& e);
void HandleUnknownException();

// The standard error box's text: a full stop is added when the last character sorts after ".".
QString ErrorBoxText(const QString& message);

template <class F> void Guarded(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleUnknownException();
    }
}

// Typed connect of a parameterless handler through the guard.
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)()) {
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler] { Guarded([&] { (receiver->*handler)(); }); });
}
