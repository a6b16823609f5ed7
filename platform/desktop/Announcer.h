// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QString>
#include <QWidget>

// Says a short text to a screen reader without showing anything to the eye. Qt 6.4's bridge
// sends the object instead of the text with every name or description change, so a screen
// reader drops those; a notification that appears is read out at once, whatever has the
// focus. The notification is a child of the window with no size and outside every layout:
// it paints nothing, takes no keys and no clicks.
class Announcer : public QWidget {
public:
    explicit Announcer(QWidget* window);

    // Tells text; the same text again is told again, as the user's situation repeated.
    void Announce(const QString& text);
    // What was told last; empty before the first announcement.
    QString Text() const { return FText; }

private:
    QString FText;
};
