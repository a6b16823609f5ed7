// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "Shell.h"
#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>

QUrl ShellTargetUrl(const QString& target) {
    QString text = target;
    static const QRegularExpression backslashUrl(QStringLiteral("^(https?|ftp):\\\\\\\\"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (backslashUrl.match(text).hasMatch())
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The scheme must be at least two characters long, so a drive path such as "C:\dir\file" is
    // not read as a scheme and goes to fromLocalFile instead.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(text).hasMatch())
        return QUrl(text, QUrl::TolerantMode);
    return QUrl::fromLocalFile(text);
}

namespace {
class DesktopShell : public Shell {
public:
    // Only file decides what is opened; the operation, parameters, directory and show command are
    // not used.
    void ShellExecute(QWidget*, const QString&, const QString& file, const QString&, const QString&,
                      int) override {
        QUrl url = ShellTargetUrl(file);
        // An empty or invalid URL opens nothing and reports no error.
        if (url.isEmpty() || !url.isValid())
            return;
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
        // An argument list, never a shell command line.
        QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
#else
        QDesktopServices::openUrl(url);
#endif
    }
};
} // namespace

template <> std::unique_ptr<Shell> Seam<Shell>::makeDefault() {
    return std::make_unique<DesktopShell>();
}
