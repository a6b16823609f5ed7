// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// velotip-records: the one process that opens the machine-wide records store. Installed
// set-user-id and set-group-id to a system user of its own, it lets every user of the machine
// keep records while no user can open the store itself. Before anything else it becomes that
// user wholly (real, effective and saved ids) and leaves the caller's terminal session, so the
// caller can neither stop, signal nor trace it while it holds the store's lock. It trusts
// nothing of the caller: it clears the environment, takes its store and the rules for it from
// the build, and serves one request of the protocol in WriterProtocol.h, checked against its
// bounds.
//
// Run without privileges (not set-user-id), it is an ordinary helper with the caller's own
// rights, and takes before the request:
//   --store=FILE --owner=UID --group=GID   another store, who must own it (the group is
//                                          what --init gives it)
//   --own-copy                             the store is the caller's own file: readable by
//                                          others, made at the first store
//   --wait-ms=N                            waits so long for a busy store
//   --stop-at=STEP                         dies by SIGKILL at that step of a write (tests)
//   --config=FILE                          another records configuration
//   --server-wait-ms=N                     the server's connection and operation waits
//   --pause-at=STEP                        stops itself (SIGSTOP) at that step (tests)
// As root, "velotip-records --init" makes the machine-wide store what it must be, and
// "velotip-records --move-in" copies this machine's records into the configured server store;
// "velotip-records --check" tells whether the configured store works, step by step.
#include "Deployment.h"
#include "RecordsCheck.h"
#include "RecordsConfig.h"
#include "RecordsWriter.h"
#include "ServerStore.h"
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Standard input, output and error open, so that nothing this process opens takes their
// numbers and receives what is meant for them.
void KeepStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            std::_Exit(127);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Standard input up to one byte past the bound, so that a longer request is seen as such.
std::string ReadInput() {
    std::string input;
    char buffer[8192];
    while (input.size() <= kMaxRequestBytes) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        input.append(buffer, size_t(n));
    }
    return input;
}

template <class T> bool Number(const char* text, T& out) {
    const char* end = text + std::strlen(text);
    const auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end && p != text;
}

int Reply(const WriterRequest& request, const WriterReply& reply) {
    if (!WriteAll(1, EncodeReply(request, reply)))
        return 3;
    if (reply.failure == WriterFailure::BadRequest)
        return 2;
    return reply.failure == WriterFailure::None ? 0 : 1;
}

int Refuse(const std::string& why) {
    WriterReply reply;
    reply.failure = WriterFailure::BadRequest;
    reply.subject = "request";
    reply.cause = why;
    std::fprintf(stderr, "%s: request refused: %s\n", kWriterName, why.c_str());
    return Reply(WriterRequest{}, reply);
}

// The records' system user and its group, for --init as root.
bool RecordsUserIds(uid_t& uid, gid_t& gid) {
    const struct passwd* user = ::getpwnam(Deployment::RecordsUser);
    const struct group* group = ::getgrnam(Deployment::RecordsGroup);
    if (!user || !group)
        return false;
    uid = user->pw_uid;
    gid = group->gr_gid;
    return true;
}

// The installed writer's own user and group, which the set-user-id and set-group-id bits made
// its effective ids, become its only ids: the caller's uid no longer matches any of them, so
// the caller's kill and ptrace are refused. The supplementary groups go too where the system
// allows it (root's call); they grant nothing here, as the store's files grant no group
// anything.
bool BecomeRecordsUser() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0)
        return false; // installed set-user-id root by mistake: serve nobody
    if (::setgroups(1, &gid) != 0 && errno != EPERM)
        return false;
    if (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        return false;
    uid_t r, e, s;
    gid_t rg, eg, sg;
    if (::getresuid(&r, &e, &s) != 0 || ::getresgid(&rg, &eg, &sg) != 0)
        return false;
    if (r != uid || e != uid || s != uid || rg != gid || eg != gid || sg != gid)
        return false;
    ::prctl(PR_SET_DUMPABLE, 0);
    return true;
}

