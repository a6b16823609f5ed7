// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
#include "LoopbackListener.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

// A TCP proxy on 127.0.0.1, at a port the system picks, in front of a server on 127.0.0.1, that
// fails as a network does. It runs on a thread of its own, so it keeps working while the test's
// thread waits on a client. The current mode governs every connection, old and new, from the
// moment it is set:
//   Forward     relays both ways;
//   Stall       relays nothing and reads nothing; connections stay open, silent;
//   Drop        closes every connection, and each new one as soon as it is accepted;
//   StallAfter  relays until the server has sent `bytes` bytes on a connection (counted from its
//               start), then holds that connection as Stall does: a hang mid-conversation.
// Switching back to Forward resumes the held connections where they stopped.
class TcpFaultProxy {
public:
    enum class Mode { Forward, Stall, Drop, StallAfter };

    explicit TcpFaultProxy(std::uint16_t serverPort) : serverPort_(serverPort) {
        sockaddr_in address{};
        listener_ = ListenOnLoopback(64, address);
        if (listener_ < 0 || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            if (listener_ >= 0)
                close(listener_);
            listener_ = -1;
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }

    ~TcpFaultProxy() {
        if (!thread_.joinable())
            return;
        stopping_ = true;
        Wake();
        thread_.join();
        for (Link& link : links_)
            CloseLink(link);
        close(listener_);
        close(wake_[0]);
        close(wake_[1]);
    }

    TcpFaultProxy(const TcpFaultProxy&) = delete;
    TcpFaultProxy& operator=(const TcpFaultProxy&) = delete;

    bool listening() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }

    // bytes counts only for StallAfter. Returns once the proxy's thread works in the new mode,
    // so nothing the old mode allowed happens after it.
    void setMode(Mode mode, std::size_t bytes = 0) {
        std::unique_lock lock(mutex_);
        mode_ = mode;
        stallAfter_ = bytes;
        const unsigned wanted = ++generation_;
        Wake();
        applied_.wait(lock, [&] { return seen_ >= wanted || !running_; });
    }

    // Connections accepted so far, whatever became of them.
    int accepted() const { return accepted_; }
    // Bytes delivered from the server to clients, and from clients to the server, so far.
    std::size_t serverBytes() const { return serverBytes_; }
    std::size_t clientBytes() const { return clientBytes_; }

private:
    // Where a held connection's server side was, once the server closed it.
    static constexpr int kServerGone = -2;

    // One client's connection and the proxy's own to the server (made when first relaying),
    // with what was read from one side and not yet written to the other.
    struct Link {
        int client = -1;
        int server = -1;
        std::vector<char> toServer, toClient;
        std::size_t fromServer = 0;
        bool done = false;
    };

    void Wake() {
        const char byte = 0;
        [[maybe_unused]] const auto ignored = write(wake_[1], &byte, 1);
    }

    static void CloseLink(Link& link) {
        if (link.client >= 0)
            close(link.client);
        if (link.server >= 0)
            close(link.server);
        link.client = link.server = -1;
        link.done = true;
    }

