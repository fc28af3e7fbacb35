// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-rigctl: listens for the panel's commands on the session bus, as a receiver does, and
// drives rigs through rigctld-protocol servers over TCP (rigctld, or an SDR program's remote
// control that speaks the same lines). rig/options.h has the command line, rig/rigctld_session.h the
// rules of each server's connection; this file holds the Linux part: the bus, the sockets, a
// thread for each name lookup, and one poll loop over them all.
#include <dbus/dbus.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "linux/bus/panel_bus.h"
#include "linux/bus/receiver_bus.h"
#include "rig/follow.h"
#include "rig/options.h"
#include "rig/rigctld_session.h"

namespace {

using vorlane::rigctl::Clock;
using vorlane::rigctl::Endpoint;
using vorlane::rigctl::ServerLink;

// One name lookup on a thread of its own, which wakes the loop through `wake` once done. The
// loop may drop a lookup before it ends (the server is tried afresh); the thread and the loop
// share the lookup, and the last of them to let go frees it.
struct Lookup {
    Lookup() : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Lookup() {
        if (found != nullptr) freeaddrinfo(found);
        if (wake >= 0) close(wake);
    }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    const int wake;
    std::mutex mutex;
    bool done = false;
    int error = 0;
    addrinfo* found = nullptr;
};

class PosixSocket final : public vorlane::rigctl::Socket {
  public:
    ~PosixSocket() override { Close(); }

    Progress Resolve(const Endpoint& server, std::string& why) override {
        addresses_.clear();
        lookup_ = std::make_shared<Lookup>();
        if (lookup_->wake < 0) {
            why = std::strerror(errno);
            lookup_.reset();
            return Progress::kFailed;
        }
        std::thread([lookup = lookup_, host = server.host, port = server.port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
            const std::lock_guard lock(lookup->mutex);
            lookup->error = error;
            lookup->found = error == 0 ? found : nullptr;
            lookup->done = true;
            const std::uint64_t one = 1;
            if (write(lookup->wake, &one, sizeof one) < 0) return;  // only a full counter fails
        }).detach();
        return Progress::kPending;
    }

    std::size_t Addresses() const override { return addresses_.size(); }

    std::string Address(std::size_t index) const override {
        char host[NI_MAXHOST] = {};
        const auto& [address, length] = addresses_[index];
        getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, nullptr,
                    0, NI_NUMERICHOST);
        return host;
    }

    Progress Open(std::size_t index, std::string& why) override {
        Close();
        const auto& [address, length] = addresses_[index];
        fd_ = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int result = -1;
        if (fd_ >= 0) {
            // One short line at a time, each waiting for its answer: never hold one back.
            const int on = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            result = connect(fd_, reinterpret_cast<const sockaddr*>(&address), length);
        }
        const int error = errno;
        if (result == 0) return Progress::kDone;
        if (fd_ >= 0 && error == EINPROGRESS) return Progress::kPending;
        why = std::strerror(error);
        Close();
        return Progress::kFailed;
    }

    bool Send(std::string_view bytes, std::string& why) override {
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(bytes.size())) return true;
        why = sent < 0 ? std::strerror(errno) : "a line went out only in part";
        return false;
    }

    void Close() override {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    // What to wait for: the lookup's end, the connection made, or the server's bytes.
    pollfd Poll(const ServerLink& link) const {
        if (link.Resolving() && lookup_) return {lookup_->wake, POLLIN, 0};
        return {fd_, static_cast<short>(link.Connecting() ? POLLOUT : POLLIN), 0};
    }

    // Tells the link what poll saw.
    void Handle(ServerLink& link, short revents, Clock::time_point now) {
        if (revents == 0) return;
        if (link.Resolving() && lookup_) return TakeLookup(link, now);
        if (fd_ < 0) return;
        if (link.Connecting()) {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) return link.Failed(std::strerror(error), now);
            return link.Opened();
        }
        char buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got == 0) return link.Closed(now);
        if (got < 0) {
            if (errno != EAGAIN && errno != EINTR) link.Failed(std::strerror(errno), now);
            return;
        }
        link.Received({buffer, static_cast<std::size_t>(got)}, now);
    }

  private:
    void TakeLookup(ServerLink& link, Clock::time_point now) {
        std::string why;
        {
            const std::lock_guard lock(lookup_->mutex);
            if (!lookup_->done) return;
            for (const addrinfo* at = lookup_->found; at != nullptr; at = at->ai_next) {
                sockaddr_storage address{};
                std::memcpy(&address, at->ai_addr, at->ai_addrlen);
                addresses_.emplace_back(address, at->ai_addrlen);
            }
            if (lookup_->error != 0) why = gai_strerror(lookup_->error);
        }
        lookup_.reset();
        link.Resolved(why, now);
    }

    int fd_ = -1;
    std::shared_ptr<Lookup> lookup_;
    std::vector<std::pair<sockaddr_storage, socklen_t>> addresses_;
};

