// vorlane-rigctl: listens for the panel's commands on the session bus, as a receiver does, and
// drives a rig through a rigctld-protocol server over TCP (rigctld, or an SDR program's remote
// control that speaks the same lines).
//
//   vorlane-rigctl [--host HOST] [--port PORT] [--quiet]
//     defaults 127.0.0.1 and 4532; --quiet logs nothing but a failure to start
//
// One thread, one poll loop over the bus and the server. One line goes to the server at a time,
// and the next only after its reply, so that whatever the panel posts meanwhile replaces the
// older value of the same setting instead of queueing behind it (rig_link.h holds those rules).
#include <dbus/dbus.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/commands.h"
#include "linux/receiver_bus.h"
#include "linux/rigctl/rig_link.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorlane::rigctl::Reply;

constexpr std::size_t kMaxReplyLength = 256;
// A real rig behind a serial line takes a while per command; a server silent for this long (a
// half line, a hung program) is dropped and connected again.
constexpr auto kReplyTimeout = std::chrono::seconds(5);
constexpr char kSilent[] = "no answer within 5 s";

bool quiet = false;

template <typename... Args>
void Log(std::FILE* stream, const char* format, Args... args) {
    if (quiet) return;
    std::fprintf(stream, format, args...);
    std::fputc('\n', stream);
    std::fflush(stream);
}

int Usage() {
    std::fputs("usage: vorlane-rigctl [--host HOST] [--port PORT] [--quiet]\n", stderr);
    return 2;
}

// The connection to the server and the one batch in flight on it.
class RigConnection {
  public:
    RigConnection(std::string host, std::string port)
        : host_(std::move(host)), port_(std::move(port)), where_(host_ + ":" + port_) {}

    // Posts one panel command into the pending settings.
    void Post(std::int32_t code, std::int32_t value) {
        if (const std::string problem = pending_.Post(code, value); !problem.empty())
            Log(stderr, "vorlane-rigctl: skipped %s", problem.c_str());
    }

