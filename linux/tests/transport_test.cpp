// SPDX-License-Identifier: GPL-3.0-or-later
// The D-Bus transport against a bus daemon of the test's own: what one handler posts arrives
// whole and in order when the handler ends, and a bus that stops reading never holds a post.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "linux/dbus_transport.h"
#include "linux/receiver_bus.h"

namespace vorlane {
namespace {

struct Command {
    std::int32_t code;
    std::int32_t value;
    bool operator==(const Command&) const = default;
    friend void PrintTo(const Command& command, std::ostream* out) {
        *out << "(0x" << std::hex << command.code << std::dec << ", " << command.value << ")";
    }
};

// The session bus daemon of this test program, ended by its pid when the program ends (by the
// kernel, should the program crash); the transport and the listener find it through
// DBUS_SESSION_BUS_ADDRESS.
class BusDaemon {
  public:
    BusDaemon() {
        int out[2];
        if (pipe(out) != 0) return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (line.empty()) return;
        setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
        running_ = true;
    }
    ~BusDaemon() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;

    void Freeze() { kill(pid_, SIGSTOP); }
    void Thaw() { kill(pid_, SIGCONT); }
    bool Running() const { return running_; }

  private:
    pid_t pid_ = -1;
    bool running_ = false;
};

BusDaemon& Daemon() {
    static BusDaemon daemon;
    return daemon;
}

// A receiver: every command on the bus, in the order of arrival. One for the program, since
// libdbus shares a listener's connection.
class Listener {
  public:
    Listener() {
        std::string why;
        bus_ = ListenForCommands(why);
        EXPECT_NE(bus_, nullptr) << why;
    }
    // What arrives within `milliseconds`, added to `got`.
    void Read(int milliseconds) {
        dbus_connection_read_write(bus_, milliseconds);
        TakeCommands(bus_, [this](std::int32_t code, std::int32_t value) {
            got.push_back({code, value});
            return true;
        });
    }
    // Reads until `count` commands have come, or nothing has for a while.
    // Reads until `count` commands have come, or `done` says so, or nothing came for 10 s.
    void ReadUntil(
        std::size_t count, const std::function<void()>& meanwhile = [] {},
        const std::function<bool()>& done = [] { return false; }) {
        for (int idle = 0; got.size() < count && !done() && idle < 2000; ++idle) {
            const std::size_t before = got.size();
            meanwhile();
            Read(5);
            if (got.size() != before) idle = 0;
        }
    }

    std::vector<Command> got;

  private:
    DBusConnection* bus_ = nullptr;
};

Listener& TheListener() {
    static Listener listener;
    listener.got.clear();
    return listener;
}

TEST(DBusTransportTest, AHandlersPostsArriveTogetherWhenItEnds) {
    ASSERT_TRUE(Daemon().Running());
    Listener& listener = TheListener();
    DBusTransport transport;
    ASSERT_TRUE(transport.Connected());

    const std::vector<Command> click = {
        {0x90, 1}, {0x50, 7200000}, {0x60, 150000}, {0x80, 4}, {0x70, 7200000}};
    for (const Command& command : click) transport.Post(command.code, command.value);
    listener.Read(100);
    EXPECT_TRUE(listener.got.empty());  // held while the handler runs
    transport.HandlerEnded();
    listener.ReadUntil(click.size());
    EXPECT_EQ(listener.got, click);

    // Zero and the 32-bit limits go out as they are; a handler that posts nothing sends nothing.
    listener.got.clear();
    const std::vector<Command> edges = {
        {0x60, 0}, {0x50, INT32_MIN}, {0x70, INT32_MAX}, {0x60, -1}};
    for (const Command& command : edges) transport.Post(command.code, command.value);
    transport.HandlerEnded();
    transport.HandlerEnded();
    listener.ReadUntil(edges.size());
    listener.Read(50);
    EXPECT_EQ(listener.got, edges);
}

// A bus that stops reading fills the socket: the posts then wait, each handler's behind the
// last, at most kWaitingBound of them once the bus has taken nothing for kStalledAfter (the
// oldest dropped), and what is kept arrives in order,
// ending with the last post, once the bus reads again. No post waits for the bus.
TEST(DBusTransportTest, AStoppedBusHoldsNoPostAndKeepsTheLatest) {
    ASSERT_TRUE(Daemon().Running());
    Listener& listener = TheListener();
    DBusTransport transport;
    ASSERT_TRUE(transport.Connected());

    std::int32_t posted = 0;
    const auto handler = [&] {
        for (int i = 0; i < 5; ++i) transport.Post(0x50, posted++);
        transport.HandlerEnded();  // would hang here if a post waited for the bus
    };
    Daemon().Freeze();
    for (int handlers = 0; handlers < 3000; ++handlers)
        handler();  // far more than the socket and the bound hold
    // Only a bus that has taken nothing for a while counts as one that takes nothing.
    std::this_thread::sleep_for(DBusTransport::kStalledAfter + std::chrono::milliseconds(20));
    for (int handlers = 0; handlers < 300; ++handlers) handler();
    Daemon().Thaw();
    const std::int32_t after_thaw = posted;
    // Clicks go on while the queue drains, so that some find the socket free again.
    for (int handlers = 0; handlers < 500; ++handlers) {
        handler();
        QCoreApplication::processEvents();  // the transport's timer writes out its queue
        listener.Read(1);
    }
    const std::int32_t last = posted - 1;
    listener.ReadUntil(static_cast<std::size_t>(posted), [] {
        QCoreApplication::processEvents();
    }, [&] { return !listener.got.empty() && listener.got.back() == Command{0x50, last}; });
    ASSERT_FALSE(listener.got.empty());
    EXPECT_EQ(listener.got.back(), (Command{0x50, last}));
    EXPECT_LT(listener.got.size(), static_cast<std::size_t>(posted)) << "some were dropped";
    for (std::size_t i = 1; i < listener.got.size(); ++i) {
        ASSERT_LT(listener.got[i - 1].value, listener.got[i].value) << "in order, at " << i;
    }
    // Everything posted once the bus read again arrived.
    std::int32_t from_thaw = 0;
    for (const Command& command : listener.got) from_thaw += command.value >= after_thaw;
    EXPECT_EQ(from_thaw, posted - after_thaw);
}

// A live bus forwards more slowly than handlers can post: a flood of clicks, handled with no
// pause for the event loop's timers, fills the socket again and again, and still every post
// arrives, in order.
TEST(DBusTransportTest, AFloodOfClicksOnALiveBusLosesNothing) {
    ASSERT_TRUE(Daemon().Running());
    Listener& listener = TheListener();
    DBusTransport transport;
    ASSERT_TRUE(transport.Connected());

    constexpr std::int32_t kPosts = 50000;
    for (std::int32_t posted = 0; posted < kPosts;) {
        for (int i = 0; i < 5; ++i) transport.Post(0x50, posted++);
        transport.HandlerEnded();
    }
    listener.ReadUntil(kPosts, [] { QCoreApplication::processEvents(); });
    ASSERT_EQ(listener.got.size(), static_cast<std::size_t>(kPosts));
    for (std::size_t i = 0; i < listener.got.size(); ++i) {
        ASSERT_EQ(listener.got[i].value, static_cast<std::int32_t>(i)) << "in order, at " << i;
    }
}

}  // namespace
}  // namespace vorlane

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
