// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-rigctl's command line, as getopt_long reads it on each platform.
#include "rig/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane::rigctl {
namespace {

// Feeds whole command lines to ReadOptions and checks the outcome, the filled options and the
// wording of the problem. Parse turns a list of words into the argc and argv the parser expects
// and packs its answers into one Result, starting from fresh Options on each call. Names then
// flattens the parsed servers into HOST:PORT strings, so one comparison covers their number, their
// order and the brackets around an IPv6 address. Most tests are tables of such command lines with
// the expected answer beside them.
struct Result {
    cli::Outcome parsed;
    Options options;
    std::string problem;
};

// Takes the words by value because it adds to them and hands out mutable pointers into its own
// copies. Those copies end with the call, so nothing in the Result may point into them.
Result Parse(std::vector<std::string> arguments) {
    // The program name must go in before the pointers are gathered: inserting at the front shifts
    // the strings and may reallocate the vector, which would leave earlier pointers stale.
    arguments.insert(arguments.begin(), "vorlane-rigctl");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    // C ends argv with a null pointer that argc does not count, so the count passed below is that
    // of the strings: three for "--port 7356".
    argv.push_back(nullptr);
    Result result;
    cli::Reading reading =
        ReadOptions(static_cast<int>(arguments.size()), argv.data(), result.options);
    result.parsed = reading.outcome;
    result.problem = std::move(reading.problem);
    return result;
}

std::vector<std::string> Names(const Options& options) {
    std::vector<std::string> names;
    for (const auto& server : options.servers) names.push_back(server.Name());
    return names;
}

TEST(RigOptions, GoodCommandLinesNameTheirServers) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{}, {"127.0.0.1:4532"}},
        {{"--port", "7356"}, {"127.0.0.1:7356"}},
        {{"--port=7356"}, {"127.0.0.1:7356"}},
        {{"--host", "radio.local"}, {"radio.local:4532"}},
        {{"--host=::1", "--port=1"}, {"[::1]:1"}},
        {{"--port", "65535"}, {"127.0.0.1:65535"}},
        {{"--server", "127.0.0.1:4532", "--server=localhost:7356"},
         {"127.0.0.1:4532", "localhost:7356"}},
        {{"--server", "[::1]:4532"}, {"[::1]:4532"}},
        {{"--server", "[fe80::1%eth0]:4532"}, {"[fe80::1%eth0]:4532"}},
        {{"--server", "sdr:7356", "--port", "4533"}, {"127.0.0.1:4533", "sdr:7356"}},
    };
    for (const auto& [arguments, names] : cases) {
        const Result result = Parse(arguments);
        EXPECT_EQ(result.parsed, cli::Outcome::Run) << result.problem;
        EXPECT_EQ(Names(result.options), names) << result.problem;
    }
    // The last row gives the same level twice, short and long, which is no conflict; quiet
    // together with verbose is one.
    const std::vector<std::pair<std::vector<std::string>, Verbosity>> levels = {
        {{}, Verbosity::Normal},      {{"--quiet"}, Verbosity::Quiet},
        {{"-q"}, Verbosity::Quiet},   {{"--verbose"}, Verbosity::Verbose},
        {{"-v"}, Verbosity::Verbose}, {{"-v", "--verbose"}, Verbosity::Verbose},
    };
    for (const auto& [arguments, verbosity] : levels)
        EXPECT_EQ(Parse(arguments).options.verbosity, verbosity)
            << testing::PrintToString(arguments);
}

