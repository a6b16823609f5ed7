// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QClipboard>
#include <cstdint>
#include <functional>

// The clipboard viewer chain and the hidden utility windows it links, kept inside the program:
// Linux desktops have no such chain. Handles are small numbers from a table, not widgets; 0 is
// no window. Everything runs on the window thread and every message is delivered at once.
using HWND = std::uintptr_t;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
constexpr UINT WM_CHANGECBCHAIN = 0x030D;

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// The routine that a hidden window hands every message to.
using TWndMethod = std::function<void(TMessage&)>;

// A hidden window whose messages go to method.
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND wnd);

// Makes newViewer the first viewer of the chain; returns the one that was first (or 0).
HWND SetClipboardViewer(HWND newViewer);
// Takes remove out of the chain: the first viewer is told with WM_CHANGECBCHAIN (wParam remove,
// lParam newNext) and each viewer passes it on until the one that links to remove relinks.
bool ChangeClipboardChain(HWND remove, HWND newNext);
// The first viewer of the chain, 0 when the chain is empty.
HWND GetClipboardViewer();

// Runs wnd's routine with the message and returns its result; nothing for 0 or a gone window.
LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Default processing: no message needs any here.
LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The clipboard's content has changed: WM_DRAWCLIPBOARD to the first viewer. The system
// clipboard's own change reports come here once a viewer has joined; stand-in clipboards of
// the tests call it themselves.
void DrawClipboard();

// While one lives, the system clipboard's change reports are the program's own doing: they are
// counted, but no viewer hears of them. Qt reports a change even when it could not take the
// clipboard, so a viewer that empties on every report would otherwise empty again from inside
// its own emptying, for as long as another program keeps the clipboard.
class OwnClipboardChange {
public:
    OwnClipboardChange();
    ~OwnClipboardChange();
    OwnClipboardChange(const OwnClipboardChange&) = delete;
    OwnClipboardChange& operator=(const OwnClipboardChange&) = delete;
};

// How many changes the system clipboard has reported for mode since watching began (with the
// first viewer, or the first call of this). Counted before the viewers hear of a change.
std::uint64_t SystemClipboardChanges(QClipboard::Mode mode);