// Out of the caller's terminal session: no stop, hang-up or interrupt of the terminal reaches
// the writer, and its stop signals are ignored besides. A process group leader (a shell's
// job) cannot start a session, so a child does the work there while it waits.
void LeaveTerminal() {
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU})
        std::signal(sig, SIG_IGN);
    if (::setsid() >= 0)
        return;
    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
    }
    ::setsid();
}

// Copies this machine's records into the server store: each level's pairs are offered as a
// finished test's would be, so the server keeps the better of each and its holder.
int MoveIn(const StorePlace& place, ServerPlace server, const std::string& configFile) {
    RecordsConfig config;
    std::string subject, cause;
    if (!ReadRecordsConfig(configFile, config, subject, cause) || !config.server) {
        std::fprintf(stderr, "%s --move-in: %s names no PostgreSQL server\n", kWriterName,
                     configFile.c_str());
        return 1;
    }
    server.connection = config.connection;
    WriterRequest read;
    for (const char* level : kRecordLevelNames)
        read.levels.push_back(level);
    const WriterReply local = ServeRequest(place, read);
    if (local.failure != WriterFailure::None) {
        std::fprintf(stderr, "%s --move-in: %s: %s %s %s\n", kWriterName, place.file.c_str(),
                     WriterFailureName(local.failure), local.subject.c_str(), local.cause.c_str());
        return 1;
    }
    int status = 0;
    for (size_t i = 0; i < read.levels.size(); ++i) {
        const char* level = read.levels[i].c_str();
        if (!local.levels[i]) {
            std::printf("%s: no records here\n", level);
            continue;
        }
        const LevelValues& v = *local.levels[i];
        auto holder = [](const StoredValue& value) {
            std::string name = HolderReadable(value) ? value.data : std::string();
            name = name.substr(0, name.find('\0'));
            return ValidHolderBytes(name) && name.size() <= kMaxHolderBytes ? name : std::string();
        };
        WriterRequest offer;
        offer.op = WriterOp::Offer;
        offer.levels = {level};
        const auto speed = SpeedOf(v.speed);
        const auto rate = RateOf(v.rate);
        offer.offer.speed = speed && *speed >= 0;
        offer.offer.speedValue = offer.offer.speed ? *speed : 0;
        offer.offer.speedHolder = holder(v.speedHolder);
        offer.offer.rate = rate && *rate >= 0 && *rate <= kMaxRate;
        offer.offer.rateValue = offer.offer.rate ? *rate : 0;
        offer.offer.rateHolder = holder(v.rateHolder);
        if (!offer.offer.speed && !offer.offer.rate) {
            std::printf("%s: no readable record here\n", level);
            continue;
        }
        const WriterReply stored = ServeOnServer(server, offer);
        if (stored.failure != WriterFailure::None) {
            std::fprintf(stderr, "%s --move-in: %s: %s %s: %s\n", kWriterName, level,
                         stored.server.c_str(), stored.cause.c_str(), stored.detail.c_str());
            status = 1;
            continue;
        }
        std::printf("%s: speed %s, error rate %s\n", level,
                    !offer.offer.speed   ? "none here"
                    : stored.speedStored ? "moved in"
                                         : "kept the server's",
                    !offer.offer.rate   ? "none here"
                    : stored.rateStored ? "moved in"
                                        : "kept the server's");
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const bool privileged = ::getegid() != ::getgid() || ::geteuid() != ::getuid();
    const uid_t caller = ::getuid();
    // Root's --init and --move-in run as root; every other call of the installed writer runs
    // as its user from here on.
    const bool rootAdmin =
        argc == 2 && caller == 0 &&
        (std::strcmp(argv[1], "--init") == 0 || std::strcmp(argv[1], "--move-in") == 0);
    bool becameUser = true;
    if (privileged && rootAdmin)
        becameUser = ::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0;
    else if (privileged) {
        becameUser = BecomeRecordsUser();
        if (becameUser)
            LeaveTerminal();
    }
    KeepStandardStreams();
    ::clearenv();
    ::umask(077);
    // A file size limit set by the caller ends a write with "disk full", not a killed writer.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    StorePlace place;
    place.file = Deployment::RegistryFile;
    place.owner = ::geteuid();
    place.group = ::getegid();
    place.caller = caller;
    std::string stopAt;

    ServerPlace server;
    std::string configFile = Deployment::RecordsConfig;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const bool admin = !args.empty() && (args.back() == "--init" || args.back() == "--move-in" ||
                                         args.back() == "--check");
    while (!args.empty() && args[0].starts_with("--") && !(admin && args.size() == 1)) {
        if (privileged)
            return Refuse("options-refused");
        const std::string option = args[0];
        const size_t eq = option.find('=');
        const std::string name = option.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : option.substr(eq + 1);
        bool ok = !value.empty() || name == "--own-copy";
        int serverWait = 0;
        if (name == "--own-copy")
            place.own = value.empty();
        else if (name == "--store")
            place.file = value;
        else if (name == "--owner")
            ok = ok && Number(value.c_str(), place.owner);
        else if (name == "--group")
            ok = ok && Number(value.c_str(), place.group);
        else if (name == "--wait-ms")
            ok = ok && Number(value.c_str(), place.busyWaitMs) && place.busyWaitMs >= 0;
        else if (name == "--config")
            configFile = value;
        else if (name == "--server-wait-ms") {
            ok = ok && Number(value.c_str(), serverWait) && serverWait > 0;
            server.connectWaitMs = server.operationWaitMs = serverWait;
        } else if (name == "--stop-at" || name == "--pause-at")
            stopAt = name == "--stop-at" ? value : "pause:" + value;
        else
            ok = false;
        if (!ok)
            return Refuse("bad-option");
        args.erase(args.begin());
    }

    if (admin && args.size() == 1) {
        // Root alone, also through the installed set-user-id file: the package's scripts run
        // it there.
        if (privileged && (!rootAdmin || !becameUser)) {
            std::fprintf(stderr, "%s %s: for root only\n", kWriterName, args[0].c_str());
            return 2;
        }
        // The machine-wide store is the records user's; a store named here is the caller's.
        if (privileged || (::geteuid() == 0 && place.file == Deployment::RegistryFile)) {
            if (!RecordsUserIds(place.owner, place.group)) {
                std::fprintf(stderr, "%s: no user and group %s\n", kWriterName,
                             Deployment::RecordsUser);
                return 1;
            }
        }
        if (args[0] == "--move-in")
            return MoveIn(place, server, configFile);
        if (args[0] == "--check")
            return CheckRecords(place, server, configFile, stdout);
        std::string done;
        const std::string problem = PrepareStore(place, done);
        for (size_t start = 0; start < done.size();) {
            const size_t end = done.find('\n', start);
            std::printf("%s --init: %s\n", kWriterName, done.substr(start, end - start).c_str());
            start = end + 1;
        }
        if (!problem.empty()) {
            std::fprintf(stderr, "%s --init: %s\n", kWriterName, problem.c_str());
            return 1;
        }
        return 0;
    }

    // Only an offer has input; no other request waits on standard input.
    const bool offer = args.size() >= 2 && args[1] == "offer";
    const std::string input = offer ? ReadInput() : std::string();
    std::string why;
    const auto request = ParseRequest(args, input, why);
    if (!request)
        return Refuse(why);
    StepHook step;
    if (!stopAt.empty())
        step = [stopAt](const char* reached) {
            if (stopAt == reached)
                std::raise(SIGKILL);
            if (stopAt == std::string("pause:") + reached)
                std::raise(SIGSTOP); // until the test continues it
        };
    WriterReply failed;
    if (!becameUser) {
        failed.failure = WriterFailure::Denied;
        return Reply(*request, failed);
    }
    RecordsConfig config;
    if (!ReadRecordsConfig(configFile, config, failed.subject, failed.cause)) {
        failed.failure = WriterFailure::Config;
        return Reply(*request, failed);
    }
    if (config.server) {
        server.connection = config.connection;
        return Reply(*request, ServeOnServer(server, *request, step));
    }
    return Reply(*request, ServeRequest(place, *request, step));
}
