// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "Seam.h"
#include <QList>
#include <QString>
#include <QUrl>

class QWidget;

constexpr int SW_SHOW = 5;

// Asks the desktop to open a document, a web address or a mail link.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void ShellExecute(QWidget* owner, const QString& operation, const QString& file,
                              const QString& parameters, const QString& directory, int showCmd) = 0;
};

template <> std::unique_ptr<Shell> Seam<Shell>::makeDefault();

// What the desktop is given for a target: "http:\\host\path" read as "http://host/path", a
// URL as itself (blanks and quotes encoded), anything else as a local file.
QUrl ShellTargetUrl(const QString& target);
