// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/gnu_options.h"

namespace vorlane::rigctl {
namespace {

constexpr char kProgram[] = "vorlane-rigctl";

enum LongOnly { kHost = 256, kPort, kServer, kFollow, kBothWays, kPoll, kOffset, kTuneWhileTx };

constexpr option kOptions[] = {
    {"server", required_argument, nullptr, kServer},
    {"host", required_argument, nullptr, kHost},
    {"port", required_argument, nullptr, kPort},
    {"follow", no_argument, nullptr, kFollow},
    {"both-ways", no_argument, nullptr, kBothWays},
    {"poll", required_argument, nullptr, kPoll},
    {"offset", required_argument, nullptr, kOffset},
    {"tune-while-transmitting", no_argument, nullptr, kTuneWhileTx},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

// A whole number from `low` to `high`, in decimal digits with an optional sign.
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t low,
                                        std::int64_t high) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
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
    return static_cast<std::int32_t>(*offset);
}

constexpr char kOffsetWhy[] = "not a whole number of hertz from -1000000000 to 1000000000";

}  // namespace

bool ValidPort(std::string_view port) {
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    unsigned number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    return error == std::errc() && end == port.data() + port.size() && number >= 1 &&
           number <= 65535;
}

std::optional<Endpoint> ParseServer(std::string_view text, std::string& problem) {
    Endpoint server;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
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

std::string Usage() {
    return "usage: vorlane-rigctl [--server HOST:PORT[,offset=HZ]]... [--host HOST] [--port PORT]\n"
           "                      [--follow [--both-ways] [--poll MS]] [--offset HZ]\n"
           "                      [--tune-while-transmitting] [--quiet | --verbose]\n"
           "Drives rigctld-protocol servers (Hamlib's rigctld, an SDR program's remote control)\n"
           "with the panel's commands.\n"
           "  --server HOST:PORT  a server to drive; give it again for more ([::1]:4532 for IPv6)\n"
           "                      (,offset=HZ after it: that server tuned HZ away)\n"
           "  --host HOST         the host of the one server (default 127.0.0.1)\n"
           "  --port PORT         the port of the one server (default 4532)\n"
           "  --follow            the first server is the rig: the others and the panel follow\n"
           "                      its knob\n"
           "  --both-ways         with --follow, a follower's own change goes to the rig too\n"
           "  --poll MS           with --follow, ask the rig every MS milliseconds (default 500,\n"
           "                      at least 100)\n"
           "  --offset HZ         the offset of the server named just before\n"
           "  --tune-while-transmitting\n"
           "                      retune a rig even while it transmits\n"
           "  -q, --quiet         log only a failure to start, outages and a server's return\n"
           "  -v, --verbose       log each line sent and each reply as well\n"
           "  -h, --help          print this help and exit\n"
           "  -V, --version       print the version and exit\n";
}

std::string VersionLine() { return cli::VersionLine(kProgram); }

Parsed ParseOptions(int argc, char* argv[], Options& options, std::string& problem) {
    options = {};
    cli::TakeSlashQuestionMarkAsHelp(argc, argv);
    std::optional<std::string> host;
    std::optional<std::string> port;
    opterr = 0;
    optind = 0;  // from the start, however often it is called
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool verbose = false;
    int option = 0;
    while ((option = getopt_long(argc, argv, ":qvhV", kOptions, nullptr)) != -1) {
        const std::string_view value = optarg != nullptr ? optarg : "";
        switch (option) {
            case kServer: {
                std::string why;
                const auto comma = value.find(',');
                const auto server = ParseServer(value.substr(0, comma), why);
                if (!server) {
                    problem = cli::BadValue("--server", value, why);
                    return Parsed::kBad;
                }
                std::int32_t offset = 0;
                if (comma != std::string_view::npos) {
                    constexpr std::string_view kOffsetKey = "offset=";
                    const std::string_view rest = value.substr(comma + 1);
                    const auto parsed = rest.starts_with(kOffsetKey)
                                            ? ParseOffset(rest.substr(kOffsetKey.size()))
                                            : std::nullopt;
                    if (!parsed) {
                        problem = cli::BadValue("--server", value,
                                                rest.starts_with(kOffsetKey)
                                                    ? std::string("the offset is ") + kOffsetWhy
                                                    : "after the port only ,offset=HZ may follow");
                        return Parsed::kBad;
                    }
                    offset = *parsed;
                }
                options.servers.push_back(*server);
                options.offsets_hz.push_back(offset);
                break;
            }
            case kOffset: {
                const auto offset = ParseOffset(value);
                if (!offset) {
                    problem = cli::BadValue("--offset", value, kOffsetWhy);
                    return Parsed::kBad;
                }
                if (options.servers.empty()) {
                    problem = "--offset belongs to a server: give it after that --server";
                    return Parsed::kBad;
                }
                options.offsets_hz.back() = *offset;
                break;
            }
            case kFollow: options.follow.follow = true; break;
            case kBothWays: options.follow.both_ways = true; break;
            case kPoll: {
                const auto poll = WholeNumber(value, kFastestPoll.count(), 60000);
                if (!poll) {
                    problem = cli::BadValue("--poll", value,
                                            "not a whole number of milliseconds from " +
                                                std::to_string(kFastestPoll.count()) + " to 60000");
                    return Parsed::kBad;
                }
                options.follow.poll = std::chrono::milliseconds(*poll);
                break;
            }
            case kTuneWhileTx: options.follow.hold_while_transmitting = false; break;
            case kHost:
                if (value.empty()) {
                    problem = cli::BadValue("--host", value, "no host name");
                    return Parsed::kBad;
                }
                host = value;
                break;
            case kPort:
                if (!ValidPort(value)) {
                    problem = cli::BadValue("--port", value, "not a port number from 1 to 65535");
                    return Parsed::kBad;
                }
                port = value;
                break;
            case 'q':
                quiet = true;
                options.verbosity = Verbosity::Quiet;
                break;
            case 'v':
                verbose = true;
                options.verbosity = Verbosity::Verbose;
                break;
            case 'h': help = true; break;
            case 'V': version = true; break;
            default: problem = cli::OptionProblem(option, argv); return Parsed::kBad;
        }
    }
    if (quiet && verbose) {
        problem = "options '--quiet' and '--verbose' exclude each other: give one of them";
        return Parsed::kBad;
    }
    if (help) return Parsed::kHelp;
    if (version) return Parsed::kVersion;
    if (optind < argc) {
        problem = cli::UnexpectedArgument(argv[optind]);
        return Parsed::kBad;
    }
    if (options.follow.both_ways && !options.follow.follow) {
        problem = "--both-ways goes with --follow";
        return Parsed::kBad;
    }
    if (host || port || options.servers.empty()) {
        options.servers.insert(options.servers.begin(),
                               Endpoint{host.value_or("127.0.0.1"), port.value_or("4532")});
        options.offsets_hz.insert(options.offsets_hz.begin(), 0);
    }
    for (auto server = options.servers.begin(); server != options.servers.end(); ++server) {
        if (std::find(options.servers.begin(), server, *server) != server) {
            problem = "the server " + Quoted(server->Name()) + " is named twice";
            return Parsed::kBad;
        }
    }
    if (options.servers.size() > kMaxServers) {
        problem = "more than " + std::to_string(kMaxServers) + " servers";
        return Parsed::kBad;
    }
    return Parsed::kRun;
}

std::optional<int> ReadCommandLine(int argc, char* argv[], Options& options) {
    std::string problem;
    switch (ParseOptions(argc, argv, options, problem)) {
        case Parsed::kRun: return std::nullopt;
        case Parsed::kHelp: std::fputs(Usage().c_str(), stdout); return 0;
        case Parsed::kVersion: std::printf("%s\n", VersionLine().c_str()); return 0;
        case Parsed::kBad: break;
    }
    return cli::ReportMistake(kProgram, problem);
}

}  // namespace vorlane::rigctl
