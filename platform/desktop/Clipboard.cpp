// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Clipboard.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
        if (!clipboard)
            return;
        EmptyMode(clipboard, QClipboard::Clipboard);
        // The X11 primary selection pastes with the middle button: it goes too.
        if (clipboard->supportsSelection())
            EmptyMode(clipboard, QClipboard::Selection);
    }
    void Close() override {}

private:
    void EmptyMode(QClipboard* clipboard, QClipboard::Mode mode) {
        std::uint64_t& seenEmpty = seenEmpty_[mode == QClipboard::Clipboard ? 0 : 1];
        // Every keystroke and mouse move comes here, and asking X11 what is on the clipboard
        // costs round trips to the server. Every change of the clipboard is reported, so one
        // seen empty with no change reported since is empty still.
        if (seenEmpty == SystemClipboardChanges(mode))
            return;
        const QMimeData* data = clipboard->mimeData(mode);
        if (!data || data->formats().isEmpty()) {
            seenEmpty = SystemClipboardChanges(mode);
            return;
        }
        // Clearing would only give up what this program owns; taking the clipboard with
        // nothing on it also takes it away from another program.
        seenEmpty = kNever;
        clipboard->setMimeData(new QMimeData, mode);
        seenEmpty = SystemClipboardChanges(mode);
    }

    static constexpr std::uint64_t kNever = ~std::uint64_t(0);
    // The change count at which each mode was last seen empty (Clipboard, Selection).
    std::uint64_t seenEmpty_[2] = {kNever, kNever};
};

} // namespace

std::unique_ptr<Clipboard> MakeSystemClipboard() {
    return std::make_unique<SystemClipboard>();
}

template <> std::unique_ptr<Clipboard> Seam<Clipboard>::makeDefault() {
    return MakeSystemClipboard();
}
