// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Access.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

// Kept as a child of the label it names, so it goes with it.
class NameSource : public QObject {
public:
    NameSource(QObject* parent, std::function<QString()> name, std::function<QString()> value)
        : QObject(parent), name(std::move(name)), value(std::move(value)) {}
    std::function<QString()> name;
    // The value as read, where the shown text would be read badly; empty: the shown text.
    std::function<QString()> value;
};

// NameSource has no meta-object of its own, so findChild<NameSource*> would match any child
// object of the label: look for the real type instead.
NameSource* FindNameSource(const QObject* label) {
    for (QObject* child : label->children())
        if (auto* source = dynamic_cast<NameSource*>(child))
            return source;
    return nullptr;
}

// The label's text interface gives its own value only (its name has the caption too), so a
// screen reader's review of the window reads the caption label and then the value, each once.
class ComposedNameLabel : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ComposedNameLabel(QLabel* label, const NameSource* source)
        : QAccessibleWidget(label, QAccessible::StaticText), FSource(source) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return FSource->name();
        if (t == QAccessible::Value)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    // The caption that names this label, as the standard label reports its buddy.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled) {
            if (QWidget* buddy = static_cast<const QLabel*>(widget())->buddy())
                found.append({QAccessible::queryAccessibleInterface(buddy), QAccessible::Labelled});
        }
        return found;
    }

    // A read-only text of one line: no caret, no selection; every character lies in the label.
    QString text(int startOffset, int endOffset) const override {
        return Shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Shown().size()); }
    QRect characterRect(int) const override {
        return QRect(widget()->mapToGlobal(QPoint(0, 0)), widget()->size());
    }
    int offsetAtPoint(const QPoint&) const override { return 0; }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    QString Shown() const {
        return FSource->value ? FSource->value() : static_cast<const QLabel*>(widget())->text();
    }
    const NameSource* FSource;
};

QAccessibleInterface* ComposedNameFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (!label)
        return nullptr;
    const NameSource* source = FindNameSource(label);
    return source ? new ComposedNameLabel(label, source) : nullptr;
}

const char* const kRoleProperty = "velotipAccessibleRole";

QAccessibleInterface* RoleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    return role.isValid() ? new QAccessibleWidget(widget, QAccessible::Role(role.toInt()))
                          : nullptr;
}

} // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(RoleFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, int(role));
    // An interface made before (by any event of the widget) keeps Qt's role: it goes.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface && iface->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void SetAccessibleNameSource(QLabel* label, std::function<QString()> name,
                             std::function<QString()> value) {
    static const bool installed = [] {
        QAccessible::installFactory(ComposedNameFactory);
        return true;
    }();
    (void)installed;
    if (NameSource* old = FindNameSource(label)) {
        old->name = std::move(name);
        old->value = std::move(value);
    } else {
        new NameSource(label, std::move(name), std::move(value));
    }
    // Any event of the label (its first text) may already have made it a standard interface:
    // that one goes, so that the next question gets the composed name.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
    if (iface && !dynamic_cast<ComposedNameLabel*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

QString Spoken(const QLabel* label) {
    return label->text().trimmed();
}

QString Caption(const QLabel* label) {
    QString text = Spoken(label);
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

void NameAfterCaption(QLabel* caption, QLabel* value) {
    caption->setBuddy(value);
    SetAccessibleNameSource(
        value, [caption, value] { return Spoken(caption) + QLatin1Char(' ') + Spoken(value); });
}

void SetAccessibleDescriptionNotified(QWidget* widget, const QString& description) {
    // Qt's setter sends the event itself, also for an unchanged text.
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}
