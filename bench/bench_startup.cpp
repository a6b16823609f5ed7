// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
// Start-up of Velotip against a minimal Qt Widgets program: each is started in turn on the
// X server of $DISPLAY, and timed from launch to the first map of its first top-level window
// (Velotip's Main window); its peak RSS (VmHWM) is read once the window has been up a while.
// Run: xvfb-run -a build/bin/bench_startup [runs]   (both programs are looked for beside it)
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// Compares the start-up of two executables found beside this one, velotip and a minimal Qt window.
// Each is spawned with stderr discarded, while root-window substructure events are watched. The
// first MapNotify of a non-override-redirect window whose _NET_WM_PID is the child's pid marks its
// window as shown. After 500 ms more, VmHWM is read from /proc and the child is terminated. One
// discarded warm-up per program precedes alternating timed runs, summarised as median, minimum,
// and velotip-to-minimal ratio and difference. posix_spawn passes environ, so the children inherit
// the variables main sets.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    // Seconds from just before spawning to the map event.
    double seconds;
    // VmHWM converted from kB to MB by dividing by 1024; -1 when the line is missing.
    double peakMb;
};

struct Program {
    std::string name;
    std::string path;
    std::vector<Sample> samples;
};

std::string exeDir() {
    char buffer[4096];
    // readlink does not NUL-terminate, so the string is built from the returned length. For
    // "/x/build/bin/bench_startup" the result is "/x/build/bin".
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, size_t(n));
    return path.substr(0, path.rfind('/'));
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    // Gives XCB_ATOM_NONE when the server returns no reply.
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// The process that says it owns the window (Qt sets _NET_WM_PID on its top-level windows).
long windowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmPid) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    long pid = -1;
    // Only a single 32-bit value is accepted; anything else leaves -1, which never equals a
    // spawned pid.
    if (r && xcb_get_property_value_length(r) == 4)
        pid = long(*static_cast<uint32_t*>(xcb_get_property_value(r)));
    free(r);
    return pid;
}

double peakRssMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0; // kB
    return -1;
}

std::optional<Sample> runOnce(xcb_connection_t* c, xcb_atom_t netWmPid, const Program& program) {
    // Drops events left from the previous run so a stale map is not credited to this launch.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(c))
        free(stale);
    char* argv[] = {const_cast<char*>(program.path.c_str()), nullptr};
    pid_t pid = 0;
    const auto launched = Clock::now();
    // The programs' own chatter would only hide the table.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Redirects fd 2 only; stdout is left as it is.
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, program.path.c_str(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.path.c_str());
        return std::nullopt;
    }
    std::optional<double> mapped;
    const auto deadline = launched + std::chrono::seconds(20);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!mapped && Clock::now() < deadline) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c))
                break;
            // Blocks up to 100 ms for the X socket, so the 20 s wait does not spin.
            poll(&fd, 1, 100);
            continue;
        }
        // Masking bit 7 also accepts map events delivered by SendEvent.
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            // The clock is read before the property round trip, so that lookup does not count
            // towards start-up.
            const auto at = Clock::now();
            auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
            // Skips menus and tooltips, and any window of another process.
            if (!map->override_redirect && windowPid(c, map->window, netWmPid) == pid)
                mapped = std::chrono::duration<double>(at - launched).count();
        }
        free(e);
    }
    std::optional<Sample> sample;
    if (mapped) {
        // Whatever the program does right after its first paint counts towards its peak.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sample = Sample{*mapped, peakRssMb(pid)};
    } else {
        std::fprintf(stderr, "%s: no window mapped\n", program.name.c_str());
    }
    // The child is stopped and reaped whether or not its window appeared, so no process outlives
    // the run.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return sample;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // For an even count it averages the middle pair: {1, 2, 3, 4} gives 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

std::vector<double> pick(const Program& p, double Sample::*field) {
    std::vector<double> out;
    for (const Sample& s : p.samples)
        out.push_back(s.*field);
    return out;
}

} // namespace

int main(int argc, char* argv[]) {
    // At least 7 runs, 9 by default.
    const int runs = argc > 1 ? std::max(7, std::atoi(argv[1])) : 9;
    const std::string dir = exeDir();
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_startup needs an X server in $DISPLAY (try xvfb-run -a)\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure-notify on the root reports maps of its direct children, the top-level windows.
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t netWmPid = atom(c, "_NET_WM_PID");
    // Sends the event mask and the atom request before any program is started.
    xcb_flush(c);

    // The records store of a scratch folder, never the machine's.
    char scratch[] = "/tmp/bench_startup.XXXXXX";
    if (!mkdtemp(scratch))
        return 2;
    const std::string registry = std::string(scratch) + "/registry.sqlite3";
    // Overwriting ensures velotip writes its store into the scratch folder.
    setenv("VELOTIP_REGISTRY", registry.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    Program programs[] = {{"minimal Qt window", dir + "/bench_minimal_window", {}},
                          {"velotip", dir + "/velotip", {}}};
    // Warm-up samples are discarded; a failed warm-up still aborts.
    for (Program& p : programs) // warm-up: caches filled, store created
        if (!runOnce(c, netWmPid, p))
            return 1;
    for (int i = 0; i < runs; ++i)
        for (Program& p : programs) {
            std::optional<Sample> s = runOnce(c, netWmPid, p);
            if (!s)
                return 1;
            p.samples.push_back(*s);
        }
    // rmdir succeeds only if nothing else was left in the folder.
    unlink(registry.c_str());
    rmdir(scratch);

    std::printf("start-up on X display %s, %d runs each, alternating, after a warm-up\n",
                getenv("DISPLAY") ? getenv("DISPLAY") : "?", runs);
    std::printf("%-18s %16s %14s %16s %14s\n", "program", "launch->map med", "min", "peak RSS med",
                "min");
    for (const Program& p : programs) {
        const auto t = pick(p, &Sample::seconds);
        const auto m = pick(p, &Sample::peakMb);
        std::printf("%-18s %14.3f s %12.3f s %13.1f MB %11.1f MB\n", p.name.c_str(), median(t),
                    minimum(t), median(m), minimum(m));
    }
    // Index 0 is the minimal window and 1 velotip, so ratios above 1 mean velotip is slower or
    // larger.
    const auto t0 = pick(programs[0], &Sample::seconds), t1 = pick(programs[1], &Sample::seconds);
    const auto m0 = pick(programs[0], &Sample::peakMb), m1 = pick(programs[1], &Sample::peakMb);
    std::printf("velotip vs minimal: launch->map median %.2fx (%+.1f ms), min %.2fx (%+.1f ms)\n",
                median(t1) / median(t0), (median(t1) - median(t0)) * 1000,
                minimum(t1) / minimum(t0), (minimum(t1) - minimum(t0)) * 1000);
    std::printf("velotip vs minimal: peak RSS median %.2fx (%+.1f MB), min %.2fx (%+.1f MB)\n",
                median(m1) / median(m0), median(m1) - median(m0), minimum(m1) / minimum(m0),
                minimum(m1) - minimum(m0));
    xcb_disconnect(c);
    return 0;
}
