// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/options.h"

#include <algorithm>
#include <charconv>

#include "cli/command_line.h"
#include "cli/gnu_options.h"

namespace vorlane::rigctl {
namespace {

// Turns the command line into Options: servers with their offsets, the follow settings and the log
// level. The table gives each option an id, and OptionsReader's Take switches on that id to store
// the value or return a problem text; an empty result means accepted. Checks that span several
// options wait in CheckLevels and CheckServers, since options may come in any order. CheckServers
// also adds the default server, so the list is complete only after it has run. Throughout, servers
// and offsets_hz run in parallel, one offset for each server at the same index.
enum : int {
    kServer,
    kHost,
    kPort,
    kFollow,
    kBothWays,
    kPoll,
    kOffset,
    kTuneWhileTx,
    kQuiet,
    kVerbose
};

// An option added here needs a case in OptionsReader::Take as well: an id without one is accepted
// there and does nothing.
constexpr cli::Option kOptions[] = {
    {"server", "HOST:PORT", kServer,
     "a server to drive; give it again for more ([::1]:4532 for IPv6)\n"
     "(,offset=HZ after it: that server tuned HZ away)"},
    {"host", "HOST", kHost, "the host of the one server (default 127.0.0.1)"},
    {"port", "PORT", kPort, "the port of the one server (default 4532)"},
    {"follow", "", kFollow,
     "the first server is the rig: the others and the panel follow\nits knob"},
    {"both-ways", "", kBothWays, "with --follow, a follower's own change goes to the rig too"},
    {"poll", "MS", kPoll,
     "with --follow, ask the rig every MS milliseconds (default 500,\nat least 100)"},
    {"offset", "HZ", kOffset, "the offset of the server named just before"},
    {"tune-while-transmitting", "", kTuneWhileTx, "retune a rig even while it transmits"},
    {"quiet", "", kQuiet, "log only a failure to start, outages and a server's return", 'q'},
    {"verbose", "", kVerbose, "log each line sent and each reply as well", 'v'},
};

// Options anywhere among the other words: `vorlane-rigctl 4532 --help` prints the help.
constexpr cli::CommandLine kCommandLine{
    .program = "vorlane-rigctl",
    .options = kOptions,
    .order = cli::Order::Anywhere,
    .help_column = 22,
};

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

// A whole number from `low` to `high`, in decimal digits with an optional sign.
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t low,
                                        std::int64_t high) {
    // from_chars reads a minus sign but no plus, so one plus is dropped here. In "+-5" it stays
    // and makes the parse fail; otherwise that would read as -5.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end check refuses trailing text, as in "500ms", where from_chars stops after 500 without
    // an error. A number too large for 64 bits comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < low ||
        number > high)
        return std::nullopt;
    return number;
}

// An offset stays well inside the 32-bit range of a frequency it is added to.
constexpr std::int64_t kMaxOffsetHz = 1000000000;

std::optional<std::int32_t> ParseOffset(std::string_view text) {
    const auto offset = WholeNumber(text, -kMaxOffsetHz, kMaxOffsetHz);
    if (!offset) return std::nullopt;
    // The cast loses nothing: the range check above keeps the value within 1000000000 either way,
    // and 32 bits hold up to 2147483647.
    return static_cast<std::int32_t>(*offset);
}

// Spells out kMaxOffsetHz by hand, so the two must change together.
constexpr char kOffsetWhy[] = "not a whole number of hertz from -1000000000 to 1000000000";

}  // namespace

bool ValidPort(std::string_view port) {
    // Digits only, so a sign or a space is refused before the number is read. Leading zeros pass,
    // and callers keep the port as it was written.
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    unsigned number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // A run of digits too long for unsigned gives an error here and is refused like 0 or 65536.
    return error == std::errc() && end == port.data() + port.size() && number >= 1 &&
           number <= 65535;
}

