// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-rigctl.exe: hears the panel's window messages, as a receiver does, and drives rigs
// through rigctld-protocol servers over Winsock (Hamlib's rigctld.exe, or an SDR program's
// remote control that speaks the same lines). rig/options.h has the command line,
// rig/connection.h each server's connection and rig/rigctld_session.h what is said over it; this
// file holds the Windows part: a hidden top-level window for the broadcasts (a message-only
// window gets none), the sockets, the wake of each name lookup, and one loop that waits on the
// window's messages and on one event per server (its lookup's end, or its socket's news).
#include "windows/win32/win32.h"

#include <imm.h>
#include <timeapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "panel/layout.h"
#include "rig/connection.h"
#include "rig/follow.h"
#include "rig/name_lookup.h"
#include "rig/options.h"
#include "rig/rigctld_session.h"
#include "windows/win32/command_window.h"
#include "windows/win32/message_transport.h"

namespace {

using vorlane::rigctl::Clock;
using vorlane::rigctl::Connection;
using vorlane::rigctl::Endpoint;
using vorlane::rigctl::RigctldSession;

std::string ErrorText(int error) {
    char text[256] = {};
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr) == 0)
        return "Winsock error " + std::to_string(error);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

// The loop's wake for one name lookup: set once the lookup is over. The lookup's thread holds it
// too, so that it lives until the thread has set it.
struct LookupWake {
    LookupWake() : event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~LookupWake() {
        if (event != nullptr) CloseHandle(event);
    }
    LookupWake(const LookupWake&) = delete;
    LookupWake& operator=(const LookupWake&) = delete;
    const HANDLE event;
};

using SocketAddress = std::pair<sockaddr_storage, int>;
using Lookup = vorlane::rigctl::NameLookup<SocketAddress>;

Lookup::Found LookUp(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    Lookup::Found result;
    if (const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
        result.why = ErrorText(error);
        return result;
    }
    result.addresses = vorlane::rigctl::Copied<SocketAddress>(found);
    freeaddrinfo(found);
    return result;
}

// A non-blocking socket whose connect, read and close are signalled on one event.
class WinsockSocket final : public vorlane::rigctl::Socket {
  public:
    WinsockSocket() : event_(WSACreateEvent()) {}
    ~WinsockSocket() override {
        Close();
        WSACloseEvent(event_);
    }
    WinsockSocket(const WinsockSocket&) = delete;
    WinsockSocket& operator=(const WinsockSocket&) = delete;

    Progress Resolve(const Endpoint& server, std::string& why) override {
        addresses_.clear();
        wake_ = std::make_shared<LookupWake>();
        if (wake_->event == nullptr) {
            why = ErrorText(static_cast<int>(GetLastError()));
            wake_.reset();
            return Progress::Failed;
        }
        lookup_ =
            Lookup::Start([host = server.host, port = server.port] { return LookUp(host, port); },
                          [wake = wake_] { SetEvent(wake->event); });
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
        socket_ = socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
        int result = SOCKET_ERROR;
        if (socket_ != INVALID_SOCKET) {
            // One short line at a time, each waiting for its answer: never hold one back.
            const BOOL on = TRUE;
            setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                       sizeof on);
            // Also makes the socket non-blocking.
            WSAEventSelect(socket_, event_, FD_CONNECT | FD_READ | FD_CLOSE);
            result = connect(socket_, reinterpret_cast<const sockaddr*>(&address), length);
        }
        const int error = WSAGetLastError();
        if (result == 0) return Progress::Done;
        if (socket_ != INVALID_SOCKET && error == WSAEWOULDBLOCK) return Progress::Pending;
        why = ErrorText(error);
        Close();
        return Progress::Failed;
    }
    bool Send(std::string_view bytes, std::string& why) override {
        const int sent = send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent == static_cast<int>(bytes.size())) return true;
        why = sent == SOCKET_ERROR ? ErrorText(WSAGetLastError()) : "a line went out only in part";
        return false;
    }

    void Close() override {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
        WSAResetEvent(event_);
    }

    bool Active() const { return socket_ != INVALID_SOCKET; }
    // What to wait for: the lookup's end, or the socket's news; nothing while neither goes on.
    HANDLE Event(const Connection& connection) const {
        if (connection.Resolving() && lookup_) return wake_->event;
        return Active() ? event_ : nullptr;
    }

    // Tells the connection what the event stands for.
    void Handle(Connection& connection, Clock::time_point now) {
        if (connection.Resolving() && lookup_) return TakeLookup(connection, now);
        if (!Active()) return;
        WSANETWORKEVENTS events{};
        if (WSAEnumNetworkEvents(socket_, event_, &events) != 0) return;
        if (events.lNetworkEvents & FD_CONNECT) {
            if (const int error = events.iErrorCode[FD_CONNECT_BIT]; error != 0)
                return connection.Failed(ErrorText(error), now);
            connection.Opened();
        }
        if (events.lNetworkEvents & (FD_READ | FD_CLOSE)) {
            // Everything that arrived, up to the end that FD_CLOSE announces.
            char buffer[4096];
            while (Active() && connection.Connected()) {
                const int got = recv(socket_, buffer, sizeof buffer, 0);
                if (got > 0) {
                    connection.Received({buffer, static_cast<std::size_t>(got)}, now);
                    continue;
                }
                if (got == 0) return connection.Closed(now);
                const int error = WSAGetLastError();
                if (error != WSAEWOULDBLOCK) return connection.Failed(ErrorText(error), now);
                break;
            }
            if ((events.lNetworkEvents & FD_CLOSE) && Active() && connection.Connected()) {
                const int error = events.iErrorCode[FD_CLOSE_BIT];
                if (error != 0) return connection.Failed(ErrorText(error), now);
                connection.Closed(now);
            }
        }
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

    SOCKET socket_ = INVALID_SOCKET;
    WSAEVENT event_;
    std::shared_ptr<Lookup> lookup_;
    std::shared_ptr<LookupWake> wake_;
    std::vector<SocketAddress> addresses_;
};

