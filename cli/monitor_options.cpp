// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/monitor_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/gnu_options.h"

namespace vorlane {

namespace {

constexpr char kProgram[] = "vorlane-monitor";

enum Option : int { kHelp = 'h', kVersion = 'V', kCount = 256, kTimestamps };

void PrintHelp(bool with_timestamps) {
    std::printf("usage: vorlane-monitor [--count N]%s\n", with_timestamps ? " [--timestamps]" : "");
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
    std::fputs(cli::HelpAndVersionLines(18).c_str(), stdout);
}

}  // namespace

std::optional<int> ReadMonitorOptions(int argc, char* argv[], bool with_timestamps,
                                      MonitorOptions& options) {
    std::vector<option> long_options = {
        {"count", required_argument, nullptr, kCount},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
    };
    if (with_timestamps) long_options.push_back({"timestamps", no_argument, nullptr, kTimestamps});
    long_options.push_back({nullptr, 0, nullptr, 0});
    cli::TakeSlashQuestionMarkAsHelp(argc, argv);
    optind = 0;  // a fresh scan, also when called again
    opterr = 0;  // the problem is said below, in the same words on both platforms
    bool help = false;
    bool version = false;
    for (;;) {
        const int found = getopt_long(argc, argv, "+:hV", long_options.data(), nullptr);
        if (found == -1) break;
        switch (found) {
            case kCount: {
                char* end = nullptr;
                errno = 0;
                options.count = std::strtoll(optarg, &end, 10);
                if (end == optarg || *end != '\0' || errno != 0 || options.count < 1) {
                    return cli::ReportMistake(
                        kProgram,
                        cli::BadValue("--count", optarg, "not a whole number of 1 or more"));
                }
                break;
            }
            case kTimestamps: options.timestamps = true; break;
            case kHelp: help = true; break;
            case kVersion: version = true; break;
            default: return cli::ReportMistake(kProgram, cli::OptionProblem(found, argv));
        }
    }
    if (help) {
        PrintHelp(with_timestamps);
        return 0;
    }
    if (version) {
        std::printf("%s\n", cli::VersionLine(kProgram).c_str());
        return 0;
    }
    if (optind < argc) return cli::ReportMistake(kProgram, cli::UnexpectedArgument(argv[optind]));
    return std::nullopt;
}

}  // namespace vorlane