// Splits HOST:PORT or [IPv6]:PORT. On failure it returns nothing and puts the reason in `problem`,
// which stays untouched on success.
std::optional<Endpoint> ParseServer(std::string_view text, std::string& problem) {
    Endpoint server;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // When the bracket ends the text, as in "[::1]", substr at the very end gives an empty
        // string rather than throwing, so the missing port is refused here. For "[::1]:4532" the
        // bracket is at 4, the host is the 3 characters from 1, and the port starts at 6.
        if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") {
            problem = "not [IPv6 address]:PORT";
            return std::nullopt;
        }
        server.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            problem = "not HOST:PORT";
            return std::nullopt;
        }
        // The first and last colon differ only when there are several: "::1:4532" has them at 0
        // and 3, and where its address ends would be a guess.
        if (text.find(':') != colon) {
            problem = "an IPv6 address goes in brackets, as in [::1]:4532";
            return std::nullopt;
        }
        server.host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (server.host.empty()) {
        problem = "no host before the port";
        return std::nullopt;
    }
    if (!ValidPort(port)) {
        problem = "the port is not a number from 1 to 65535";
        return std::nullopt;
    }
    server.port = port;
    return server;
}

namespace {

// Takes the options one by one into `options`, and checks them together.
class OptionsReader {
  public:
    // Whatever the caller's Options held is put back to the defaults first.
    explicit OptionsReader(Options& options) : options_(options) { options_ = {}; }

    // The callbacks hold `this`, so the reader they come from must outlive the cli::Reader.
    cli::Reader ToReader() {
        return {
            .take = [this](int id, std::string_view value) { return Take(id, value); },
            .help = Usage,
            .check_options = [this] { return CheckLevels(); },
            .check_run = [this] { return CheckServers(); },
        };
    }

  private:
    cli::Problem Take(int id, std::string_view value);
    cli::Problem TakeServer(std::string_view value);
    cli::Problem TakeOffset(std::string_view value);
    cli::Problem TakePoll(std::string_view value);
    cli::Problem CheckLevels() const;
    cli::Problem CheckServers();

