// SPDX-License-Identifier: GPL-3.0-or-later
// A server's connection under a session that speaks no protocol of its own: what the connection
// decides by itself (when to connect, how long to pause, what to tell) whatever is said over it.
#include "rig/connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording.h"

namespace vorlane::rigctl {
namespace {

using std::chrono::milliseconds;

// Sends "hello" once a connection, and takes any reply as an answered command.
class HelloSession final : public Session {
  public:
    explicit HelloSession(Connection& connection) : connection_(connection) {
        connection_.Attach(*this);
    }
    void Opened() override {
        ++opened;
        said = false;
    }
    void Run(Clock::time_point now) override {
        if (!said) said = connection_.Send("hello\n", now);
    }
    Clock::time_point Wake(Clock::time_point) const override { return Clock::time_point::max(); }
    void Received(std::string_view bytes, Clock::time_point) override {
        received += bytes;
        connection_.Answered();
    }
    bool Dropped() override {
        ++dropped;
        return waiting;
    }

    bool waiting = true;  // what Dropped says
    bool said = false;
    int opened = 0;
    int dropped = 0;
    std::string received;

  private:
    Connection& connection_;
};

class Bare : public ::testing::Test {
  protected:
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    RecordingSocket socket;
    RecordingLog log;
    Connection connection{{"127.0.0.1", "4532"}, socket, log, false};
    HelloSession session{connection};
};

TEST_F(Bare, AnOutageIsToldOnceWhileThePauseGrowsAndItsEndOnceAnswered) {
    EXPECT_EQ(connection.Run(now), Clock::time_point::max());
    ASSERT_TRUE(connection.Connected());
    EXPECT_EQ(session.opened, 1);
    EXPECT_EQ(socket.sent, Lines{"hello"});
    // Refused three times: the pause doubles from its first, and one line tells it all.
    socket.opening = Socket::Progress::Failed;
    connection.Closed(now);
    auto pause = std::chrono::duration_cast<Clock::duration>(kFirstPause);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(connection.Run(now), now + pause) << i;
        now += pause;
        pause *= 2;
        connection.Run(now);
    }
    EXPECT_EQ(log.problems, Lines{"127.0.0.1:4532: server closed the connection; retrying"});
    socket.opening = Socket::Progress::Done;
    now += pause;
    connection.Run(now);
    ASSERT_TRUE(connection.Connected());
    EXPECT_EQ(log.problems.size(), 1u) << "back, but not yet answering";
    connection.Received("hi\n", now);
    EXPECT_EQ(session.received, "hi\n");
    EXPECT_EQ(log.problems.back(), "connected to 127.0.0.1:4532");
}

TEST_F(Bare, AServerThatAnsweredAndClosedIsLeftAloneUntilWanted) {
    connection.Run(now);
    connection.Received("hi\n", now);
    session.waiting = false;
    connection.Closed(now);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(log.problems,
              Lines{"127.0.0.1:4532: server closed the connection; connecting again at the next "
                    "command"});
    EXPECT_EQ(connection.Run(now + std::chrono::hours(1)), Clock::time_point::max());
    EXPECT_EQ(socket.opens, 1);
    connection.Wanted(now);
    connection.Run(now);
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(socket.opens, 2);
    EXPECT_EQ(session.opened, 2);
}

TEST_F(Bare, EveryAddressIsTriedAndEachReasonTold) {
    socket.addresses = {"::1", "127.0.0.1"};
    socket.opening = Socket::Progress::Failed;
    connection.Run(now);
    EXPECT_EQ(socket.tried, (Lines{"::1", "127.0.0.1"}));
    ASSERT_EQ(log.problems.size(), 1u);
    EXPECT_EQ(log.problems[0],
              "127.0.0.1:4532: no server (::1: Connection refused; 127.0.0.1: Connection "
              "refused); retrying");
    EXPECT_EQ(session.opened, 0);
    EXPECT_EQ(session.dropped, 1);
}

}  // namespace
}  // namespace vorlane::rigctl
