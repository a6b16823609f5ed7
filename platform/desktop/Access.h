// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QAccessible>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

// Names a label for assistive tools with a text made only when one of them asks, from the
// labels around it as they read at that moment. A value label that changes at every
// keystroke then costs nothing more while no screen reader listens, and its own text change
// still tells one that the name changed. The label's text, as read on its own, is its shown
// text, or value's where that reads better ("1 di 5" for "[ 1 / 5 ]").
void SetAccessibleNameSource(QLabel* label, std::function<QString()> name,
                             std::function<QString()> value = {});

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

// Gives widget the role a screen reader knows it by, in place of Qt's guess: a top-level
// QWidget is a Window (a frame, whose title can be read), a purely drawn rule a Client (a
// filler, which a screen reader passes over rather than saying "frame").
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);
