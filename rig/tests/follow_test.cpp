// SPDX-License-Identifier: GPL-3.0-or-later
// Following the rig across several links, each over a socket that answers as a rigctld does,
// with the clock in the test's hands: who is told of a change, how often, and when tuning waits.
#include "rig/follow.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/commands.h"

namespace vorlane::rigctl {
namespace {

using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

// A rigctld-protocol server in memory: its frequency, mode and PTT, what it was sent, and how
// it stores a frequency (a rig may keep 7074997 for 7075000).
class ServerSocket final : public Socket {
  public:
    Progress Resolve(const Endpoint&, std::string&) override { return Progress::Done; }
    std::size_t Addresses() const override { return 1; }
    std::string Address(std::size_t) const override { return "127.0.0.1"; }
    Progress Open(std::size_t, std::string& why) override {
        why = "Connection refused";
        return up ? Progress::Done : Progress::Failed;
    }
    bool Send(std::string_view bytes, std::string&) override {
        const std::string line(bytes.substr(0, bytes.size() - 1));
        received.push_back(line);
        replies.push_back(Answer(line));
        return true;
    }
    void Close() override { replies.clear(); }

    std::string Answer(const std::string& line) {
        if (line == "\\chk_vfo") return "0\n";
        if (line == "f") return std::to_string(hz) + "\n";
        if (line == "m") return mode + "\n2400\n";
        if (line == "\\get_vfo_info currVFO" && knows_vfo_info)
            return std::to_string(hz) + "\n" + mode + "\n2400\n0\n0\n";
        if (line == "t")
            return tells_ptt ? std::string(transmitting ? "1\n" : "0\n") : "RPRT -11\n";
        if (line.starts_with("F ")) hz = std::stoi(line.substr(2)) + stores_off_by;
        if (line.starts_with("M ")) mode = line.substr(2, line.find(' ', 2) - 2);
        return "RPRT 0\n";
    }
    std::size_t Count(const std::string& prefix) const {
        std::size_t count = 0;
        for (const auto& line : received) count += line.starts_with(prefix);
        return count;
    }

