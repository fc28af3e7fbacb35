// SPDX-License-Identifier: GPL-3.0-or-later
// One server's connection and its rigctld session driven through a socket that records what goes
// out, with the clock in the test's hands: the order of the lines, what is not sent again, and
// when the connection is made.
#include "rig/rigctld_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "core/commands.h"
#include "recording.h"
#include "rig/recurrences.h"

namespace vorlane::rigctl {
namespace {

using std::chrono::milliseconds;

// A server's connection and the rigctld dialogue over it, wired as the bridge's programs wire them.
struct Server {
    Server(Endpoint endpoint, Socket& socket, const Log& log, bool named)
        : connection(std::move(endpoint), socket, log, named), session(connection, log) {}
    Connection connection;
    RigctldSession session;
};

class Link : public ::testing::Test {
  protected:
    // The panel's band click: the gain, then the tuning set.
    void Click(std::int32_t hz, std::int32_t mode, std::int32_t gain, std::int32_t span = 150000) {
        link.session.Post(command::kRfGain, gain, now);
        link.session.Post(command::kCentre, hz, now);
        link.session.Post(command::kSpan, span, now);
        link.session.Post(command::kMode, mode, now);
        link.session.Post(command::kFrequency, hz, now);
    }
    // Connects, answers the question of each connection (no VFO mode), and forgets both.
    void Connect() {
        link.connection.Run(now);
        ASSERT_EQ(socket.sent, Lines{std::string(kAskVfoMode)});
        Reply("0\n");
        socket.sent.clear();
        log.out.clear();
        log.problems.clear();
    }
    void Wait(milliseconds time) {
        now += time;
        link.connection.Run(now);
    }
    void Reply(const std::string& reply) {
        socket.awaiting = false;
        link.connection.Received(reply, now);
    }
    // The lines sent until nothing waits (the one in flight first), each answered with `reply`;
    // a new connection's question is answered "0" and left out.
    Lines Exchange(const char* reply = "RPRT 0\n", const char* vfo_mode = "0\n") {
        const std::size_t before = socket.sent.size() - (socket.awaiting ? 1 : 0);
        for (int i = 0; i < 100; ++i) {
            Wait(milliseconds(2));
            if (socket.awaiting)
                Reply(socket.sent.back() == kAskVfoMode ? vfo_mode : reply);
            else if (link.connection.Run(now) == Clock::time_point::max())
                break;  // nothing more to come
        }
        Lines lines;
        for (auto line = socket.sent.begin() + static_cast<long>(before); line != socket.sent.end();
             ++line)
            if (*line != kAskVfoMode) lines.push_back(*line);
        return lines;
    }
    std::size_t Count(const std::string& word) const {
        std::size_t count = 0;
        for (const auto& line : log.problems) count += line.find(word) != std::string::npos;
        return count;
    }

    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    RecordingSocket socket;
    RecordingLog log;
    Server link{{"127.0.0.1", "4532"}, socket, log, false};
    // Every line shown, to be checked; the levels have their own test.
    bool verbose = (log.verbosity = Verbosity::Verbose, true);
};

const Lines k40mLsb = {"F 7200000",
                       "M LSB 0",
                       "L PREAMP 0",
                       "L ATT 0",
                       "L SPECTRUM_MODE 2",
                       "L SPECTRUM_EDGE_LOW 7125000",
                       "L SPECTRUM_EDGE_HIGH 7275000"};

TEST_F(Link, AClickSendsItsFrequencyFirstOnceItIsWhole) {
    Connect();
    ASSERT_TRUE(link.connection.Connected());
    // A band click's commands some milliseconds apart, as window messages arrive under Wine.
    const std::vector<std::pair<std::int32_t, std::int32_t>> band_click = {
        {command::kRfGain, 1},
        {command::kCentre, 7200000},
        {command::kSpan, 150000},
        {command::kMode, 4},
        {command::kFrequency, 7200000}};
    for (const auto& [code, value] : band_click) {
        link.session.Post(code, value, now);
        Wait(milliseconds(4));
        if (code != command::kFrequency) {
            EXPECT_TRUE(socket.sent.empty()) << "after " << code;
        }
    }
    EXPECT_EQ(Exchange(), k40mLsb);
    EXPECT_EQ(log.out.front(), "sent F 7200000");

    // The frequency that ends a set waits only for the quiet that tells the click is over.
    link.session.Post(command::kFrequency, 7100000, now);
    EXPECT_EQ(link.connection.Run(now), now + kSettle);
    // A gain alone waits a little longer, for a tuning set that may follow it.
    Exchange();
    link.session.Post(command::kRfGain, 3, now);
    EXPECT_EQ(link.connection.Run(now), now + kGainSettle);
    Wait(kGainSettle);
    EXPECT_EQ(socket.sent.back(), "L PREAMP 0");
}

TEST_F(Link, TheRigIsLeftToItsOtherClientsForAMomentAfterTheFrequency) {
    Connect();
    Click(7200000, 4, 1);
    Wait(milliseconds(1));
    ASSERT_EQ(socket.sent, Lines{"F 7200000"});
    Reply("RPRT 0\n");
    EXPECT_EQ(link.connection.Run(now), now + kOthersTurn);
    EXPECT_EQ(socket.sent.size(), 1u);
    Wait(kOthersTurn);
    EXPECT_EQ(socket.sent.back(), "M LSB 0");
    Reply("RPRT 0\n");
    link.connection.Run(now);
    EXPECT_EQ(socket.sent.back(), "L PREAMP 0") << "the rest goes at once";
}

TEST_F(Link, ASetThatNeverEndsHoldsTheRigBackNoLongerThanTheBound) {
    Connect();
    link.session.Post(command::kMode, 4, now);
    EXPECT_EQ(link.connection.Run(now), now + kMaxHold);
    Wait(kMaxHold);
    EXPECT_EQ(socket.sent, Lines{"M LSB 0"});
}

TEST_F(Link, OnlyTheFrequencyAndTheModeGoOutAgainWhenTheRestIsWhatTheServerHas) {
    Connect();
    Click(7200000, 4, 1);
    EXPECT_EQ(Exchange(), k40mLsb);
    Click(7200000, 4, 1);
    EXPECT_EQ(Exchange(), (Lines{"F 7200000", "M LSB 0"}));
    Click(7100000, 4, 1);
    EXPECT_EQ(Exchange(), (Lines{"F 7100000", "M LSB 0", "L SPECTRUM_MODE 2",
                                 "L SPECTRUM_EDGE_LOW 7025000", "L SPECTRUM_EDGE_HIGH 7175000"}));
    Click(7100000, 4, 3);
    EXPECT_EQ(Exchange(), (Lines{"F 7100000", "M LSB 0", "L PREAMP 0", "L ATT 20"}));
    // Back to the gain before: the server last accepted another, so it goes out.
    link.session.Post(command::kRfGain, 1, now);
    EXPECT_EQ(Exchange(), (Lines{"L PREAMP 0", "L ATT 0"}));

    // A line that failed leaves its setting to be sent again.
    link.session.Post(command::kRfGain, 2, now);
    EXPECT_EQ(Exchange("RPRT -9\n"), (Lines{"L PREAMP 0", "L ATT 10"}));
    link.session.Post(command::kRfGain, 2, now);
    EXPECT_EQ(Exchange(), (Lines{"L PREAMP 0", "L ATT 10"}));

    // A new connection knows nothing accepted: everything goes out.
    link.connection.Closed(now);
    Click(7100000, 4, 2);
    EXPECT_EQ(Exchange(),
              (Lines{"F 7100000", "M LSB 0", "L PREAMP 0", "L ATT 10", "L SPECTRUM_MODE 2",
                     "L SPECTRUM_EDGE_LOW 7025000", "L SPECTRUM_EDGE_HIGH 7175000"}));
}

TEST_F(Link, AClickWhileASettingIsHalfSentGoesFirstAndTheStaleRestIsDropped) {
    Connect();
    Click(7200000, 4, 1);
    for (int i = 0; i < 4; ++i) {
        Wait(milliseconds(2));
        Reply("RPRT 0\n");
    }
    Wait(milliseconds(2));
    ASSERT_EQ(socket.sent.back(), "L SPECTRUM_MODE 2");
    Click(14225000, 3, 1);  // while the spectrum's first line is in flight
    Reply("RPRT 0\n");
    EXPECT_EQ(Exchange(), (Lines{"F 14225000", "M USB 0", "L SPECTRUM_MODE 2",
                                 "L SPECTRUM_EDGE_LOW 14150000", "L SPECTRUM_EDGE_HIGH 14300000"}));
}

TEST_F(Link, AGainCutShortByANewerClickIsNoLongerWhatTheServerHas) {
    Connect();
    Click(14225000, 3, 0);  // 20 m at +10 dB: the server has PREAMP 10 and ATT 0
    Exchange();
    Click(7200000, 4, 1);  // 40 m at +0 dB
    while (socket.sent.back() != "L PREAMP 0") {
        Wait(milliseconds(2));
        if (socket.awaiting) Reply("RPRT 0\n");
    }
    // 20 m again while the gain's first line is in flight: the rest of 40 m's gain is stale, but
    // the preamp is off now, so 20 m's +10 dB is not what the server has. 40 m's window never
    // went out: the server still has 20 m's.
    Click(14225000, 3, 0);
    Reply("RPRT 0\n");
    EXPECT_EQ(Exchange(), (Lines{"F 14225000", "M USB 0", "L PREAMP 10", "L ATT 0"}));
}

TEST_F(Link, ABurstSendsOnlyItsLastValuesAfterTheLineInFlight) {
    Connect();
    Click(7000000, 3, 0);
    Wait(milliseconds(2));
    ASSERT_EQ(socket.sent, Lines{"F 7000000"});
    for (std::int32_t step = 1; step < 100; ++step) {
        Click(7000000 + step * 1000, 3 + step % 3, step % 4);
        now += std::chrono::microseconds(20);
        link.connection.Run(now);
    }
    Reply("RPRT 0\n");
    EXPECT_EQ(Exchange(),
              (Lines{"F 7099000", "M USB 0", "L PREAMP 0", "L ATT 20", "L SPECTRUM_MODE 2",
                     "L SPECTRUM_EDGE_LOW 7024000", "L SPECTRUM_EDGE_HIGH 7174000"}));
}

TEST_F(Link, ABurstOfClicksSomeMillisecondsApartSendsOnlyItsFirstAndLastFrequency) {
    Connect();
    // Ten clicks 2 ms apart, longer than kSettle, the rig answering at once: the first click
    // goes out alone, then the gap it left tells the bridge to wait for the burst's end.
    std::int32_t hz = 7000000;
    Lines frequencies;
    for (int i = 0; i < 10; ++i) {
        Click(hz += 1000, 3, 1);
        for (int tick = 0; tick < 20; ++tick) {
            now += std::chrono::microseconds(100);
            link.connection.Run(now);
            if (socket.awaiting) Reply("RPRT 0\n");
        }
    }
    for (const std::string& line : socket.sent)
        if (line.rfind("F ", 0) == 0) frequencies.push_back(line);
    for (const std::string& line : Exchange())
        if (line.rfind("F ", 0) == 0) frequencies.push_back(line);
    EXPECT_EQ(frequencies, (Lines{"F 7001000", "F 7010000"}));

    // A click on its own, long after the burst, waits only kSettle.
    Wait(milliseconds(100));
    link.session.Post(command::kFrequency, 7100000, now);
    EXPECT_EQ(link.connection.Run(now), now + kSettle);
}

TEST_F(Link, AStreamOfCommandsHoldsTheRigBackNoLongerThanTheBound) {
    Connect();
    const auto start = now;
    for (int i = 0; socket.sent.empty() && i < 1000; ++i) {
        link.session.Post(command::kFrequency, 7000000 + i, now);
        now += std::chrono::microseconds(500);
        link.connection.Run(now);
    }
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_LE(now - start, kMaxHold + milliseconds(1));
}

TEST_F(Link, AServerThatClosesAnIdleConnectionIsLeftAloneUntilTheNextCommand) {
    Connect();
    Click(7200000, 4, 1);
    Exchange();
    link.connection.Closed(now);  // another client took the server's one place
    EXPECT_EQ(link.connection.Run(now), Clock::time_point::max());
    Wait(std::chrono::seconds(10));
    EXPECT_EQ(socket.opens, 1) << "no reconnection while nothing waits";
    EXPECT_EQ(log.problems.back(),
              "127.0.0.1:4532: server closed the connection; connecting again at the next command");

    link.session.Post(command::kRfGain, 1, now);
    link.connection.Run(now);
    EXPECT_EQ(socket.opens, 2) << "at once";
    EXPECT_EQ(Exchange(),
              (Lines{"F 7200000", "M LSB 0", "L PREAMP 0", "L ATT 0", "L SPECTRUM_MODE 2",
                     "L SPECTRUM_EDGE_LOW 7125000", "L SPECTRUM_EDGE_HIGH 7275000"}))
        << "the latest values of everything, to a server that may have been restarted";
    EXPECT_EQ(Count("no server"), 0u);
}

TEST_F(Link, WhileSomethingWaitsALostServerIsTriedAgainAfterAGrowingPause) {
    Connect();
    Click(7200000, 4, 1);
    Wait(milliseconds(2));
    link.connection.Closed(now);  // with "F 7200000" unanswered
    socket.opening = Socket::Progress::Failed;
    std::vector<long> pauses;
    auto last = now;
    while (pauses.size() < 6) {
        const int opens = socket.opens;
        Wait(milliseconds(10));
        if (socket.opens != opens) {
            pauses.push_back(
                static_cast<long>(std::chrono::duration_cast<milliseconds>(now - last).count()));
            last = now;
        }
    }
    EXPECT_EQ(pauses, (std::vector<long>{100, 200, 400, 800, 1600, 2000}));
    EXPECT_EQ(log.problems.size(), 1u) << "one outage, told once";
    EXPECT_EQ(log.problems.back(), "127.0.0.1:4532: server closed the connection; retrying");

    socket.opening = Socket::Progress::Done;
    Wait(std::chrono::seconds(2));
    EXPECT_EQ(Exchange(), k40mLsb);
    EXPECT_EQ(log.problems.back(), "connected to 127.0.0.1:4532");
}

TEST_F(Link, NoServerAtStartUpIsToldOnceAndTriedAgainWhenACommandArrives) {
    socket.opening = Socket::Progress::Failed;
    link.connection.Run(now);
    EXPECT_EQ(log.problems, Lines{"127.0.0.1:4532: no server (Connection refused); "
                                  "connecting again at the next command"});
    EXPECT_EQ(link.connection.Run(now), Clock::time_point::max());
    link.session.Post(command::kMode, 3, now);
    link.connection.Run(now);
    EXPECT_EQ(socket.opens, 2);
    EXPECT_EQ(log.problems.size(), 1u);
}

TEST_F(Link, AReplyLongerThanTheBoundDropsTheConnection) {
    Connect();
    link.session.Post(command::kFrequency, 7200000, now);
    Wait(milliseconds(2));
    Reply("RPRT 0" + std::string(kMaxReplyLength, 'x'));
    EXPECT_FALSE(socket.open);
    EXPECT_FALSE(link.connection.Connected());
    ASSERT_EQ(log.problems.size(), 2u);
    EXPECT_NE(log.problems[0].find("answered \"RPRT 0xxx"), std::string::npos) << log.problems[0];
    EXPECT_NE(log.problems[0].find("...\" to \"F 7200000\""), std::string::npos) << log.problems[0];
    EXPECT_EQ(log.problems[1], "127.0.0.1:4532: a reply longer than 256 characters; retrying");
    EXPECT_EQ(link.connection.Run(now), now + milliseconds(100))
        << "backs off, the frequency still waits";
}

TEST_F(Link, ARefusalIsToldOnceForTheWholeRunAndTriedAgainOnANewConnection) {
    Connect();
    for (int connection = 0; connection < 3; ++connection) {
        link.session.Post(command::kRfGain, 1, now);
        EXPECT_EQ(Exchange("RPRT 1\n"), (Lines{"L PREAMP 0", "L ATT 0"}));
        link.session.Post(command::kRfGain, 2, now);
        EXPECT_EQ(Exchange(), Lines{}) << "refused on this connection: not sent";
        link.connection.Closed(now);
        link.connection.Run(now);
    }
    EXPECT_EQ(Count("not sent again"), 2u);
}

TEST_F(Link, SeveralServersNameTheServerInEachLineSent) {
    Server named({"::1", "4533"}, socket, log, true);
    named.connection.Run(now);
    named.connection.Received("0\n", now);
    named.session.Post(command::kFrequency, 7200000, now);
    named.connection.Run(now + milliseconds(2));
    named.connection.Received("RPRT 0\n", now);
    EXPECT_EQ(log.out, (Lines{"sent \\chk_vfo to [::1]:4533", "got 0 from [::1]:4533",
                              "sent F 7200000 to [::1]:4533", "got RPRT 0 from [::1]:4533"}));
}

TEST_F(Link, AfterAQuietCloseTheNextOutageIsToldOnceAndTheReturnToo) {
    // What the next command finds: a server gone, or one that accepts and never answers.
    const std::vector<std::pair<Socket::Progress, std::string>> cases = {
        {Socket::Progress::Failed, "127.0.0.1:4532: no server (Connection refused); retrying"},
        {Socket::Progress::Done, "127.0.0.1:4532: no answer within 5 s; retrying"},
    };
    for (const auto& [opening, outage] : cases) {
        now += Recurrences::kWindow;  // each case a trouble of its own, not the last one back
        socket.sent.clear();
        Click(7200000, 4, 1);
        Exchange();
        log.problems.clear();
        link.connection.Closed(now);
        socket.opening = opening;
        link.session.Post(command::kFrequency, 7100000, now);
        for (int i = 0; i < 10; ++i) Wait(std::chrono::seconds(3));
        EXPECT_EQ(log.problems, (Lines{"127.0.0.1:4532: server closed the connection; "
                                       "connecting again at the next command",
                                       outage}));
        socket.opening = Socket::Progress::Done;  // the server back, or answering again
        for (int i = 0; i < 10 && !socket.awaiting; ++i) Wait(std::chrono::seconds(1));
        Exchange();
        EXPECT_EQ(log.problems.back(), "connected to 127.0.0.1:4532") << outage;
    }
}

TEST_F(Link, AServerInVfoModeGetsTheVfoBeforeEachCommandsArguments) {
    const std::vector<std::pair<const char*, Lines>> cases = {
        {"1\n", {"F currVFO 7200000", "M currVFO LSB 0", "L currVFO PREAMP 0", "L currVFO ATT 0"}},
        {"CHKVFO 1\n",
         {"F currVFO 7200000", "M currVFO LSB 0", "L currVFO PREAMP 0", "L currVFO ATT 0"}},
        {"0\n", {"F 7200000", "M LSB 0", "L PREAMP 0", "L ATT 0"}},
        {"RPRT -11\n", {"F 7200000", "M LSB 0", "L PREAMP 0", "L ATT 0"}},  // does not know it
    };
    for (const auto& [answer, lines] : cases) {
        Click(7200000, 4, 1);
        link.connection.Run(now);
        ASSERT_EQ(socket.sent.back(), kAskVfoMode);
        Reply(answer);
        const Lines sent = Exchange();
        EXPECT_EQ(Lines(sent.begin(), sent.begin() + 4), lines) << answer;
        link.connection.Closed(now);
    }
}

TEST_F(Link, EveryAddressIsTriedInTurnBeforeTheServerIsCalledAbsent) {
    socket.addresses = {"::1", "127.0.0.1"};
    socket.openings = {Socket::Progress::Failed, Socket::Progress::Pending};
    link.connection.Run(now);
    EXPECT_EQ(socket.tried, (Lines{"::1", "127.0.0.1"}));
    ASSERT_TRUE(link.connection.Connecting());
    link.connection.Opened();
    Click(7200000, 4, 1);
    EXPECT_EQ(Exchange().front(), "F 7200000");
    EXPECT_EQ(log.problems, Lines{"connected to 127.0.0.1:4532"});

    // A pending connection that fails, or one that never comes, moves on to the next address.
    link.connection.Closed(now);
    log.problems.clear();
    socket.openings = {Socket::Progress::Pending, Socket::Progress::Failed};
    link.session.Post(command::kFrequency, 7100000, now);
    link.connection.Run(now);
    Wait(kReplyTimeout);
    EXPECT_EQ(log.problems,
              Lines{"127.0.0.1:4532: no server (::1: no connection within 5 s; 127.0.0.1: "
                    "Connection refused); retrying"});
}

TEST_F(Link, ALookupHoldsNothingAndItsFailureIsAnOutage) {
    socket.lookup = Socket::Progress::Pending;
    EXPECT_EQ(link.connection.Run(now), now + kReplyTimeout)
        << "until the platform has the addresses, or it is time to say the lookup is slow";
    EXPECT_TRUE(link.connection.Resolving());
    EXPECT_EQ(socket.opens, 0);
    socket.addresses.clear();
    link.connection.Resolved("Name or service not known", now);
    EXPECT_EQ(log.problems, Lines{"127.0.0.1:4532: no address (Name or service not known); "
                                  "connecting again at the next command"});
    link.connection.Resolved("", now);  // a lookup dropped before it ended changes nothing
    EXPECT_EQ(log.problems.size(), 1u);
}

TEST_F(Link, AGainClickedOnItsOwnIsSentEvenWhenTheServerHasIt) {
    Connect();
    Click(7200000, 4, 1);
    Exchange();
    // Another client set the attenuator; the operator clicks the gain the bridge sent last.
    link.session.Post(command::kRfGain, 1, now);
    EXPECT_EQ(Exchange(), (Lines{"L PREAMP 0", "L ATT 0"}));
    link.session.Post(command::kRfGain, 1, now);
    EXPECT_EQ(Exchange(), (Lines{"L PREAMP 0", "L ATT 0"}));
    // The gain a band click carries is sent only when it differs.
    Click(7200000, 4, 1);
    EXPECT_EQ(Exchange(), (Lines{"F 7200000", "M LSB 0"}));
}

TEST_F(Link, EachLevelShowsItsLines) {
    struct Case {
        Verbosity verbosity;
        std::size_t out;
        std::size_t problems;
    };
    // A connection, a frequency, a skipped mode, a gain half refused, then an outage with a
    // frequency in flight: nine lines sent or received; connected, skipped, refused, the outage.
    for (const auto& [verbosity, out, problems] :
         {Case{Verbosity::Quiet, 0, 1}, Case{Verbosity::Normal, 0, 4},
          Case{Verbosity::Verbose, 9, 4}}) {
        RecordingLog levelled;
        levelled.verbosity = verbosity;
        RecordingSocket server;
        Server other({"127.0.0.1", "4532"}, server, levelled, false);
        other.connection.Run(now);
        other.connection.Received("0\n", now);
        other.session.Post(command::kFrequency, 7200000, now);
        other.session.Post(command::kMode, 99, now);
        other.connection.Run(now + milliseconds(1));
        other.connection.Received("RPRT 0\n", now);
        other.session.Post(command::kRfGain, 2, now);
        other.connection.Run(now + milliseconds(20));
        other.connection.Received("RPRT 0\n", now);
        other.connection.Run(now + milliseconds(20));
        other.connection.Received("RPRT -11\n", now);
        other.session.Post(command::kFrequency, 7100000, now);
        other.connection.Run(now + milliseconds(40));
        other.connection.Closed(now);
        EXPECT_EQ(levelled.out.size(), out) << static_cast<int>(verbosity);
        EXPECT_EQ(levelled.problems.size(), problems) << static_cast<int>(verbosity);
    }
}

TEST_F(Link, AServerThatAnswersOnlyTheVfoQuestionIsOneOutageWithAGrowingPause) {
    // Each connection: the question answered, then closed half way through the answer to the
    // first command, for a minute.
    Connect();
    Click(7200000, 4, 1);
    std::vector<long> pauses;
    auto last = now;
    int opens = socket.opens;
    for (int i = 0; i < 6000; ++i) {
        Wait(milliseconds(10));
        if (socket.opens != opens) {
            pauses.push_back(
                static_cast<long>(std::chrono::duration_cast<milliseconds>(now - last).count()));
            last = now;
            opens = socket.opens;
        }
        if (socket.awaiting && socket.sent.back() == kAskVfoMode) {
            Reply("0\n");
            link.connection.Run(now);
        }
        if (socket.awaiting) {
            link.connection.Received("RPR", now);
            link.connection.Closed(now);
        }
    }
    ASSERT_GE(pauses.size(), 7u);
    EXPECT_EQ(std::vector<long>(pauses.begin() + 1, pauses.begin() + 7),
              (std::vector<long>{200, 400, 800, 1600, 2000, 2000}))
        << "the answer to the question starts no pause afresh";
    EXPECT_LE(socket.opens, 35);
    EXPECT_EQ(log.problems, Lines{"127.0.0.1:4532: server closed the connection; retrying"});
}

TEST_F(Link, AServerThatKeepsClosingIsToldOnceAMinuteWithACount) {
    // A server that closes after each answered line while the next waits; one that serves one
    // client at a time, knocked off by another client after each click. A click every 1.5 s for
    // nearly three minutes, as an operator tuning around; the counts' numbers shown as N.
    const std::string closed = "127.0.0.1:4532: server closed the connection";
    const std::string connected = "connected to 127.0.0.1:4532";
    const std::string count = closed + " again N times in the last minute";
    struct Case {
        bool waiting;  // the close comes while a line waits
        Lines normal;
        Lines quiet;
    };
    const std::vector<Case> cases = {
        {true,
         {connected, closed + "; retrying", connected, count, connected, count, connected},
         {closed + "; retrying", connected, count, connected, count, connected}},
        {false,
         {connected, closed + "; connecting again at the next command", connected, count, count},
         {count, count}},
    };
    const auto shown = [](const Lines& lines) {
        Lines numbered;
        for (const auto& line : lines)
            numbered.push_back(
                std::regex_replace(line, std::regex("again [0-9]+ times"), "again N times"));
        return numbered;
    };
    for (const auto& [waiting, normal, quiet] : cases) {
        for (const Verbosity verbosity : {Verbosity::Normal, Verbosity::Quiet}) {
            RecordingLog journal;
            journal.verbosity = verbosity;
            RecordingSocket server;
            Server other({"127.0.0.1", "4532"}, server, journal, false);
            for (int click = 0; click < 110; ++click) {
                other.session.Post(command::kFrequency, 7000000 + click * 1000, now);
                other.session.Post(command::kMode, 4, now);
                for (int step = 0; step < 150; ++step) {
                    now += milliseconds(10);
                    other.connection.Run(now);
                    if (!server.awaiting) continue;
                    server.awaiting = false;
                    const bool question = server.sent.back() == kAskVfoMode;
                    other.connection.Received(question ? "0\n" : "RPRT 0\n", now);
                    if (!question && server.sent.back().starts_with("F ") == waiting)
                        other.connection.Closed(now);
                }
            }
            EXPECT_EQ(shown(journal.problems), verbosity == Verbosity::Quiet ? quiet : normal)
                << waiting;
            EXPECT_LT(server.opens, waiting ? 150 : 130) << "a pause before each connection";
        }
    }
}

// A reply that says the radio did not answer the server, and how the log quotes it.
class RadioSilence : public Link,
                     public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

INSTANTIATE_TEST_SUITE_P(
    Codes, RadioSilence,
    ::testing::Values(std::pair<std::string, std::string>{"RPRT -5\n", "\"RPRT -5\" (timed out)"},
                      std::pair<std::string, std::string>{"RPRT -6\n",
                                                          "\"RPRT -6\" (input/output error)"},
                      std::pair<std::string, std::string>{
                          "RPRT -20\n", "\"RPRT -20\" (the radio is switched off)"}));

TEST_P(RadioSilence, IsToldOnceAndTheLatestValuesGoAgainUntilTheRadioTakesThem) {
    const auto& [silence, quoted] = GetParam();
    Connect();
    Click(14225000, 3, 1);
    Exchange();
    socket.sent.clear();
    Click(7030000, 5, 3);
    // Switched off: every frequency fails, and goes again after a growing pause.
    std::vector<long> pauses;
    auto last = now;
    for (int i = 0; i < 800 && pauses.size() < 6; ++i) {
        Wait(milliseconds(10));
        if (!socket.awaiting) continue;
        ASSERT_EQ(socket.sent.back(), "F 7030000");
        pauses.push_back(
            static_cast<long>(std::chrono::duration_cast<milliseconds>(now - last).count()));
        last = now;
        Reply(silence);
    }
    EXPECT_EQ(std::vector<long>(pauses.begin() + 1, pauses.end()),
              (std::vector<long>{100, 200, 400, 800, 1600}));
    EXPECT_EQ(log.problems,
              Lines{"127.0.0.1:4532: the radio does not answer: the server answered " + quoted +
                    " to \"F 7030000\"; sending the latest values again"});
    // A newer click supersedes what waits; the radio back, it gets every setting again.
    Click(7025000, 5, 2);
    for (int i = 0; i < 300 && !socket.awaiting; ++i) Wait(milliseconds(10));
    EXPECT_EQ(Exchange(),
              (Lines{"F 7025000", "M CW 0", "L PREAMP 0", "L ATT 10", "L SPECTRUM_MODE 2",
                     "L SPECTRUM_EDGE_LOW 6950000", "L SPECTRUM_EDGE_HIGH 7100000"}));
    EXPECT_EQ(log.problems.back(), "127.0.0.1:4532: the radio answers again");
    EXPECT_EQ(log.problems.size(), 2u);
}

TEST_F(Link, ACommandTheRadioNeverAnswersWhileItAnswersTheRestIsGivenUp) {
    // A rig that times out on its missing spectrum display only.
    Connect();
    Click(7200000, 4, 1);
    Lines sent;
    for (int i = 0; i < 1000; ++i) {
        Wait(milliseconds(10));
        if (!socket.awaiting) continue;
        sent.push_back(socket.sent.back());
        Reply(socket.sent.back() == "L SPECTRUM_MODE 2" ? "RPRT -5\n" : "RPRT 0\n");
    }
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "F 7200000"), 3) << "two rounds again, no more";
    EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()),
              (Lines{"L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW 7125000",
                     "L SPECTRUM_EDGE_HIGH 7275000"}));
    EXPECT_EQ(log.problems.back(),
              "127.0.0.1:4532 answered \"RPRT -5\" (timed out) to \"L SPECTRUM_MODE 2\" each time: "
              "not sent again");
    Click(7100000, 4, 1);
    EXPECT_EQ(Exchange(), (Lines{"F 7100000", "M LSB 0", "L SPECTRUM_EDGE_LOW 7025000",
                                 "L SPECTRUM_EDGE_HIGH 7175000"}));
}