TEST(RigOptions, FollowingTheRigAndEachServersOffset) {
    const Result plain = Parse({});
    EXPECT_FALSE(plain.options.follow.follow);
    EXPECT_TRUE(plain.options.follow.hold_while_transmitting);
    EXPECT_EQ(plain.options.follow.poll, kDefaultPoll);
    EXPECT_EQ(plain.options.offsets_hz, std::vector<std::int32_t>{0});

    // An --offset belongs to the --server most recently named, so +125000000 goes to sdr:4533,
    // while gqrx carries its own after the comma. The server made from --port moves to the front
    // and takes offset 0 with it, and rig:4532 has none given, hence 0, 0, -12000, 125000000. The
    // offsets must stay in step with the servers, index by index.
    const Result result =
        Parse({"--follow", "--both-ways", "--poll=100", "--tune-while-transmitting", "--server",
               "rig:4532", "--server", "gqrx:7356,offset=-12000", "--server", "sdr:4533",
               "--offset", "+125000000", "--port", "4534"});
    ASSERT_EQ(result.parsed, cli::Outcome::Run) << result.problem;
    EXPECT_EQ(Names(result.options),
              (std::vector<std::string>{"127.0.0.1:4534", "rig:4532", "gqrx:7356", "sdr:4533"}));
    EXPECT_EQ(result.options.offsets_hz, (std::vector<std::int32_t>{0, 0, -12000, 125000000}));
    EXPECT_TRUE(result.options.follow.follow);
    EXPECT_TRUE(result.options.follow.both_ways);
    // The option is the negation of the field: holding is the default, and
    // --tune-while-transmitting turns it off.
    EXPECT_FALSE(result.options.follow.hold_while_transmitting);
    EXPECT_EQ(result.options.follow.poll, std::chrono::milliseconds(100));
}

TEST(RigOptions, HelpAndVersionEndTheProgram) {
    EXPECT_EQ(Parse({"--help"}).parsed, cli::Outcome::Help);
    EXPECT_EQ(Parse({"-h"}).parsed, cli::Outcome::Help);
    // A valid option ahead of --help does not keep the help from being the outcome.
    EXPECT_EQ(Parse({"--port", "7356", "--help"}).parsed, cli::Outcome::Help);
    EXPECT_EQ(Parse({"--version"}).parsed, cli::Outcome::Version);
    EXPECT_EQ(Parse({"-V"}).parsed, cli::Outcome::Version);
    EXPECT_EQ(VersionLine(), "vorlane-rigctl 1.2");
    // Searching backwards from position 0 can match at the very start or not at all, so this is a
    // prefix test.
    EXPECT_EQ(Usage().rfind("usage: vorlane-rigctl ", 0), 0u);
}