struct Server {
    Server(const Endpoint& endpoint, const vorlane::rigctl::Log& log, bool named)
        : link(endpoint, socket, log, named) {}
    PosixSocket socket;
    ServerLink link;
};

// The panel on the bus, while it holds its name.
class BusPanel final : public vorlane::rigctl::PanelFollower {
  public:
    explicit BusPanel(DBusConnection* bus) : bus_(bus) {}
    bool Present() const override { return present; }
    void Follow(std::int32_t centre_hz) override { vorlane::SendFollow(bus_, centre_hz); }
    bool present = false;

  private:
    DBusConnection* bus_;
};

int BusLost() {
    std::fputs("vorlane-rigctl: the session bus went away; no more commands can arrive\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    vorlane::rigctl::Options options;
    if (const auto status = vorlane::rigctl::ReadCommandLine(argc, argv, options)) return *status;
    vorlane::rigctl::Log log;
    log.verbosity = options.verbosity;

    std::string why;
    DBusConnection* bus = vorlane::ListenForCommands(why);
    int bus_fd = -1;
    if (bus == nullptr || !dbus_connection_get_unix_fd(bus, &bus_fd)) {
        std::fprintf(stderr, "vorlane-rigctl: cannot listen on the session bus: %s\n", why.c_str());
        return 1;
    }
    // A lost bus is reported here, not ended in silence inside libdbus.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);

    BusPanel panel(bus);
    if (options.follow.follow) {
        const auto present = vorlane::WatchForPanel(bus, why);
        if (!present) {
            std::fprintf(stderr,
                         "vorlane-rigctl: cannot watch for the panel on the session bus: %s\n",
                         why.c_str());
            return 1;
        }
        panel.present = *present;
    }

    std::string names;
    std::vector<std::unique_ptr<Server>> servers;
    std::vector<ServerLink*> links;
    for (const Endpoint& endpoint : options.servers) {
        servers.push_back(std::make_unique<Server>(endpoint, log, options.servers.size() > 1));
        links.push_back(&servers.back()->link);
        names += (names.empty() ? "" : ", ") + endpoint.Name();
    }
    const vorlane::rigctl::Follow follow(options.follow, links, options.offsets_hz, panel, log);
    log.Info("listening on the session bus: " + vorlane::CommandSignalName() +
             (servers.size() > 1 ? ", rig servers " : ", rig server ") + names);

    std::vector<pollfd> fds(servers.size() + 1);
    while (true) {
        // Messages libdbus has already read come first; the bus's socket may have nothing more.
        vorlane::TakeCommands(
            bus,
            [&servers](std::int32_t code, std::int32_t value) {
                const auto now = Clock::now();
                for (auto& server : servers) server->link.Post(code, value, now);
                return true;
            },
            [&panel](DBusMessage* message) {
                if (const auto present = vorlane::PanelPresence(message)) panel.present = *present;
            });
        if (!dbus_connection_get_is_connected(bus)) return BusLost();

        const auto now = Clock::now();
        auto wake = Clock::time_point::max();
        // A Follow for the panel that the socket did not take at once goes out when it can.
        fds[0] = {
            bus_fd,
            static_cast<short>(POLLIN | (dbus_connection_has_messages_to_send(bus) ? POLLOUT : 0)),
            0};
        for (std::size_t i = 0; i < servers.size(); ++i) {
            wake = std::min(wake, servers[i]->link.Run(now));
            fds[i + 1] = servers[i]->socket.Poll(servers[i]->link);
        }
        // To the microsecond: a click's lines wait only a fraction of a millisecond. Every wait
        // the links ask for is a few seconds at most.
        const bool wait_for_ever = wake == Clock::time_point::max();
        const auto wait = std::chrono::ceil<std::chrono::microseconds>(
                              std::clamp<Clock::duration>(wake - now, {}, std::chrono::minutes(1)))
                              .count();
        timespec timeout{static_cast<time_t>(wait / 1000000),
                         static_cast<long>(wait % 1000000) * 1000};
        if (ppoll(fds.data(), fds.size(), wait_for_ever ? nullptr : &timeout, nullptr) < 0 &&
            errno != EINTR) {
            std::fprintf(stderr, "vorlane-rigctl: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (!dbus_connection_read_write(bus, 0)) return BusLost();
        for (std::size_t i = 0; i < servers.size(); ++i)
            servers[i]->socket.Handle(servers[i]->link, fds[i + 1].revents, Clock::now());
    }
}
