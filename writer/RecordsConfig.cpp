// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#include "RecordsConfig.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxConfigBytes = 65536;

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool Refuse(std::string& subject, std::string& cause, const char* s, const char* c) {
    subject = s;
    cause = c;
    return false;
}

} // namespace

bool ParseRecordsConfig(const std::string& text, RecordsConfig& out, std::string& subject,
                        std::string& cause) {
    // The result is built in a local copy, so `out` is left untouched whenever any line is
    // refused.
    RecordsConfig config;
    bool storeSeen = false, connectionSeen = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        // A last line without a newline sets start to size() + 1, which ends the loop.
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first "=" splits, so "connection = host=db dbname=v" keeps "host=db dbname=v"
        // as the value.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return Refuse(subject, cause, "line", "bad");
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        // Control characters in a value refuse the whole file; an empty value, as in "connection
        // =", passes this check.
        for (unsigned char c : value)
            if (c < 0x20 || c == 0x7f)
                return Refuse(subject, cause, "line", "bad");
        if (key == "store") {
            if (storeSeen)
                return Refuse(subject, cause, "store", "repeated");
            storeSeen = true;
            if (value == "postgresql")
                config.server = true;
            else if (value != "local")
                return Refuse(subject, cause, "store", "unknown");
        } else if (key == "connection") {
            if (connectionSeen)
                return Refuse(subject, cause, "connection", "repeated");
            connectionSeen = true;
            config.connection = value;
        } else {
            return Refuse(subject, cause, "key", "unknown");
        }
    }
    // Checked after every line is read, so the two keys may come in either order; a connection
    // beside "store = local" is accepted.
    if (config.server && config.connection.empty())
        return Refuse(subject, cause, "connection", "missing");
    out = config;
    return true;
}

bool ReadRecordsConfig(const std::string& file, RecordsConfig& out, std::string& subject,
                       std::string& cause) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG test below then
    // refuses anything but a plain file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            out = RecordsConfig{};
            return true;
        }
        return Refuse(subject, cause, "file", "unreadable");
    }
    struct stat st {};
    std::string text;
    // The size limit is tested both here and after each read, since the file may grow between the
    // fstat and the reads.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxConfigBytes;
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        // Zero bytes is end of file and ends the loop with ok unchanged; an error has already
        // cleared ok.
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
        ok = text.size() <= kMaxConfigBytes;
    }
    ::close(fd);
    if (!ok)
        return Refuse(subject, cause, "file", "unreadable");
    return ParseRecordsConfig(text, out, subject, cause);
}
