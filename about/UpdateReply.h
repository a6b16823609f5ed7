// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include <QString>
#include <cstdint>

// The texts of an update reply "major.minor|address". A missing separator leaves the texts
// that depend on it empty: without "." all three are empty, without "|" after the "." the
// minor text and the address are. The address is everything after that "|", unchanged.
struct UpdateReply {
    QString majorText, minorText, address;
};

UpdateReply SplitUpdateReply(const QString& reply);

struct UpdateVerdict {
    bool newer = false;
    int32_t major = 0;
    int32_t minor = 0;
    QString address;
};

// Converts major, then minor (EConvertError naming the text that failed) and compares them,
// as signed 32-bit numbers, with the running version.
UpdateVerdict EvaluateUpdateReply(const QString& reply, int32_t runningMajor, int32_t runningMinor);

// The download address as it goes to the opener: blanks and line ends after it (a reply file
// saved with a final line end) are no part of it.
QString DownloadAddressToOpen(const QString& address);

// The address came from an unauthenticated reply: only web addresses may go to the shell,
// never a local file or program. True for "http://" or "https://" (any letter case, "\"
// read as "/") followed by a host.
bool IsOpenableDownloadAddress(const QString& address);
