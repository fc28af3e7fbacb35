// SPDX-License-Identifier: GPL-3.0-or-later
// The D-Bus transport against a bus daemon of the test's own: what one handler posts arrives
// whole and in order when the handler ends, and a bus that stops reading never holds a post.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <thread>
#include <vector>

#include "linux/bus/outbox.h"
#include "linux/tests/support/own_bus.h"
#include "linux/transport/dbus_transport.h"

namespace vorlane {
namespace {

// The transport's pump is a timer on Qt's event loop: the tests run inside a QCoreApplication.
class QtEventLoop final : public testing::Environment {
  public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "transport_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
testing::Environment* const kQtEventLoop = testing::AddGlobalTestEnvironment(new QtEventLoop);

using test::Command;
using test::Daemon;
using test::Listener;
using test::TheListener;

TEST(DBusTransportTest, AHandlersPostsArriveTogetherWhenItEnds) {
    ASSERT_TRUE(Daemon().Running());
    Listener& listener = TheListener();
    BusLog log;
    DBusTransport transport(log);
    ASSERT_TRUE(transport.JoinedBus());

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
    BusLog log;
    DBusTransport transport(log);
    ASSERT_TRUE(transport.JoinedBus());

    std::int32_t posted = 0;
    const auto handler = [&] {
        for (int i = 0; i < 5; ++i) transport.Post(0x50, posted++);
        transport.HandlerEnded();  // would hang here if a post waited for the bus
    };
    Daemon().Freeze();
    for (int handlers = 0; handlers < 3000; ++handlers)
        handler();  // far more than the socket and the bound hold
    // Only a bus that has taken nothing for a while counts as one that takes nothing.
    std::this_thread::sleep_for(Outbox::kStalledAfter + std::chrono::milliseconds(20));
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
    listener.ReadUntil(
        static_cast<std::size_t>(posted), [] { QCoreApplication::processEvents(); },
        [&] {
            return !listener.got.empty() && listener.got.back() == Command{0x50, last};
        });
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
    BusLog log;
    DBusTransport transport(log);
    ASSERT_TRUE(transport.JoinedBus());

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

// The same command, sent again and again, arrives each time; commands that come once among
// ones that come often arrive as they are, however many different ones there are.
TEST(DBusTransportTest, EveryCommandArrivesAsPostedHoweverOftenItComes) {
    ASSERT_TRUE(Daemon().Running());
    Listener& listener = TheListener();
    BusLog log;
    DBusTransport transport(log);
    ASSERT_TRUE(transport.JoinedBus());

    std::vector<Command> posted;
    for (std::int32_t click = 0; click < 1000; ++click) {
        const std::vector<Command> commands = {{0x90, click % 9},
                                               {0x50, 7000000 + click},
                                               {0x60, 150000},
                                               {0x80, 4},
                                               {0x70, 7000000 + click % 9 * 1000}};
        for (const Command& command : commands) {
            transport.Post(command.code, command.value);
            posted.push_back(command);
        }
        transport.HandlerEnded();
    }
    listener.ReadUntil(posted.size(), [] { QCoreApplication::processEvents(); });
    listener.Read(50);
    EXPECT_EQ(listener.got, posted);
}

}  // namespace
}  // namespace vorlane