TEST_F(Link, WhatTheRigCannotDoIsToldOnceWithItsMeaningAndNotSentAgain) {
    struct Case {
        const char* reply;
        const char* told;
        Lines again;  // the same gain clicked again
    };
    const std::vector<Case> cases = {
        {"RPRT -11\n",
         "\"RPRT -11\" (not available on this rig) to \"L PREAMP 0\": not sent again",
         {"L ATT 10"}},
        {"RPRT -4\n",
         "\"RPRT -4\" (not implemented for this rig) to \"L PREAMP 0\": not sent again",
         {"L ATT 10"}},
        {"RPRT 1\n",
         "\"RPRT 1\" (not supported by this server) to \"L PREAMP 0\": not sent again",
         {"L ATT 10"}},
        {"RPRT -1\n", "\"RPRT -1\" (invalid value) to \"L PREAMP 0\"", {"L PREAMP 0", "L ATT 10"}},
        {"RPRT -9\n",
         "\"RPRT -9\" (rejected by the rig) to \"L PREAMP 0\"",
         {"L PREAMP 0", "L ATT 10"}},
    };
    for (const auto& [reply, told, again] : cases) {
        RecordingLog fresh;
        fresh.verbosity = Verbosity::Normal;
        RecordingSocket server;
        Server other({"127.0.0.1", "4532"}, server, fresh, false);
        other.connection.Run(now);
        other.connection.Received("0\n", now);
        for (int click = 0; click < 2; ++click) {
            server.sent.clear();
            other.session.Post(command::kRfGain, 2, now);
            now += kGainSettle;
            for (int step = 0; step < 3; ++step) {
                other.connection.Run(now);
                if (server.awaiting) {
                    server.awaiting = false;
                    other.connection.Received(
                        server.sent.back() == "L PREAMP 0" ? reply : "RPRT 0\n", now);
                }
                now += milliseconds(1);
            }
            if (click == 1) {
                EXPECT_EQ(server.sent, again) << reply;
            }
            now += milliseconds(100);
            EXPECT_EQ(other.connection.Run(now), Clock::time_point::max())
                << reply << " is not sent again";
        }
        EXPECT_EQ(fresh.problems, (Lines{"connected to 127.0.0.1:4532",
                                         std::string("127.0.0.1:4532 answered ") + told}))
            << "once for the run";
    }
}

