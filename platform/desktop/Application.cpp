// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Application.h"
#include <QCoreApplication>
#include <QDir>

namespace {
class QtMessageLoop : public MessageLoop {
public:
    void ProcessMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    // exit() stops every event loop of the thread, modal ones included, and any loop
    // started later returns at once, so the program ends wherever it was.
    void Terminate() override { QCoreApplication::exit(0); }
};
} // namespace

template <> std::unique_ptr<MessageLoop> Seam<MessageLoop>::makeDefault() {
    return std::make_unique<QtMessageLoop>();
}

QString TApplication::ExeDir() const {
    QString dir = exeDir_.isEmpty() ? QCoreApplication::applicationDirPath() : exeDir_;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return QDir::toNativeSeparators(dir);
}

TApplication& Application() {
    static TApplication app;
    return app;
}
