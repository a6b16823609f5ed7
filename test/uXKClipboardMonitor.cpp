// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "uXKClipboardMonitor.h"

TXKClipboardMonitor::TXKClipboardMonitor(QObject* owner) : QObject(owner) {
    SetEnabled(true);
}

TXKClipboardMonitor::~TXKClipboardMonitor() {
    SetEnabled(false);
}

void TXKClipboardMonitor::SetEnabled(bool value) {
    if (value == FEnabled)
        return;
    FEnabled = value;
    if (value) {
        FWindowHandle = AllocateHWnd([this](TMessage& Msg) { WndProc(Msg); });
        FNextViewer = SetClipboardViewer(FWindowHandle);
    } else {
        // The handles keep their values until the next join overwrites them.
        ChangeClipboardChain(FWindowHandle, FNextViewer);
        DeallocateHWnd(FWindowHandle);
    }
}

void TXKClipboardMonitor::WndProc(TMessage& Msg) {
    switch (Msg.Msg) {
    case WM_DRAWCLIPBOARD:
        // Every viewer after this one hears of the change too.
        SendMessageA(FNextViewer, WM_DRAWCLIPBOARD, 0, 0);
        if (OnChange)
            OnChange(this);
        break;
    case WM_CHANGECBCHAIN:
        if (HWND(Msg.WParam) == FNextViewer)
            FNextViewer = HWND(Msg.LParam);
        else
            SendMessageA(FNextViewer, WM_CHANGECBCHAIN, Msg.WParam, Msg.LParam);
        break;
    default:
        break;
    }
    Msg.Result = DefWindowProcA(FWindowHandle, Msg.Msg, Msg.WParam, Msg.LParam);
}
