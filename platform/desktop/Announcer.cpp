// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Announcer.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#endif

namespace {

class NotificationAccess : public QAccessibleWidget {
public:
    explicit NotificationAccess(Announcer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const Announcer*>(widget())->Text();
        return QString();
    }
    // Told as coming from the application itself: a screen reader then says the text alone,
    // not first the window's title and every label in it as the context of a new object.
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(qApp);
    }
};

QAccessibleInterface* NotificationFactory(const QString&, QObject* object) {
    // Announcer has no meta-object of its own: its class name is QWidget's.
    auto* announcer = dynamic_cast<Announcer*>(object);
    return announcer ? new NotificationAccess(announcer) : nullptr;
}

} // namespace

Announcer::Announcer(QWidget* window) : QWidget(window) {
    static const bool installed = [] {
        QAccessible::installFactory(NotificationFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("announcer"));
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void Announcer::Announce(const QString& text) {
    FText = text;
    if (text.isEmpty())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The proper announcement, where the bridge has one.
    QAccessibleAnnouncementEvent event(parentWidget(), text);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Assertive);
    QAccessible::updateAccessibility(&event);
#else
    // Each appearance is one announcement: hidden first, in case the last one is still shown.
    if (!QAccessible::isActive())
        return;
    hide();
    show();
#endif
}
