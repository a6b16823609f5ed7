// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// The language settings a suite runs under. The suites that show figures run a second time in
// an Italian and a German session (tests/VelotipTest.cmake: LANG set, LOCPATH naming the
// locales that tools/locales.sh compiles), and can switch the locale within the process too.
#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <clocale>
#include <cstring>

// Empty when the session's locale named by VELOTIP_TEST_LOCALE is really in effect: the C
// library and Qt's default locale both write a decimal comma. Otherwise what is wrong, so that
// a missing locale cannot pass for a tested one.
inline QString SessionLocaleProblem() {
    const QByteArray wanted = qgetenv("VELOTIP_TEST_LOCALE");
    if (wanted.isEmpty())
        return {};
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (!numeric || wanted != numeric)
        return QStringLiteral("LC_NUMERIC is %1, not %2 (run tools/locales.sh, set LOCPATH)")
            .arg(QString::fromLatin1(numeric ? numeric : "unset"), QString::fromLatin1(wanted));
    if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
        return QStringLiteral("the C library's decimal point is not a comma");
    if (QLocale().decimalPoint() != QLatin1String(","))
        return QStringLiteral("Qt's default locale has no decimal comma");
    return {};
}

// Puts the C library's locale and Qt's default locale to name ("C", "it_IT.UTF-8") for a
// scope, as a session in that language has them, and puts both back afterwards.
class ScopedLocale {
public:
    explicit ScopedLocale(const QByteArray& name)
        : previousC_(std::setlocale(LC_ALL, nullptr)), previousQt_(QLocale()) {
        ok_ = std::setlocale(LC_ALL, name.constData()) != nullptr;
        const qsizetype dot = name.indexOf('.');
        QLocale::setDefault(name == "C" ? QLocale::c()
                                        : QLocale(QString::fromLatin1(name.left(dot))));
    }
    ~ScopedLocale() {
        std::setlocale(LC_ALL, previousC_.constData());
        QLocale::setDefault(previousQt_);
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    // False when the C library does not know the locale (not compiled, LOCPATH unset).
    bool ok() const { return ok_; }

private:
    QByteArray previousC_;
    QLocale previousQt_;
    bool ok_ = false;
};

// The locales every figure is checked in: C, and two with a decimal comma (German also with a
// dot between thousands).
inline const QList<QByteArray>& FigureLocales() {
    static const QList<QByteArray> locales{"C", "it_IT.UTF-8", "de_DE.UTF-8"};
    return locales;
}
