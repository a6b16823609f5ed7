// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QFile>
#include <QStringList>
#include <initializer_list>

// Which of the given library names (e.g. "/libcurl.so") this process has mapped, read from
// /proc/self/maps: a suite that does not link them sees what the program brought in.
inline QStringList MappedAmong(std::initializer_list<const char*> names) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    const QByteArray all = maps.readAll();
    QStringList found;
    for (const char* name : names)
        if (all.contains(name))
            found << QLatin1String(name);
    return found;
}
