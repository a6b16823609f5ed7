#include "Access.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

// Kept as a child of the label it names, so it goes with it.
class NameSource : public QObject {
public:
    NameSource(QObject* parent, std::function<QString()> name)
        : QObject(parent), name(std::move(name)) {}
    std::function<QString()> name;
};

// NameSource has no meta-object of its own, so findChild<NameSource*> would match any child
// object of the label: look for the real type instead.
NameSource* FindNameSource(const QObject* label) {
    for (QObject* child : label->children())
        if (auto* source = dynamic_cast<NameSource*>(child))
            return source;
    return nullptr;
}

class ComposedNameLabel : public QAccessibleWidget {
public:
    ComposedNameLabel(QLabel* label, const NameSource* source)
        : QAccessibleWidget(label, QAccessible::StaticText), FSource(source) {}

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

private:
    const NameSource* FSource;
};

QAccessibleInterface* ComposedNameFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (!label)
        return nullptr;
    const NameSource* source = FindNameSource(label);
    return source ? new ComposedNameLabel(label, source) : nullptr;
}

} // namespace

void SetAccessibleNameSource(QLabel* label, std::function<QString()> name) {
    static const bool installed = [] {
        QAccessible::installFactory(ComposedNameFactory);
        return true;
    }();
    (void)installed;
    if (NameSource* old = FindNameSource(label))
        old->name = std::move(name);
    else
        new NameSource(label, std::move(name));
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