    Options& options_;
    // Empty until the option is given, which is how CheckServers tells an explicit --host or
    // --port from the defaults.
    std::optional<std::string> host_;
    std::optional<std::string> port_;
    bool quiet_ = false;
    bool verbose_ = false;
};

cli::Problem OptionsReader::Take(int id, std::string_view value) {
    switch (id) {
        case kServer: return TakeServer(value);
        case kOffset: return TakeOffset(value);
        case kPoll: return TakePoll(value);
        case kFollow: options_.follow.follow = true; break;
        case kBothWays: options_.follow.both_ways = true; break;
        case kTuneWhileTx: options_.follow.hold_while_transmitting = false; break;
        case kHost:
            if (value.empty()) return cli::BadValue("--host", value, "no host name");
            host_ = value;
            break;
        case kPort:
            if (!ValidPort(value))
                return cli::BadValue("--port", value, "not a port number from 1 to 65535");
            port_ = value;
            break;
        case kQuiet:
            quiet_ = true;
            // If both levels are given the later one stands here, but CheckLevels then refuses the
            // pair.
            options_.verbosity = Verbosity::Quiet;
            break;
        case kVerbose:
            verbose_ = true;
            options_.verbosity = Verbosity::Verbose;
            break;
        default: break;
    }
    return std::nullopt;
}

cli::Problem OptionsReader::TakeServer(std::string_view value) {
    std::string why;
    const auto comma = value.find(',');
    // Without a comma the count is npos, and substr takes the whole value.
    const auto server = ParseServer(value.substr(0, comma), why);
    if (!server) return cli::BadValue("--server", value, why);
    std::int32_t offset = 0;
    if (comma != std::string_view::npos) {
        constexpr std::string_view kOffsetKey = "offset=";
        const std::string_view rest = value.substr(comma + 1);
        const auto parsed = rest.starts_with(kOffsetKey)
                                ? ParseOffset(rest.substr(kOffsetKey.size()))
                                : std::nullopt;
        if (!parsed) {
            return cli::BadValue("--server", value,
                                 rest.starts_with(kOffsetKey)
                                     ? std::string("the offset is ") + kOffsetWhy
                                     : "after the port only ,offset=HZ may follow");
        }
        offset = *parsed;
    }
    // Both lists grow together, and only once the whole value has parsed, so a refused value
    // leaves neither changed.
    options_.servers.push_back(*server);
    options_.offsets_hz.push_back(offset);
    return std::nullopt;
}

cli::Problem OptionsReader::TakeOffset(std::string_view value) {
    const auto offset = ParseOffset(value);
    if (!offset) return cli::BadValue("--offset", value, kOffsetWhy);
    // A server from --host or --port joins the list only in CheckServers, so --offset cannot reach
    // it and is refused when no --server came before.
    if (options_.servers.empty())
        return "--offset belongs to a server: give it after that --server";
    // Replaces an offset given after the comma in --server; of several, the last one counts.
    options_.offsets_hz.back() = *offset;
    return std::nullopt;
}

cli::Problem OptionsReader::TakePoll(std::string_view value) {
    // The lower bound comes from kFastestPoll, as does the number in the message; 60000 is written
    // out in both places.
    const auto poll = WholeNumber(value, kFastestPoll.count(), 60000);
    if (!poll) {
        return cli::BadValue("--poll", value,
                             "not a whole number of milliseconds from " +
                                 std::to_string(kFastestPoll.count()) + " to 60000");
    }
    options_.follow.poll = std::chrono::milliseconds(*poll);
    return std::nullopt;
}

// Two levels of the log at once: neither is taken, even beside --help.
cli::Problem OptionsReader::CheckLevels() const {
    if (quiet_ && verbose_)
        return "options '--quiet' and '--verbose' exclude each other: give one of them";
    return std::nullopt;
}

cli::Problem OptionsReader::CheckServers() {
    if (options_.follow.both_ways && !options_.follow.follow)
        return "--both-ways goes with --follow";
    if (host_ || port_ || options_.servers.empty()) {
        options_.servers.insert(options_.servers.begin(),
                                Endpoint{host_.value_or("127.0.0.1"), port_.value_or("4532")});
        // Inserted at the same place as the server; without it each offset would move to the
        // server before its own.
        options_.offsets_hz.insert(options_.offsets_hz.begin(), 0);
    }
    for (auto server = options_.servers.begin(); server != options_.servers.end(); ++server) {
        // Searches only the servers before this one, so a hit means a repeat. Host and port are
        // compared as text and the offset plays no part: one server given with two offsets is
        // refused.
        if (std::find(options_.servers.begin(), server, *server) != server)
            return "the server " + Quoted(server->Name()) + " is named twice";
    }
    // Counted after the insertion above, so the server from --host and --port counts too.
    if (options_.servers.size() > kMaxServers)
        return "more than " + std::to_string(kMaxServers) + " servers";
    return std::nullopt;
}

}  // namespace

std::string Usage() {
    return "usage: vorlane-rigctl [--server HOST:PORT[,offset=HZ]]... [--host HOST] [--port PORT]\n"
           "                      [--follow [--both-ways] [--poll MS]] [--offset HZ]\n"
           "                      [--tune-while-transmitting] [--quiet | --verbose]\n"
           "Drives rigctld-protocol servers (Hamlib's rigctld, an SDR program's remote control)\n"
           "with the panel's commands.\n" +
           cli::OptionLines(kCommandLine);
}

std::string VersionLine() { return cli::VersionLine(kCommandLine.program); }

cli::Reading ReadOptions(int argc, char* argv[], Options& options) {
    OptionsReader reader(options);
    // The reader is a local whose callbacks point into it, so it has to live until this call
    // returns.
    return cli::Read(kCommandLine, argc, argv, reader.ToReader());
}

std::optional<int> ReadCommandLine(int argc, char* argv[], Options& options) {
    OptionsReader reader(options);
    return cli::ReadCommandLine(kCommandLine, argc, argv, reader.ToReader());
}

}  // namespace vorlane::rigctl
