// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// Loads a sentence file in a child process with a deadline and a memory limit, so that a loader
// that blocks on a FIFO or reads an endless device fails the test instead of hanging it or
// exhausting the machine. Use it before the same load runs in the test's own process.
#include "SentenceFile.h"
#include <QDeadlineTimer>
#include <QString>
#include <csignal>
#include <exception>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct BoundedLoadResult {
    bool finished = false; // false: it blocked, ran out of time or died
    QString outcome;       // "lines N" or "error <message>"
};

inline BoundedLoadResult LoadSentenceFileBounded(const QString& path, int seconds = 5) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
        ::setrlimit(RLIMIT_AS, &memory);
        ::alarm(unsigned(seconds));
        QByteArray out;
        try {
            out = "lines " + QByteArray::number(LoadSentenceFile(path).lines.size());
        } catch (const std::exception& e) {
            out = QByteArray("error ") + e.what();
        }
        [[maybe_unused]] const ssize_t written = ::write(fds[1], out.constData(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    BoundedLoadResult result;
    QByteArray got;
    QDeadlineTimer deadline(std::chrono::seconds(seconds + 5));
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            result.finished = true;
            break;
        }
        got.append(buffer, n);
    }
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.finished = result.finished && WIFEXITED(status) && !got.isEmpty();
    result.outcome = QString::fromUtf8(got);
    return result;
}
