// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "ProgramInfo.h"
#include "Deployment.h"
#include "Look.h"
#include "Version.h"
#include <QGuiApplication>
#include <QPixmap>

void SetProgramInfo() {
    QCoreApplication::setApplicationName(QString::fromUtf8(Version::Id));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(Version::Number));
    QCoreApplication::setOrganizationName(QString::fromUtf8(Deployment::CompanyName));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(Deployment::MakerHost));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(Version::Id));
}

QIcon ProgramWindowIcon() {
    QIcon icon;
    // Kept in the decoder's pixel format, the one the X11 window icon is sent in, so that no
    // window makes converted copies.
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(
            ReadPng(QStringLiteral(":/icons/hicolor/%1x%1/velotip.png").arg(size)),
            Qt::NoFormatConversion));
    return icon;
}
