// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "CloseRequest.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// Asks the server for the atom only if it already exists (only_if_exists 1), so a name no client
// has interned gives XCB_ATOM_NONE, as does a failed request; the reply is the caller's to free.
std::uint32_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr);
    const std::uint32_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

} // namespace

CloseRequestWatch::CloseRequestWatch(QWidget* window, std::function<void()> onRequest)
    : window_(window), onRequest_(std::move(onRequest)) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without an X11 connection (a Wayland session, say) no filter is installed and close requests
    // reach the window through Qt.
    if (!x11 || !x11->connection())
        return;
    protocols_ = Atom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = Atom(x11->connection(), "WM_DELETE_WINDOW");
    if (protocols_ != XCB_ATOM_NONE && deleteWindow_ != XCB_ATOM_NONE)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseRequestWatch::~CloseRequestWatch() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequestWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events another client sent with SendEvent, as a window manager sends
    // WM_DELETE_WINDOW; masking it keeps those.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // A window not yet given a native id has internalWinId 0, which must match no message.
    if (client->format != 32 || client->type != protocols_ ||
        client->data.data32[0] != deleteWindow_ || !window_->internalWinId() ||
        client->window != xcb_window_t(window_->internalWinId()))
        return false;
    onRequest_();
    // True consumes the event, so Qt never delivers it.
    return true;
}