    bool ConnectServer(Link& link) const {
        link.server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(serverPort_);
        // A refusal on loopback comes at once, so a blocking connect cannot hold the thread.
        if (link.server < 0 ||
            connect(link.server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        fcntl(link.server, F_SETFL, O_NONBLOCK);
        return true;
    }

    // Sends what is pending; false when the peer is gone.
    static bool Flush(int to, std::vector<char>& pending, std::atomic<std::size_t>& counter) {
        const ssize_t sent = send(to, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (sent < 0)
            return errno == EAGAIN || errno == EINTR;
        pending.erase(pending.begin(), pending.begin() + sent);
        counter += static_cast<std::size_t>(sent);
        return true;
    }

    // Reads at most limit bytes into an empty pending buffer; false at the end of the stream.
    static bool Fill(int from, std::vector<char>& pending, std::size_t limit) {
        char buffer[16384];
        const ssize_t got = recv(from, buffer, std::min(sizeof buffer, limit), 0);
        if (got < 0)
            return errno == EAGAIN || errno == EINTR;
        pending.assign(buffer, buffer + got);
        return got > 0;
    }

    void Run() {
        std::vector<pollfd> fds;
        const short gone = POLLRDHUP | POLLHUP | POLLERR;
        while (!stopping_) {
            Mode mode;
            std::size_t stallAfter;
            {
                std::lock_guard lock(mutex_);
                mode = mode_;
                stallAfter = stallAfter_;
                seen_ = generation_;
            }
            applied_.notify_all();
            links_.remove_if([](const Link& link) { return link.done; });

            fds.assign({{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}});
            for (Link& link : links_) {
                if (mode == Mode::Drop) {
                    CloseLink(link);
                    continue;
                }
                const std::size_t budget = Budget(link, mode, stallAfter);
                const bool held = budget == 0;
                if (!held && link.server == kServerGone) {
                    CloseLink(link);
                    continue;
                }
                if (!held && link.server < 0 && !ConnectServer(link)) {
                    CloseLink(link);
                    continue;
                }
                // Held connections still notice a side going away, and still deliver the bytes
                // that StallAfter let through.
                short client = POLLRDHUP, server = POLLRDHUP;
                if (!link.toClient.empty() && mode != Mode::Stall)
                    client |= POLLOUT;
                if (!held) {
                    client |= link.toServer.empty() ? POLLIN : 0;
                    server |= (link.toClient.empty() ? POLLIN : 0) |
                              (link.toServer.empty() ? 0 : POLLOUT);
                }
                fds.push_back({link.client, client, 0});
                fds.push_back({link.server, server, 0});
            }
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
                std::lock_guard lock(mutex_);
                running_ = false;
                applied_.notify_all();
                return;
            }

            if (fds[0].revents & POLLIN) {
                char drain[64];
                while (read(wake_[0], drain, sizeof drain) > 0) {
                }
            }
            if (fds[1].revents & POLLIN)
                Accept(mode);

            std::size_t at = 2;
            for (Link& link : links_) {
                if (link.done || at >= fds.size() || fds[at].fd != link.client)
                    continue;
                const pollfd& client = fds[at++];
                const pollfd& server = fds[at++];
                const std::size_t budget = Budget(link, mode, stallAfter);
                bool open = true;
                if (client.revents & POLLOUT)
                    open = Flush(link.client, link.toClient, serverBytes_);
                if (budget == 0) {
                    // Held, the client learns nothing of the server's end until it resumes.
                    if (!open || (client.revents & gone)) {
                        CloseLink(link);
                    } else if (server.revents & gone) {
                        close(link.server);
                        link.server = kServerGone;
                    }
                    continue;
                }
                if (open && (server.revents & POLLOUT))
                    open = Flush(link.server, link.toServer, clientBytes_);
                if (open && (client.revents & (POLLIN | gone)) && link.toServer.empty())
                    open = Fill(link.client, link.toServer, SIZE_MAX);
                if (open && (server.revents & (POLLIN | gone)) && link.toClient.empty()) {
                    open = Fill(link.server, link.toClient, budget);
                    link.fromServer += link.toClient.size();
                }
                if (!open)
                    CloseLink(link);
            }
        }
    }

    // How many more bytes the server may send on this connection; SIZE_MAX when unbounded.
    static std::size_t Budget(const Link& link, Mode mode, std::size_t stallAfter) {
        if (mode == Mode::Forward)
            return SIZE_MAX;
        if (mode != Mode::StallAfter)
            return 0;
        return stallAfter > link.fromServer ? stallAfter - link.fromServer : 0;
    }

    void Accept(Mode mode) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        ++accepted_;
        if (mode == Mode::Drop) {
            close(client);
            return;
        }
        links_.emplace_back().client = client;
    }

    const std::uint16_t serverPort_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::condition_variable applied_;
    Mode mode_ = Mode::Forward;
    std::size_t stallAfter_ = 0;
    unsigned generation_ = 0, seen_ = 0;
    bool running_ = true;
    std::list<Link> links_; // the proxy's thread's own until it is joined
    std::atomic<int> accepted_ = 0;
    std::atomic<std::size_t> serverBytes_ = 0, clientBytes_ = 0;
};
