// SPDX-License-Identifier: GPL-3.0-or-later
// The outbox on a bus daemon of the test's own, stopped and ended by its pid: what a stalled bus
// keeps and drops, what the answers behind a dropped click say, and the lines of the log.
#include "linux/bus/outbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "linux/bus/receiver_bus.h"
#include "linux/bus/session_bus.h"
#include "linux/tests/support/own_bus.h"

namespace vorlane {
namespace {

using test::Command;
using test::Daemon;
using test::Listener;
using test::TheListener;

// Every message here is a receiver's command, so that the listener sees all of them in order:
// the click's own, and what follows it, each kind with a code of its own.
constexpr std::int32_t kClickCode = 0x50;
constexpr std::int32_t kAnnouncement = 0x51;
constexpr std::int32_t kReply = 0x52;
constexpr std::int32_t kReplyInstead = 0x53;

DBusMessage* Message(std::int32_t code, std::int32_t value) {
    const std::string member(kMessageName);
    DBusMessage* signal =
        dbus_message_new_signal(kReceiverPath, kReceiverInterface, member.c_str());
    const dbus_int32_t c = code;
    const dbus_int32_t v = value;
    dbus_message_append_args(signal, DBUS_TYPE_INT32, &c, DBUS_TYPE_INT32, &v, DBUS_TYPE_INVALID);
    return signal;
}

// The lines the outbox reports.
struct RecordedLog {
    std::vector<std::string> lines;
    BusLog log{[this](const std::string& line) { lines.push_back(line); }};
};

std::unique_ptr<Outbox> Open(const BusLog& log) {
    std::string why;
    DBusConnection* bus = OpenSessionBus(kBusAnswerBound, why);
    EXPECT_NE(bus, nullptr) << why;
    return bus ? std::make_unique<Outbox>(bus, log) : nullptr;
}

// A click of five commands as a handler posts them, the announcement of what it changed and the
// answer to the call that pressed it.
// False when it made no click: the bus has gone.
bool Click(Outbox& outbox, std::int32_t number) {
    const std::uint64_t before = outbox.Clicks();
    for (int i = 0; i < 5; ++i) outbox.Post(Message(kClickCode, number));
    const bool made = outbox.ClickEnded();
    outbox.SendWithLastClick(Message(kAnnouncement, number));
    outbox.Answer(before, Message(kReply, number), Message(kReplyInstead, number));
    return made;
}

TEST(OutboxTest, AHandlerThatPostsNothingMakesNoClick) {
    ASSERT_TRUE(Daemon().Running());
    Listener& listener = TheListener();
    RecordedLog recorded;
    auto outbox = Open(recorded.log);
    ASSERT_NE(outbox, nullptr);

    EXPECT_FALSE(outbox->ClickEnded());
    EXPECT_EQ(outbox->Clicks(), 0u);
    EXPECT_TRUE(Click(*outbox, 7));
    EXPECT_EQ(outbox->Clicks(), 1u);
    listener.ReadUntil(7, [&] { outbox->Pump(); });
    const std::vector<Command> expected = {{kClickCode, 7}, {kClickCode, 7}, {kClickCode, 7},
                                           {kClickCode, 7}, {kClickCode, 7}, {kAnnouncement, 7},
                                           {kReply, 7}};
    EXPECT_EQ(listener.got, expected);
    EXPECT_TRUE(recorded.lines.empty());
}

// The socket fills while the bus is stopped; once it has taken nothing for kStalledAfter, the
// clicks wait whole and the oldest go beyond kWaitingBound commands, their announcements with
// them, and the answer to each dropped click is the one meant for a drop. Two lines tell of it.
TEST(OutboxTest, AStalledBusDropsTheOldestClicksWholeAndAnswersForThem) {
    ASSERT_TRUE(Daemon().Running());
    Listener& listener = TheListener();
    RecordedLog recorded;
    auto outbox = Open(recorded.log);
    ASSERT_NE(outbox, nullptr);

    std::int32_t clicks = 0;
    Daemon().Freeze();
    for (; clicks < 3000; ++clicks) Click(*outbox, clicks);  // far more than the socket holds
    std::this_thread::sleep_for(Outbox::kStalledAfter + std::chrono::milliseconds(20));
    for (const std::int32_t end = clicks + 300; clicks < end; ++clicks) Click(*outbox, clicks);
    Daemon().Thaw();
    listener.ReadUntil(
        SIZE_MAX, [&] { outbox->Pump(); },
        [&] {
            return !listener.got.empty() && listener.got.back() == Command{kReply, clicks - 1};
        });
    EXPECT_FALSE(outbox->HasMore());

    std::map<std::int32_t, std::map<std::int32_t, int>> arrived;  // by click, then by code
    for (const Command& command : listener.got) ++arrived[command.value][command.code];
    std::uint64_t dropped = 0;
    for (std::int32_t click = 0; click < clicks; ++click) {
        const std::map<std::int32_t, int> kept = {{kClickCode, 5}, {kAnnouncement, 1}, {kReply, 1}};
        const std::map<std::int32_t, int> lost = {{kReplyInstead, 1}};
        const bool was_dropped = arrived[click] == lost;
        dropped += was_dropped;
        ASSERT_TRUE(was_dropped || arrived[click] == kept)
            << "click " << click << ": " << arrived[click][kClickCode] << " commands, "
            << arrived[click][kAnnouncement] << " announcements, " << arrived[click][kReply]
            << " replies, " << arrived[click][kReplyInstead] << " replies for a drop";
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(outbox->DroppedClicks(), dropped);
    EXPECT_EQ(arrived[clicks - 1][kReply], 1) << "the latest click is kept";
    const std::vector<std::string> lines = {
        "the session bus takes no commands; keeping the latest 1024 and dropping older ones",
        "the session bus takes commands again; " + std::to_string(5 * dropped) +
            " older commands were dropped"};
    EXPECT_EQ(recorded.lines, lines);
}

// The bus gone under the outbox: one line, and from then on whatever is given goes nowhere.
TEST(OutboxTest, ABusThatHasGoneIsReportedOnceAndTakesNothingMore) {
    ASSERT_TRUE(Daemon().Running());
    const std::string shared = getenv("DBUS_SESSION_BUS_ADDRESS");
    auto own = std::make_unique<test::BusDaemon>();  // a daemon of this test's own, to end
    ASSERT_TRUE(own->Running());
    RecordedLog recorded;
    auto outbox = Open(recorded.log);
    setenv("DBUS_SESSION_BUS_ADDRESS", shared.c_str(), 1);
    ASSERT_NE(outbox, nullptr);

    own.reset();
    for (std::int32_t click = 0; click < 1000 && !outbox->Gone(); ++click) {
        Click(*outbox, click);
        outbox->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(outbox->Gone());
    for (std::int32_t click = 0; click < 3; ++click) EXPECT_FALSE(Click(*outbox, click));
    outbox->Send(Message(kReply, 0));
    EXPECT_FALSE(outbox->HasMore());
    EXPECT_FALSE(outbox->Pump());
    const std::vector<std::string> lines = {
        "the session bus has gone; commands to the receiver go nowhere"};
    EXPECT_EQ(recorded.lines, lines);
}

// At closing, a stopped bus is given kBusAnswerBound to take what is left, then the outbox ends
// (the clicks before may have found it stalled already).
TEST(OutboxTest, ClosingOnAStoppedBusGivesUpAfterTheBound) {
    ASSERT_TRUE(Daemon().Running());
    Listener& listener = TheListener();
    RecordedLog recorded;
    auto outbox = Open(recorded.log);
    ASSERT_NE(outbox, nullptr);

    Daemon().Freeze();
    for (std::int32_t click = 0; click < 3000; ++click) Click(*outbox, click);
    outbox.reset();
    Daemon().Thaw();
    ASSERT_FALSE(recorded.lines.empty());
    EXPECT_EQ(recorded.lines.back(),
              "the session bus took not all commands within 1000 ms of closing; the rest are lost");
    listener.ReadUntil(
        SIZE_MAX, [] {}, [&] {  // what the bus still has, read before the program ends
            const std::size_t before = listener.got.size();
            listener.Read(200);
            return listener.got.size() == before;
        });
}

}  // namespace
}  // namespace vorlane
