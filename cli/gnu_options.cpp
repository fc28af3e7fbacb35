// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/gnu_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vorlane {

namespace {

constexpr int kUsageError = 2;

enum Option : int { kHelp = 'h', kCount = 256, kTimestamps, kVersion };

void PrintUsage(std::FILE* stream, bool with_timestamps) {
    std::fprintf(stream, "usage: vorlane-monitor [--count N]%s\n",
                 with_timestamps ? " [--timestamps]" : "");
}

int Mistake(bool with_timestamps, const std::string& problem) {
    std::fprintf(stderr, "vorlane-monitor: %s\n", problem.c_str());
    PrintUsage(stderr, with_timestamps);
    std::fputs("Try 'vorlane-monitor --help' for more.\n", stderr);
    return kUsageError;
}

}  // namespace

std::string OptionProblem(int found, char* argv[]) {
    const std::string word = argv[optind - 1];
    // A value given to an option that takes none: glibc says '?' with the option in optopt,
    // mingw-w64 says ':' as for a missing value; only the '=' tells them apart there.
    const bool given_value = word.find('=') != std::string::npos;
    if (found == ':' && !given_value) return "'" + word + "' needs a value";
    if (found == ':' || optopt >= 256) return "'" + word + "' takes no value";
    if (optopt != 0 && word.size() > 2) {
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    }
    return "unknown option '" + word + "'";
}

std::optional<int> ReadMonitorOptions(int argc, char* argv[], bool with_timestamps,
                                      MonitorOptions& options) {
    std::vector<option> long_options = {
        {"count", required_argument, nullptr, kCount},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
    };
    if (with_timestamps) long_options.push_back({"timestamps", no_argument, nullptr, kTimestamps});
    long_options.push_back({nullptr, 0, nullptr, 0});
    optind = 0;  // a fresh scan, also when called again
    opterr = 0;  // the problem is said below, in the same words on both platforms
    for (;;) {
        const int found = getopt_long(argc, argv, "+:h", long_options.data(), nullptr);
        if (found == -1) break;
        switch (found) {
            case kCount: {
                char* end = nullptr;
                errno = 0;
                options.count = std::strtoll(optarg, &end, 10);
                if (end == optarg || *end != '\0' || errno != 0 || options.count < 1) {
                    return Mistake(with_timestamps,
                                   "--count needs a whole number of 1 or more, not '" +
                                       std::string(optarg) + "'");
                }
                break;
            }
            case kTimestamps: options.timestamps = true; break;
            case kHelp:
                PrintUsage(stdout, with_timestamps);
                std::puts(
                    "Listens like a receiver and prints each command of the panel as it arrives,\n"
                    "one a line: its name, its code and its value.\n"
                    "\n"
                    "  --count N       exit after N commands");
                if (with_timestamps) {
                    std::puts(
                        "  --timestamps    start each line with the arrival time, seconds on the\n"
                        "                  monotonic clock");
                }
                std::puts(
                    "  -h, --help      print this help and exit\n"
                    "      --version   print the version and exit");
                return 0;
            case kVersion: std::printf("vorlane-monitor %s\n", VORLANE_VERSION); return 0;
            default: return Mistake(with_timestamps, OptionProblem(found, argv));
        }
    }
    if (optind < argc) {
        return Mistake(with_timestamps, "unexpected argument '" + std::string(argv[optind]) + "'");
    }
    return std::nullopt;
}

}  // namespace vorlane
