// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "PastePrevention.h"
#include "Clipboard.h"
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

void EmptyClipboard() {
    Clipboard& clipboard = Seam<Clipboard>::get();
    clipboard.Open();
    clipboard.Empty();
    clipboard.Close();
}

bool SwallowsPaste(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Press, double click and release of the middle button are all swallowed, so no part of
        // that click reaches the box.
        return static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
    case QEvent::KeyPress:
        // Matching the standard Paste sequence catches whatever keys the platform binds to paste.
        return static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste);
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Drag events are also marked ignored, so the drag itself is refused and not only left
        // unhandled.
        event->ignore();
        return true;
    default:
        return false;
    }
}
