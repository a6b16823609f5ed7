#pragma once
#include <QString>
#include <functional>

class QLabel;
class QWidget;

// Names a label for assistive tools with a text made only when one of them asks, from the
// labels around it as they read at that moment. A value label that changes at every
// keystroke then costs nothing more while no screen reader listens, and its own text change
// still tells one that the name changed.
void SetAccessibleNameSource(QLabel* label, std::function<QString()> name);

// caption names value: the two are related both ways (labelled-by and labels), and value's
// name is the caption followed by the value, as a sighted reader takes them together.
void NameAfterCaption(QLabel* caption, QLabel* value);

// A label's text as spoken within a longer name: without the blanks around it.
QString Spoken(const QLabel* label);
// A caption as spoken before more words: Spoken without its closing colon.
QString Caption(const QLabel* label);

// Sets the accessible description, which sends one DescriptionChanged event, only when the
// text differs: an unchanged state costs one comparison and tells nobody anything new.
void SetAccessibleDescriptionNotified(QWidget* widget, const QString& description);
