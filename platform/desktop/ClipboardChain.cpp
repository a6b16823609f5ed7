// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "ClipboardChain.h"
#include "ErrorGuard.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <map>

namespace {

struct Windows {
    std::map<HWND, TWndMethod> routines;
    HWND lastHandle = 0; // handles are never given out twice, so a stale one reaches nothing
    HWND firstViewer = 0;
};

Windows& windows() {
    static Windows w;
    return w;
}

int ownChanges = 0; // OwnClipboardChange scopes open

std::map<QClipboard::Mode, std::uint64_t>& changes() {
    static std::map<QClipboard::Mode, std::uint64_t> c;
    return c;
}

// Feeds the system clipboard's change reports into the chain. On X11 they include changes
// made by other programs. One connection per clipboard object, so the count is always up to
// date before any viewer runs.
void WatchSystemClipboard() {
    static QPointer<QClipboard> watched;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || clipboard == watched)
        return;
    watched = clipboard;
    QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
        ++changes()[mode];
        if (mode == QClipboard::Clipboard && ownChanges == 0)
            Guarded([] { DrawClipboard(); });
    });
}

} // namespace

HWND AllocateHWnd(TWndMethod method) {
    Windows& w = windows();
    const HWND handle = ++w.lastHandle;
    w.routines.emplace(handle, std::move(method));
    return handle;
}

void DeallocateHWnd(HWND wnd) {
    windows().routines.erase(wnd);
}

HWND SetClipboardViewer(HWND newViewer) {
    WatchSystemClipboard();
    Windows& w = windows();
    const HWND previous = w.firstViewer;
    w.firstViewer = newViewer;
    return previous;
}

bool ChangeClipboardChain(HWND remove, HWND newNext) {
    Windows& w = windows();
    // Nobody links to the first viewer: only the head moves.
    if (remove == w.firstViewer) {
        w.firstViewer = newNext;
        return true;
    }
    SendMessageA(w.firstViewer, WM_CHANGECBCHAIN, WPARAM(remove), LPARAM(newNext));
    return true;
}

HWND GetClipboardViewer() {
    return windows().firstViewer;
}

LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto found = windows().routines.find(wnd);
    if (found == windows().routines.end())
        return 0;
    // A copy: the routine may deallocate its own window while it runs.
    const TWndMethod routine = found->second;
    TMessage message{msg, wParam, lParam, 0};
    routine(message);
    return message.Result;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

void DrawClipboard() {
    SendMessageA(windows().firstViewer, WM_DRAWCLIPBOARD, 0, 0);
}

OwnClipboardChange::OwnClipboardChange() {
    ++ownChanges;
}

OwnClipboardChange::~OwnClipboardChange() {
    --ownChanges;
}

std::uint64_t SystemClipboardChanges(QClipboard::Mode mode) {
    WatchSystemClipboard();
    return changes()[mode];
}
