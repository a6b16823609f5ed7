// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "UpdateReply.h"
#include "StrToInt.h"

UpdateReply SplitUpdateReply(const QString& reply) {
    UpdateReply parts;
    qsizetype dot = reply.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return parts;
    parts.majorText = reply.left(dot);
    qsizetype bar = reply.indexOf(QLatin1Char('|'), dot + 1);
    if (bar < 0)
        return parts;
    // The length bar - dot - 1 spans just the text between the separators: for "3.12|u", dot 1 and
    // bar 4 give mid(2, 2) = "12".
    parts.minorText = reply.mid(dot + 1, bar - dot - 1);
    parts.address = reply.mid(bar + 1);
    return parts;
}

UpdateVerdict EvaluateUpdateReply(const QString& reply, int32_t runningMajor,
                                  int32_t runningMinor) {
    UpdateReply parts = SplitUpdateReply(reply);
    UpdateVerdict verdict;
    verdict.major = StrToInt(parts.majorText);
    verdict.minor = StrToInt(parts.minorText);
    verdict.address = parts.address;
    // The minor counts only when the majors are equal: running 2.9 is behind both 3.0 and 2.10,
    // since the texts are compared as numbers.
    verdict.newer = runningMajor < verdict.major ||
                    (runningMajor == verdict.major && runningMinor < verdict.minor);
    return verdict;
}

QString DownloadAddressToOpen(const QString& address) {
    qsizetype end = address.size();
    // Only trailing blanks go, so a leading blank stays and fails the scheme test below.
    while (end > 0 && address[end - 1].isSpace())
        --end;
    return address.left(end);
}

bool IsOpenableDownloadAddress(const QString& address) {
    QString text = address;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive)) {
            QString rest = text.mid(scheme.size());
            return !rest.isEmpty() && rest[0] != QLatin1Char('/') && !rest[0].isSpace();
        }
    }
    return false;
}
