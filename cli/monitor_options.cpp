// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/monitor_options.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "cli/command_line.h"
#include "cli/gnu_options.h"

namespace vorlane {

namespace {

// Reads vorlane-monitor's words into a MonitorOptions by giving cli::ReadCommandLine a table of
// options and two callbacks. The enum's values tie the table's rows to the branches of the take
// callback, so they change together. Options are stored as they are found, so after a mistake some
// may already be set.
enum : int { kCount, kTimestamps };

// --timestamps last: a monitor without a clock for it reads only the rows before.
constexpr cli::Option kOptions[] = {
    {"count", "N", kCount, "exit after N commands"},
    {"timestamps", "", kTimestamps,
     "start each line with the arrival time, seconds on the\nmonotonic clock"},
};

cli::Problem TakeCount(std::string_view value, MonitorOptions& options) {
    const std::string text(value);
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an earlier error would make a good
    // number fail.
    errno = 0;
    options.count = std::strtoll(text.c_str(), &end, 10);
    // "" leaves `end` at the start, "7x" leaves it on the 'x', and "0" fails the last test after
    // it is stored.
    if (end == text.c_str() || *end != '\0' || errno != 0 || options.count < 1)
        return cli::BadValue("--count", text, "not a whole number of 1 or more");
    return std::nullopt;
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char* argv[], bool with_timestamps,
                                   MonitorOptions& options) {
    const cli::CommandLine line{
        .program = "vorlane-monitor",
        .options = std::span(kOptions).first(with_timestamps ? 2 : 1),
        .order = cli::Order::OptionsFirst,
        .help_column = 18,
    };
    const cli::Reader reader{
        .take = [&options](int id, std::string_view value) -> cli::Problem {
            // Every id but kCount falls through to the timestamps, so a third option needs a
            // branch here.
            if (id == kCount) return TakeCount(value, options);
            options.timestamps = true;
            return std::nullopt;
        },
        .help =
            [&line, with_timestamps] {
                return std::string("usage: vorlane-monitor [--count N]") +
                       (with_timestamps ? " [--timestamps]" : "") +
                       "\n"
                       "Listens like a receiver and prints each command of the panel as it "
                       "arrives,\n"
                       "one a line: its name, its code and its value.\n"
                       "\n" +
                       cli::OptionLines(line);
            },
    };
    return cli::ReadCommandLine(line, argc, argv, reader);
}

}  // namespace vorlane