TEST_F(Link, ACommandTheServerHoldsForTheRadioIsToldOnceAsTheRadioNotAnswering) {
    // rigctld for a radio switched off, for a quarter of an hour: each command unanswered for
    // more than 5 s; the question of each new connection answered at once at first, and later
    // held as well, behind the commands that wait for the radio.
    Connect();
    log.problems.clear();
    Click(7200000, 4, 1);
    for (int i = 0; i < 900; ++i) {
        Wait(std::chrono::seconds(1));
        if (i < 450 && socket.awaiting && socket.sent.back() == kAskVfoMode) Reply("0\n");
    }
    EXPECT_EQ(log.problems, Lines{"127.0.0.1:4532: the radio does not answer: the server answers, "
                                  "but not \"F 7200000\" within 5 s; sending the latest values "
                                  "again"});
    EXPECT_GE(socket.opens, 100) << "tried again and again";
    // Switched on.
    for (int i = 0; i < 10 && !(socket.awaiting && socket.sent.back() != kAskVfoMode); ++i) {
        Wait(std::chrono::seconds(1));
        if (socket.awaiting && socket.sent.back() == kAskVfoMode) Reply("0\n");
    }
    EXPECT_EQ(Exchange(), k40mLsb);
    EXPECT_EQ(log.problems.back(), "127.0.0.1:4532: the radio answers again");
    EXPECT_EQ(log.problems.size(), 2u);
}

