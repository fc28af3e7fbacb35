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

enum LongOnly { kHost = 256, kPort, kServer };

constexpr option kOptions[] = {
    {"server", required_argument, nullptr, kServer}, {"host", required_argument, nullptr, kHost},
    {"port", required_argument, nullptr, kPort},     {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},          {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},          {nullptr, 0, nullptr, 0},
};

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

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
    return "usage: vorlane-rigctl [--server HOST:PORT]... [--host HOST] [--port PORT]\n"
           "                      [--quiet | --verbose]\n"
           "Drives rigctld-protocol servers (Hamlib's rigctld, an SDR program's remote control)\n"
           "with the panel's commands.\n"
           "  --server HOST:PORT  a server to drive; give it again for more ([::1]:4532 for IPv6)\n"
           "  --host HOST         the host of the one server (default 127.0.0.1)\n"
           "  --port PORT         the port of the one server (default 4532)\n"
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
                const auto server = ParseServer(value, why);
                if (!server) {
                    problem = cli::BadValue("--server", value, why);
                    return Parsed::kBad;
                }
                options.servers.push_back(*server);
                break;
            }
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
                options.verbosity = Verbosity::kQuiet;
                break;
            case 'v':
                verbose = true;
                options.verbosity = Verbosity::kVerbose;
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
    if (host || port || options.servers.empty())
        options.servers.insert(options.servers.begin(),
                               Endpoint{host.value_or("127.0.0.1"), port.value_or("4532")});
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
