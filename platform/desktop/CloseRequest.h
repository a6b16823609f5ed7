// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>

class QWidget;

// Hears a window manager's request to close a window (its frame's close button, the system
// menu, Alt+F4) as soon as the request comes off the X connection. Qt itself delivers it only
// after the window has handled every key queued before it, and drops it when a modal dialog
// of the window is open; a window that must close at once whatever it is doing hears it here.
// The request is then the watcher's alone: onRequest runs in its place, and it is up to that to
// close the window. Other platforms deliver their requests through Qt as usual.
class CloseRequestWatch : public QObject, public QAbstractNativeEventFilter {
public:
    CloseRequestWatch(QWidget* window, std::function<void()> onRequest);
    ~CloseRequestWatch() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget* window_;
    std::function<void()> onRequest_;
    std::uint32_t protocols_ = 0;
    std::uint32_t deleteWindow_ = 0;
};
