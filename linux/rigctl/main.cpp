// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-rigctl: listens for the panel's commands on the session bus, as a receiver does, and
// drives rigs through rigctld-protocol servers over TCP (rigctld, or an SDR program's remote
// control that speaks the same lines). rig/options.h has the command line, rig/connection.h each
// server's connection and rig/rigctld_session.h what is said over it; this file holds the Linux
// part: the bus, the sockets, the wake of each name lookup, and one poll loop over them all.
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
#include <string>
#include <utility>
#include <vector>

#include "linux/bus/panel_bus.h"
#include "linux/bus/receiver_bus.h"
#include "rig/connection.h"
#include "rig/follow.h"
#include "rig/name_lookup.h"
#include "rig/options.h"
#include "rig/rigctld_session.h"

namespace {

using vorlane::rigctl::Clock;
using vorlane::rigctl::Connection;
using vorlane::rigctl::Endpoint;
using vorlane::rigctl::RigctldSession;

// The loop's wake for one name lookup: readable once the lookup is over. The lookup's thread
// holds it too, so that it lives until the thread has written to it.
struct LookupWake {
    LookupWake() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~LookupWake() {
        if (fd >= 0) close(fd);
    }
    LookupWake(const LookupWake&) = delete;
    LookupWake& operator=(const LookupWake&) = delete;
    void Set() const {
        const std::uint64_t one = 1;
        if (write(fd, &one, sizeof one) < 0) return;  // only a full counter fails
    }
    const int fd;
};

using SocketAddress = std::pair<sockaddr_storage, socklen_t>;
using Lookup = vorlane::rigctl::NameLookup<SocketAddress>;

Lookup::Found LookUp(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    Lookup::Found result;
    if (const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
        result.why = gai_strerror(error);
        return result;
    }
    result.addresses = vorlane::rigctl::Copied<SocketAddress>(found);
    freeaddrinfo(found);
    return result;
}

class PosixSocket final : public vorlane::rigctl::Socket {
  public:
    ~PosixSocket() override { Close(); }

    Progress Resolve(const Endpoint& server, std::string& why) override {
        addresses_.clear();
        wake_ = std::make_shared<LookupWake>();
        if (wake_->fd < 0) {
            why = std::strerror(errno);
            wake_.reset();
            return Progress::Failed;
        }
        lookup_ =
            Lookup::Start([host = server.host, port = server.port] { return LookUp(host, port); },
                          [wake = wake_] { wake->Set(); });
        return Progress::Pending;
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
        if (result == 0) return Progress::Done;
        if (fd_ >= 0 && error == EINPROGRESS) return Progress::Pending;
        why = std::strerror(error);
        Close();
        return Progress::Failed;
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
    pollfd Poll(const Connection& connection) const {
        if (connection.Resolving() && lookup_) return {wake_->fd, POLLIN, 0};
        return {fd_, static_cast<short>(connection.Connecting() ? POLLOUT : POLLIN), 0};
    }

    // Tells the connection what poll saw.
    void Handle(Connection& connection, short revents, Clock::time_point now) {
        if (revents == 0) return;
        if (connection.Resolving() && lookup_) return TakeLookup(connection, now);
        if (fd_ < 0) return;
        if (connection.Connecting()) {
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) return connection.Failed(std::strerror(error), now);
            return connection.Opened();
        }
        char buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got == 0) return connection.Closed(now);
        if (got < 0) {
            if (errno != EAGAIN && errno != EINTR) connection.Failed(std::strerror(errno), now);
            return;
        }
        connection.Received({buffer, static_cast<std::size_t>(got)}, now);
    }

  private:
    void TakeLookup(Connection& connection, Clock::time_point now) {
        auto found = lookup_->Take();
        if (!found) return;
        addresses_ = std::move(found->addresses);
        lookup_.reset();
        wake_.reset();
        connection.Resolved(found->why, now);
    }

    int fd_ = -1;
    std::shared_ptr<Lookup> lookup_;
    std::shared_ptr<LookupWake> wake_;
    std::vector<SocketAddress> addresses_;
};

struct Server {
    Server(const Endpoint& endpoint, const vorlane::rigctl::Log& log, bool named)
        : connection(endpoint, socket, log, named), session(connection, log) {}
    PosixSocket socket;
    Connection connection;
    RigctldSession session;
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

// Every wait the connections ask for is a few seconds at most; the loop wakes at least this often.
constexpr auto kLongestWait = std::chrono::minutes(1);

int BusLost() {
    std::fputs("vorlane-rigctl: the session bus went away; no more commands can arrive\n", stderr);
    return 1;
}

// The loop: the bus's commands to every server, and each server's socket, until the bus goes.
int Serve(DBusConnection* bus, int bus_fd, std::vector<std::unique_ptr<Server>>& servers,
          BusPanel& panel) {
    std::vector<pollfd> fds(servers.size() + 1);
    while (true) {
        // Messages libdbus has already read come first; the bus's socket may have nothing more.
        vorlane::TakeCommands(
            bus,
            [&servers](std::int32_t code, std::int32_t value) {
                const auto now = Clock::now();
                for (auto& server : servers) server->session.Post(code, value, now);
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
            wake = std::min(wake, servers[i]->connection.Run(now));
            fds[i + 1] = servers[i]->socket.Poll(servers[i]->connection);
        }
        // To the microsecond: a click's lines wait only a fraction of a millisecond.
        const bool wait_for_ever = wake == Clock::time_point::max();
        const auto wait = std::chrono::ceil<std::chrono::microseconds>(
                              std::clamp<Clock::duration>(wake - now, {}, kLongestWait))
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
            servers[i]->socket.Handle(servers[i]->connection, fds[i + 1].revents, Clock::now());
    }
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

    std::vector<std::unique_ptr<Server>> servers;
    std::vector<RigctldSession*> sessions;
    for (const Endpoint& endpoint : options.servers) {
        servers.push_back(std::make_unique<Server>(endpoint, log, options.servers.size() > 1));
        sessions.push_back(&servers.back()->session);
    }
    const vorlane::rigctl::Follow follow(options.follow, sessions, options.offsets_hz, panel, log);
    log.Info("listening on the session bus: " + vorlane::CommandSignalName() + ", " +
             vorlane::rigctl::Driven(options.servers));
    return Serve(bus, bus_fd, servers, panel);
}