struct Server {
    Server(const Endpoint& endpoint, const vorlane::rigctl::Log& log, bool named)
        : connection(endpoint, socket, log, named), session(connection, log) {}
    WinsockSocket socket;
    Connection connection;
    RigctldSession session;
};

// Every wait the connections ask for is a few seconds at most; the loop wakes at least this often.
constexpr auto kLongestWait = std::chrono::minutes(1);

// The panel, while a window of its class is there; it hears Follow as a window message.
class WindowPanel final : public vorlane::rigctl::PanelFollower {
  public:
    bool Present() const override {
        return FindWindowA(std::string(vorlane::kWindow.name).c_str(), nullptr) != nullptr;
    }
    void Follow(std::int32_t centre_hz) override { vorlane::win32::PostFollow(centre_hz); }
};

// Each command the panel broadcasts goes to every server.
class BridgeWindow final : public vorlane::win32::CommandWindow {
  public:
    explicit BridgeWindow(std::vector<std::unique_ptr<Server>>& servers) : servers_(servers) {}

  private:
    void OnCommand(std::int32_t code, std::int32_t value) override {
        const auto now = Clock::now();
        for (auto& server : servers_) server->session.Post(code, value, now);
    }

    std::vector<std::unique_ptr<Server>>& servers_;
};

}  // namespace

int main(int argc, char* argv[]) {
    vorlane::rigctl::Options options;
    if (const auto status = vorlane::rigctl::ReadCommandLine(argc, argv, options)) return *status;
    vorlane::rigctl::Log log;
    log.verbosity = options.verbosity;

    // Waits of a millisecond, not of the default 15.6 ms tick: a click's lines wait less.
    timeBeginPeriod(1);
    WSADATA winsock{};
    if (const int error = WSAStartup(MAKEWORD(2, 2), &winsock); error != 0) {
        std::fprintf(stderr, "vorlane-rigctl: no Winsock: %s\n", ErrorText(error).c_str());
        return 1;
    }
    std::vector<std::unique_ptr<Server>> servers;
    std::vector<RigctldSession*> sessions;
    for (const Endpoint& endpoint : options.servers) {
        servers.push_back(std::make_unique<Server>(endpoint, log, options.servers.size() > 1));
        sessions.push_back(&servers.back()->session);
    }
    WindowPanel panel;
    const vorlane::rigctl::Follow follow(options.follow, sessions, options.offsets_hz, panel, log);
    // No input method for this process: otherwise each thread that creates a window gets a hidden
    // top-level window of its own for it, which every broadcast of the panel also reaches, and
    // which wakes this loop a second time for every command.
    ImmDisableIME(static_cast<DWORD>(-1));
    BridgeWindow window(servers);
    if (vorlane::win32::CommandMessageId() == 0 ||
        !window.Create(GetModuleHandleA(nullptr), "VorlaneRigctl", "vorlane-rigctl")) {
        std::fprintf(stderr, "vorlane-rigctl: cannot listen for the window message %s\n",
                     std::string(vorlane::kMessageName).c_str());
        return 1;
    }
    log.Info("listening for the window message: " + std::string(vorlane::kMessageName) + ", " +
             vorlane::rigctl::Driven(options.servers));

    std::vector<HANDLE> events;
    while (true) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            DispatchMessageA(&message);
        }
        const auto now = Clock::now();
        auto wake = Clock::time_point::max();
        events.clear();
        for (auto& server : servers) {
            wake = std::min(wake, server->connection.Run(now));
            if (const HANDLE event = server->socket.Event(server->connection))
                events.push_back(event);
        }
        DWORD timeout_ms = INFINITE;
        if (wake != Clock::time_point::max()) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
            timeout_ms = wait < 0 ? 0
                                  : static_cast<DWORD>(std::min<long long>(
                                        wait, std::chrono::milliseconds(kLongestWait).count()));
        }
        MsgWaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                  timeout_ms, QS_ALLINPUT);
        for (auto& server : servers) server->socket.Handle(server->connection, Clock::now());
    }
}