    bool up = true;
    bool knows_vfo_info = false;  // as rigctld does; otherwise "RPRT 0", as nothing asked
    bool hold_replies = false;    // the test delivers them later
    std::int32_t hz = 145000000;
    std::string mode = "FM";
    bool tells_ptt = false;
    bool transmitting = false;
    std::int32_t stores_off_by = 0;
    Lines received;
    std::deque<std::string> replies;  // not yet delivered
};

class RecordingLog final : public Log {
  public:
    void Out(const std::string&) const override {}
    void Problem(const std::string& line) const override { problems.push_back(line); }
    mutable Lines problems;
};

class RecordingPanel final : public PanelFollower {
  public:
    bool Present() const override { return present; }
    void Follow(std::int32_t centre_hz) override { followed.push_back(centre_hz); }
    bool present = false;
    std::vector<std::int32_t> followed;
};

struct Server {
    explicit Server(const Log& log, std::size_t index)
        : connection({"127.0.0.1", std::to_string(4532 + index)}, socket, log, true),
          session(connection, log) {}
    ServerSocket socket;
    Connection connection;
    RigctldSession session;
};

// A rig and its followers, each answering at once; time passes in steps of a millisecond.
class Following : public ::testing::Test {
  protected:
    void Start(std::size_t count, FollowOptions options, std::vector<std::int32_t> offsets = {}) {
        options.poll = milliseconds(100);
        std::vector<RigctldSession*> sessions;
        for (std::size_t i = 0; i < count; ++i) {
            servers.push_back(std::make_unique<Server>(log, i));
            sessions.push_back(&servers.back()->session);
        }
        follow = std::make_unique<Follow>(options, sessions, offsets, panel, log);
    }
    ServerSocket& Socket(std::size_t index) { return servers[index]->socket; }
    void Pass(milliseconds time) {
        for (auto end = now + time; now < end; now += milliseconds(1)) {
            for (auto& server : servers) {
                server->connection.Run(now);
                while (!server->socket.hold_replies && !server->socket.replies.empty()) {
                    const std::string reply = server->socket.replies.front();
                    server->socket.replies.pop_front();
                    server->connection.Received(reply, now);
                    server->connection.Run(now);
                }
            }
        }
    }
    // The panel's click: its tuning set, to every server.
    void Click(std::int32_t hz) {
        for (auto& server : servers) {
            server->session.Post(command::kCentre, hz, now);
            server->session.Post(command::kSpan, 150000, now);
            server->session.Post(command::kMode, 3, now);
            server->session.Post(command::kFrequency, hz, now);
        }
    }
    std::vector<std::int32_t> Frequencies() {
        std::vector<std::int32_t> hz;
        for (auto& server : servers) hz.push_back(server->socket.hz);
        return hz;
    }
    std::vector<std::size_t> Sets() {
        std::vector<std::size_t> sets;
        for (auto& server : servers) sets.push_back(server->socket.Count("F "));
        return sets;
    }

    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    RecordingLog log;
    RecordingPanel panel;
    std::vector<std::unique_ptr<Server>> servers;
    std::unique_ptr<Follow> follow;
};

TEST_F(Following, EachKnobTurnReachesEveryFollowerOnceWithItsOffsetAndThePanel) {
    Start(3, {.follow = true}, {0, -12000, 0});
    panel.present = true;
    Pass(milliseconds(300));
    EXPECT_EQ(Frequencies(), (std::vector<std::int32_t>{145000000, 144988000, 145000000}))
        << "the followers start where the rig is";
    EXPECT_EQ(Socket(1).mode, "FM");
    for (int turn = 1; turn <= 20; ++turn) {
        Socket(0).hz = 7074000 + turn * 10;  // the operator turns the knob
        Pass(milliseconds(150));
        ASSERT_EQ(Frequencies(),
                  (std::vector<std::int32_t>{7074000 + turn * 10, 7062000 + turn * 10,
                                             7074000 + turn * 10}));
    }
    EXPECT_EQ(Sets(), (std::vector<std::size_t>{0, 21, 21})) << "one set per change, none back";
    EXPECT_EQ(panel.followed.size(), 21u);
    EXPECT_EQ(panel.followed.back(), 7074200);
    Socket(0).mode = "USB";  // the mode key alone
    Pass(milliseconds(150));
    EXPECT_EQ(Socket(1).mode, "USB");
    EXPECT_EQ(Socket(2).Count("M "), 2u);
}

TEST_F(Following, TheRigIsAskedOnlyWhileSomethingFollows) {
    Start(2, {.follow = true});
    Socket(1).up = false;
    Pass(milliseconds(1000));
    EXPECT_EQ(Socket(0).received, Lines{"\\chk_vfo"}) << "no follower answers and no panel";
    panel.present = true;
    Pass(milliseconds(1000));
    const std::size_t asked = Socket(0).Count("f");
    EXPECT_GE(asked, 9u);
    EXPECT_LE(asked, 11u) << "once a poll interval";
    panel.present = false;
    Socket(1).up = true;  // the follower comes back and answers: the rig is asked again
    Pass(milliseconds(2500));
    EXPECT_GT(Socket(0).Count("f"), asked);
    EXPECT_EQ(Socket(1).hz, 145000000) << "the follower back is brought to the rig";
}

// Where the rig tells its frequency and mode in one answer, a poll is one question: two a
// second at the default interval of 500 ms (100 ms here).
TEST_F(Following, APollIsOneQuestionWhereTheRigTellsFrequencyAndModeTogether) {
    Start(2, {.follow = true});
    Socket(0).knows_vfo_info = true;
    Pass(milliseconds(100));
    const std::size_t before = Socket(0).received.size();
    Socket(0).hz = 7074000;
    Socket(0).mode = "USB";
    Pass(milliseconds(2000));
    EXPECT_EQ(Socket(1).hz, 7074000);
    EXPECT_EQ(Socket(1).mode, "USB");
    const Lines asked(Socket(0).received.begin() + static_cast<long>(before),
                      Socket(0).received.end());
    EXPECT_GE(asked.size(), 19u);
    EXPECT_LE(asked.size(), 21u) << "one question a poll";
    for (const std::string& line : asked) EXPECT_EQ(line, "\\get_vfo_info currVFO");
}

TEST_F(Following, BothWaysAFollowersClickGoesEverywhereOnceAndARoundingRigIsNoNewChange) {
    Start(3, {.follow = true, .both_ways = true}, {0, 0, 5000});
    Socket(0).stores_off_by = -3;  // keeps 7074997 for 7075000
    Pass(milliseconds(300));
    const std::vector<std::size_t> before = Sets();
    Socket(1).hz = 7075000;  // a click in the panadapter
    Pass(milliseconds(500));
    EXPECT_EQ(Frequencies(), (std::vector<std::int32_t>{7074997, 7075000, 7080000}));
    const std::vector<std::size_t> after = Sets();
    EXPECT_EQ(after[0] - before[0], 1u);
    EXPECT_EQ(after[1] - before[1], 0u) << "nothing goes back to where it came from";
    EXPECT_EQ(after[2] - before[2], 1u);
}

TEST_F(Following, AFollowerThatRestartsElsewhereIsBroughtBackToTheRig) {
    Start(2, {.follow = true, .both_ways = true});
    Pass(milliseconds(300));
    Socket(1).up = false;
    servers[1]->connection.Closed(now);
    Pass(milliseconds(500));
    Socket(1).hz = 100000000;  // it starts again where it starts
    Socket(1).mode = "WFM";
    Socket(1).up = true;
    Pass(milliseconds(3000));
    EXPECT_EQ(Frequencies(), (std::vector<std::int32_t>{145000000, 145000000}));
    EXPECT_EQ(Socket(1).mode, "FM");
    EXPECT_EQ(Socket(0).Count("F "), 0u);
    const auto outages = std::count_if(log.problems.begin(), log.problems.end(), [](auto& line) {
        return line.find("127.0.0.1:4533: server closed the connection; retrying") !=
               std::string::npos;
    });
    EXPECT_EQ(outages, 1) << "told once";
}

TEST_F(Following, InAConflictTheRigWins) {
    Start(2, {.follow = true, .both_ways = true});
    Pass(milliseconds(300));
    Socket(0).hz = 14074000;
    Socket(1).hz = 7074000;
    Pass(milliseconds(500));
    EXPECT_EQ(Frequencies(), (std::vector<std::int32_t>{14074000, 14074000}));
}

// The panadapter was clicked just before the panel: the reading of the panadapter's click is
// under way as the panel's click arrives, which is the newer and stays.
TEST_F(Following, AReadingThatAClickOvertookIsDropped) {
    Start(2, {.follow = true, .both_ways = true});
    Pass(milliseconds(300));
    const std::vector<std::size_t> before = Sets();
    Socket(1).hz = 7074000;
    const std::size_t asked = Socket(1).Count("m");
    Socket(1).hold_replies = true;
    while (Socket(1).replies.empty()) Pass(milliseconds(1));  // "f" asked, not yet answered
    ASSERT_EQ(Socket(1).received.back(), "f");
    Click(7200000);
    // The reading ends; the follower's next one waits, so that the rig is read meanwhile.
    Socket(1).hold_replies = false;
    while (Socket(1).Count("m") == asked) Pass(milliseconds(1));
    Socket(1).hold_replies = true;
    Pass(milliseconds(300));
    EXPECT_EQ(Socket(0).hz, 7200000);
    const std::vector<std::size_t> after = Sets();
    EXPECT_EQ(after[0] - before[0], 1u) << "the panel's click, and no stale reading after it";
    EXPECT_EQ(after[1] - before[1], 1u);
}

struct HoldCase {
    const char* what;
    bool tells_ptt;
    bool hold;
    bool transmitting;
    bool waits;
};

TEST_F(Following, TuningWaitsWhileTheRigTransmits) {
    const HoldCase cases[] = {
        {"transmitting", true, true, true, true},
        {"on receive", true, true, false, false},
        {"a server that cannot tell", false, true, true, false},
        {"--tune-while-transmitting", true, false, true, false},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.what);
        follow.reset();
        servers.clear();
        log.problems.clear();
        Start(1, {.hold_while_transmitting = c.hold});
        Socket(0).tells_ptt = c.tells_ptt;
        Socket(0).transmitting = c.transmitting;
        Pass(milliseconds(10));
        Click(7200000);
        Pass(milliseconds(50));
        Click(7100000);  // the latest goes out once the rig is back on receive
        Pass(milliseconds(300));
        EXPECT_EQ(Socket(0).hz == 145000000, c.waits);
        const auto told = std::count_if(log.problems.begin(), log.problems.end(), [](auto& line) {
            return line.find("the rig is transmitting; tuning waits") != std::string::npos;
        });
        EXPECT_EQ(told, c.waits ? 1 : 0);
        Socket(0).transmitting = false;
        Pass(milliseconds(200));
        EXPECT_EQ(Socket(0).hz, 7100000);
        EXPECT_EQ(Socket(0).Count("F "), c.waits ? 1u : 2u);
        EXPECT_EQ(Socket(0).Count("f"), 0u) << "not following: never polled";
    }
}

}  // namespace
}  // namespace vorlane::rigctl
