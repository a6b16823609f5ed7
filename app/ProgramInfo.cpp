#include "ProgramInfo.h"
#include "Deployment.h"
#include "Version.h"
#include <QGuiApplication>

void SetProgramInfo() {
    QCoreApplication::setApplicationName(QString::fromUtf8(Version::Id));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(Version::Number));
    QCoreApplication::setOrganizationName(QString::fromUtf8(Deployment::CompanyName));
    QCoreApplication::setOrganizationDomain(QString::fromUtf8(Deployment::MakerHost));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(Version::Id));
}