TEST_F(Link, AConnectionSaysWhichAddressItReached) {
    const std::vector<std::pair<Endpoint, std::string>> cases = {
        {{"localhost", "4532"}, "connected to localhost:4532 (::1)"},
        {{"::1", "4532"}, "connected to [::1]:4532"},
    };
    socket.addresses = {"::1"};
    for (const auto& [server, told] : cases) {
        RecordingLog fresh;
        Server other(server, socket, fresh, false);
        other.connection.Run(now);
        other.connection.Received("0\n", now);
        EXPECT_EQ(fresh.problems, Lines{told});
    }
}

TEST_F(Link, ALookupThatHangsIsToldOnceAfterTheTimeout) {
    socket.lookup = Socket::Progress::Pending;
    link.connection.Run(now);
    Wait(kReplyTimeout - milliseconds(1));
    EXPECT_TRUE(log.problems.empty());
    EXPECT_EQ(link.connection.Run(now), now + milliseconds(1));
    Wait(milliseconds(1));
    EXPECT_EQ(log.problems,
              Lines{"127.0.0.1:4532: the server's name is still being looked up, after 5 s"});
    EXPECT_EQ(link.connection.Run(now), Clock::time_point::max());
    Wait(std::chrono::minutes(1));
    EXPECT_EQ(log.problems.size(), 1u) << "once";
    link.connection.Resolved("", now);
    link.connection.Run(now);
    link.connection.Received("0\n", now);
    EXPECT_EQ(log.problems.back(), "connected to 127.0.0.1:4532");
}

TEST_F(Link, AGainClickedAgainWhileItsEqualIsOnItsWayGoesOutAfterIt) {
    Connect();
    Click(7200000, 4, 1);
    Exchange();
    link.session.Post(command::kRfGain, 3, now);
    Wait(kGainSettle);
    ASSERT_EQ(socket.sent.back(), "L PREAMP 0");
    Reply("RPRT 0\n");
    link.connection.Run(now);
    ASSERT_EQ(socket.sent.back(), "L ATT 20");
    // Another client sets the attenuator; the operator clicks -20 dB again.
    link.session.Post(command::kRfGain, 3, now);
    Reply("RPRT 0\n");
    EXPECT_EQ(Exchange(), (Lines{"L PREAMP 0", "L ATT 20"}));
    // Answered: the band click's equal gain is what the server has.
    Click(7200000, 4, 3);
    EXPECT_EQ(Exchange(), (Lines{"F 7200000", "M LSB 0"}));
}

}  // namespace
}  // namespace vorlane::rigctl