TEST(RigOptions, ABadCommandLineNamesTheOptionAndWhatIsWrong) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--port", "99999"},
         "bad value '99999' for option '--port': not a port number from 1 to 65535"},
        {{"--port", "abc"},
         "bad value 'abc' for option '--port': not a port number from 1 to 65535"},
        {{"--port", "0"}, "bad value '0' for option '--port': not a port number from 1 to 65535"},
        {{"--port", "-1"}, "bad value '-1' for option '--port': not a port number from 1 to 65535"},
        {{"--port", ""}, "bad value '' for option '--port': not a port number from 1 to 65535"},
        {{"--port=4532x"},
         "bad value '4532x' for option '--port': not a port number from 1 to 65535"},
        {{"--port", "+4532"},
         "bad value '+4532' for option '--port': not a port number from 1 to 65535"},
        {{"--port", " 4532"},
         "bad value ' 4532' for option '--port': not a port number from 1 to 65535"},
        {{"--port", "65536"},
         "bad value '65536' for option '--port': not a port number from 1 to 65535"},
        {{"--port", "99999999999999999999"},
         "bad value '99999999999999999999' for option '--port': not a port number from 1 to 65535"},
        {{"--host", ""}, "bad value '' for option '--host': no host name"},
        {{"--host="}, "bad value '' for option '--host': no host name"},
        {{"--port"}, "option '--port' needs a value"},
        {{"--server"}, "option '--server' needs a value"},
        {{"--server", "localhost"}, "bad value 'localhost' for option '--server': not HOST:PORT"},
        {{"--server", ":4532"}, "bad value ':4532' for option '--server': no host before the port"},
        {{"--server", "localhost:"},
         "bad value 'localhost:' for option '--server': the port is not a number from 1 to 65535"},
        {{"--server", "localhost:0"},
         "bad value 'localhost:0' for option '--server': the port is not a number from 1 to 65535"},
        {{"--server", "::1:4532"},
         "bad value '::1:4532' for option '--server': an IPv6 address goes in brackets, as in "
         "[::1]:4532"},
        {{"--server", "[::1]4532"},
         "bad value '[::1]4532' for option '--server': not [IPv6 address]:PORT"},
        {{"--server", "[]:4532"},
         "bad value '[]:4532' for option '--server': no host before the port"},
        {{"--server", "a:1", "--server", "a:1"}, "the server 'a:1' is named twice"},
        {{"--server", "127.0.0.1:4532", "--port", "4532"},
         "the server '127.0.0.1:4532' is named twice"},
        {{"--loud"}, "unknown option '--loud'"},
        {{"--verbose=2"}, "option '--verbose' takes no value"},
        {{"-x"}, "unknown option '-x'"},
        {{"--quiet=yes"}, "option '--quiet' takes no value"},
        {{"4532"}, "unexpected argument '4532'"},
        // Two levels of the log at once: neither is taken, even beside --help.
        {{"--quiet", "--verbose"},
         "options '--quiet' and '--verbose' exclude each other: give one of them"},
        {{"-v", "-q"}, "options '--quiet' and '--verbose' exclude each other: give one of them"},
        {{"-qv", "--help"},
         "options '--quiet' and '--verbose' exclude each other: give one of them"},
        {{"--poll", "99"},
         "bad value '99' for option '--poll': not a whole number of milliseconds from 100 to "
         "60000"},
        {{"--poll", "1e3"},
         "bad value '1e3' for option '--poll': not a whole number of milliseconds from 100 to "
         "60000"},
        {{"--follow", "--poll"}, "option '--poll' needs a value"},
        {{"--both-ways"}, "--both-ways goes with --follow"},
        {{"--offset", "-12000"}, "--offset belongs to a server: give it after that --server"},
        {{"--server", "a:1", "--offset", "12k"},
         "bad value '12k' for option '--offset': not a whole number of hertz from -1000000000 to "
         "1000000000"},
        {{"--server", "a:1,offset=3000000000"},
         "bad value 'a:1,offset=3000000000' for option '--server': the offset is not a whole "
         "number of hertz from -1000000000 to 1000000000"},
        {{"--server", "a:1,gain=3"},
         "bad value 'a:1,gain=3' for option '--server': after the port only ,offset=HZ may follow"},
        {{"--server", "a:1,offset=5", "--server", "a:1"}, "the server 'a:1' is named twice"},
    };
    for (const auto& [arguments, problem] : cases) {
        const Result result = Parse(arguments);
        EXPECT_EQ(result.parsed, cli::Outcome::Mistake) << arguments.front();
        EXPECT_EQ(result.problem, problem);
    }
    // One server more than the limit, with ports 1 to 33 so that no two are equal and the
    // duplicate check cannot answer first. The expected text spells out 32, so it must change
    // together with kMaxServers.
    std::vector<std::string> many;
    for (int port = 1; port <= static_cast<int>(kMaxServers) + 1; ++port)
        many.push_back("--server=h:" + std::to_string(port));
    EXPECT_EQ(Parse(many).problem, "more than 32 servers");
}

TEST(RigOptions, AnAbbreviationIsOfOneOptionOrAmbiguous) {
    // Each shortened name fits a single option, and values work both after a space and after an
    // equals sign. The 5 lands on a:1, the server named before it, and --t stands for
    // --tune-while-transmitting, which is why the hold is off below.
    const Result taken =
        Parse({"--serv", "a:1", "--fol", "--both", "--pol=200", "--o", "5", "--t"});
    ASSERT_EQ(taken.parsed, cli::Outcome::Run) << taken.problem;
    EXPECT_EQ(Names(taken.options), (std::vector<std::string>{"a:1"}));
    EXPECT_EQ(taken.options.offsets_hz, std::vector<std::int32_t>{5});
    EXPECT_EQ(taken.options.follow.poll, std::chrono::milliseconds(200));
    EXPECT_FALSE(taken.options.follow.hold_while_transmitting);
    EXPECT_EQ(Parse({"--verb"}).options.verbosity, Verbosity::Verbose);
    EXPECT_EQ(Parse({"--hel"}).parsed, cli::Outcome::Help);
    EXPECT_EQ(Parse({"--vers"}).parsed, cli::Outcome::Version);
    // --port and --poll, --host and --help, --verbose and --version
    for (const char* shared : {"--p", "--po", "--h", "--v", "--ve"}) {
        // The 1 is there as a value for an option that would take one. The complaint must still be
        // about the name, quoted as typed and not completed to one of the candidates.
        const Result result = Parse({shared, "1"});
        EXPECT_EQ(result.parsed, cli::Outcome::Mistake) << shared;
        EXPECT_EQ(result.problem, "option '" + std::string(shared) + "' is ambiguous");
    }
}

}  // namespace
}  // namespace vorlane::rigctl