    // Connects when it is time, sends what waits, and says what to poll for and until when.
    void Prepare(pollfd& poll_fd, int& timeout_ms) {
        const auto now = Clock::now();
        if (fd_ < 0 && now >= retry_at_) Connect();
        if (connected_ && !awaiting_reply_) SendNext();

        poll_fd = {fd_, static_cast<short>(connected_ ? POLLIN : POLLOUT), 0};
        const bool waiting = awaiting_reply_ || (fd_ >= 0 && !connected_);
        const auto deadline = fd_ < 0   ? retry_at_
                              : waiting ? reply_deadline_
                                        : Clock::time_point::max();
        if (deadline != Clock::time_point::max()) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            const int ms = wait < 0 ? 0 : static_cast<int>(wait);
            timeout_ms = timeout_ms < 0 ? ms : std::min(timeout_ms, ms);
        }
    }

    void Handle(short revents) {
        if (fd_ < 0) return;
        if (!connected_) {
            if (revents == 0) {
                if (Clock::now() >= reply_deadline_) Lost(kSilent);
                return;
            }
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) return Lost(std::strerror(error));
            return Connected();
        }
        if (revents != 0) {
            char buffer[4096];
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0)
                return Lost(got == 0 ? "the server closed the connection" : std::strerror(errno));
            for (const auto& line : reader_.Feed({buffer, static_cast<std::size_t>(got)}))
                Answered(line);
        }
        if (awaiting_reply_ && Clock::now() >= reply_deadline_) Lost(kSilent);
    }

  private:
    void Connect() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (const int error = getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found); error != 0)
            return Lost(gai_strerror(error));
        fd_ = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                     found->ai_protocol);
        reply_deadline_ = Clock::now() + kReplyTimeout;
        const int result = fd_ < 0 ? -1 : connect(fd_, found->ai_addr, found->ai_addrlen);
        const int error = errno;
        freeaddrinfo(found);
        if (result == 0) return Connected();
        if (fd_ >= 0 && error == EINPROGRESS) return;  // Handle sees the outcome
        Lost(std::strerror(error));
    }

    void Connected() {
        connected_ = true;
        answered_ = false;
        reader_.Clear();
        // It may be another server, or the same one restarted: it has not seen the latest values,
        // and it may take what the last one refused.
        refusals_.Clear();
        pending_.ResendAll();
        batch_.reset();
        reported_unasked_ = false;
    }

    // A server that accepts and hangs up at once is as good as none: only its first answer ends
    // the outage, so the pause keeps growing and the outage is told once.
    void FirstAnswer() {
        answered_ = true;
        backoff_.Reset();
        if (reported_down_ || !ever_answered_)
            Log(stderr, "vorlane-rigctl: connected to %s", where_.c_str());
        reported_down_ = false;
        ever_answered_ = true;
    }

    void Lost(const char* why) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        connected_ = false;
        awaiting_reply_ = false;
        batch_.reset();
        const auto pause = backoff_.Next();
        retry_at_ = Clock::now() + pause;
        if (!reported_down_)
            Log(stderr, "vorlane-rigctl: no server at %s (%s); retrying", where_.c_str(), why);
        reported_down_ = true;
    }

    // Sends the next line that waits, if any.
    void SendNext() {
        while (true) {
            if (!batch_ || next_line_ == batch_->lines.size()) {
                batch_ = pending_.Next();
                next_line_ = 0;
                if (!batch_) return;
            }
            const std::string& line = batch_->lines[next_line_];
            if (refusals_.Refused(line)) {
                ++next_line_;
                continue;
            }
            const std::string wire = line + "\n";
            const ssize_t sent = send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL);
            if (sent != static_cast<ssize_t>(wire.size()))
                return Lost(sent < 0 ? std::strerror(errno) : "a line went out only in part");
            Log(stdout, "sent %s", line.c_str());
            awaiting_reply_ = true;
            reply_deadline_ = Clock::now() + kReplyTimeout;
            return;
        }
    }

    void Answered(const vorlane::rigctl::LineReader::Line& reply_line) {
        const std::string text =
            vorlane::rigctl::Printable(reply_line.text) + (reply_line.cut ? "..." : "");
        if (!awaiting_reply_) {
            // Once a connection: a server that chatters must not flood the log.
            if (!reported_unasked_)
                Log(stderr, "vorlane-rigctl: %s sent unasked \"%s\"; ignoring such lines",
                    where_.c_str(), text.c_str());
            reported_unasked_ = true;
            return;
        }
        if (!answered_) FirstAnswer();
        awaiting_reply_ = false;
        const std::string& line = batch_->lines[next_line_++];
        const Reply reply = vorlane::rigctl::ParseReply(reply_line.cut ? "" : reply_line.text);
        switch (reply.kind) {
            case Reply::Kind::kOk: break;
            case Reply::Kind::kRefused:
                if (refusals_.Record(line))
                    Log(stderr, "vorlane-rigctl: %s answered \"%s\" to \"%s\": not sent again",
                        where_.c_str(), text.c_str(), line.c_str());
                break;
            case Reply::Kind::kFailed:
            case Reply::Kind::kGarbage:
                Log(stderr, "vorlane-rigctl: %s answered \"%s\" to \"%s\"", where_.c_str(),
                    text.c_str(), line.c_str());
                break;
        }
    }

    std::string host_;
    std::string port_;
    std::string where_;
    int fd_ = -1;
    bool connected_ = false;
    bool reported_down_ = false;
    bool reported_unasked_ = false;
    bool answered_ = false;  // on this connection
    bool ever_answered_ = false;
    bool awaiting_reply_ = false;
    Clock::time_point retry_at_{};
    Clock::time_point reply_deadline_{};
    vorlane::rigctl::PendingSettings pending_;
    std::optional<vorlane::rigctl::Batch> batch_;
    std::size_t next_line_ = 0;
    vorlane::rigctl::LineReader reader_{kMaxReplyLength};
    vorlane::rigctl::Refusals refusals_;
    vorlane::rigctl::Backoff backoff_{std::chrono::milliseconds(100), std::chrono::seconds(2)};
};

}  // namespace

int main(int argc, char* argv[]) {
    std::string host = "127.0.0.1";
    std::string port = "4532";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            port = argv[++i];
        } else if (arg == "--quiet") {
            quiet = true;
        } else {
            return Usage();
        }
    }

    std::string why;
    DBusConnection* bus = vorlane::ListenForCommands(why);
    int bus_fd = -1;
    if (bus == nullptr || !dbus_connection_get_unix_fd(bus, &bus_fd)) {
        std::fprintf(stderr, "vorlane-rigctl: cannot listen on the session bus: %s\n", why.c_str());
        return 1;
    }
    Log(stdout, "listening on the session bus: %s, rig server %s:%s",
        vorlane::CommandSignalName().c_str(), host.c_str(), port.c_str());

    RigConnection rig(host, port);
    while (true) {
        // Messages libdbus has already read come first; the bus's socket may have nothing more.
        vorlane::TakeCommands(bus, [&rig](std::int32_t code, std::int32_t value) {
            rig.Post(code, value);
            return true;
        });
        pollfd fds[2] = {{bus_fd, POLLIN, 0}, {}};
        int timeout_ms = -1;
        rig.Prepare(fds[1], timeout_ms);
        if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) return 1;
        if (!dbus_connection_read_write(bus, 0)) return 0;  // the bus went away
        rig.Handle(fds[1].revents);
    }
}
