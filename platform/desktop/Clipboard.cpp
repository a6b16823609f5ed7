// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Clipboard.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>

namespace {

QClipboard* SystemClipboardObject() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

// X11 and Wayland have no clipboard lock: opening only makes sure there is a clipboard.
class SystemClipboard : public Clipboard {
public:
    void Open() override {
        if (!SystemClipboardObject())
            throw EClipboardException(QStringLiteral("Cannot open clipboard"));
    }
    void Empty() override {
        QClipboard* clipboard = SystemClipboardObject();
        // Taking the clipboard can run the change handlers, and they empty it.
        if (!clipboard || emptying_)
            return;
        const QScopedValueRollback<bool> busy(emptying_, true);
        EmptyMode(clipboard, QClipboard::Clipboard);
        // The X11 primary selection pastes with the middle button: it goes too.
        if (clipboard->supportsSelection())
            EmptyMode(clipboard, QClipboard::Selection);
    }
    void Close() override {}

private:
    void EmptyMode(QClipboard* clipboard, QClipboard::Mode mode) {
        std::uint64_t& settled = settled_[mode == QClipboard::Clipboard ? 0 : 1];
        // Every keystroke and mouse move comes here, and asking X11 what is on the clipboard
        // costs round trips to the server. Every change of the clipboard is reported, so one
        // seen empty with no change reported since is empty still.
        if (settled == SystemClipboardChanges(mode))
            return;
        const QMimeData* data = clipboard->mimeData(mode);
        if (!data || data->formats().isEmpty()) {
            settled = SystemClipboardChanges(mode);
            return;
        }
        // Clearing would only give up what this program owns; taking the clipboard with
        // nothing on it also takes it away from another program.
        {
            const OwnClipboardChange own;
            clipboard->setMimeData(new QMimeData, mode);
        }
        // Settled also when the server refused the clipboard (a compositor's Xwayland may keep
        // it for a Wayland program): asking again before anything changes would be refused
        // the same way, at every key. The next change another program makes is tried again.
        settled = SystemClipboardChanges(mode);
    }

    static constexpr std::uint64_t kNever = ~std::uint64_t(0);
    // The change count at which each mode was last seen empty or emptied (Clipboard,
    // Selection).
    std::uint64_t settled_[2] = {kNever, kNever};
    bool emptying_ = false;
};

} // namespace

std::unique_ptr<Clipboard> MakeSystemClipboard() {
    return std::make_unique<SystemClipboard>();
}

template <> std::unique_ptr<Clipboard> Seam<Clipboard>::makeDefault() {
    return MakeSystemClipboard();
}
