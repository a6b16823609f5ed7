// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "ClipboardChain.h"
#include <QObject>
#include <functional>

// Reports every change of the clipboard: a hidden window that sits in the clipboard viewer
// chain for as long as the monitor is enabled.
class TXKClipboardMonitor : public QObject {
public:
    // Joins the chain at once.
    explicit TXKClipboardMonitor(QObject* owner = nullptr);
    // Leaves the chain, linking the viewers around it.
    ~TXKClipboardMonitor() override;
    TXKClipboardMonitor(const TXKClipboardMonitor&) = delete;
    TXKClipboardMonitor& operator=(const TXKClipboardMonitor&) = delete;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);

    // Called with the monitor as sender after each clipboard change; none by default.
    std::function<void(QObject* Sender)> OnChange;

    HWND WindowHandle() const { return FWindowHandle; }
    HWND NextViewer() const { return FNextViewer; }

private:
    void WndProc(TMessage& Msg);

    HWND FWindowHandle = 0;
    HWND FNextViewer = 0;
    bool FEnabled = false;
};
