// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines of the Qt-free programs, GNU style over getopt_long, the same on both
// platforms: the problem getopt_long found, in words, and vorlane-monitor's options:
//   vorlane-monitor [--count N] [--timestamps] | --help | --version
// --timestamps where the platform's monitor has a clock for it (`with_timestamps`).
#pragma once

#include <optional>
#include <string>

namespace vorlane {

// What was wrong, after getopt_long returned ':' (a value missing) or '?' (an unknown option, or
// a value given to an option that takes none), with opterr 0 and an optstring starting "+:".
// Long options' values are 256 and above. Example: "unknown option '--bogus'".
std::string OptionProblem(int found, char* argv[]);

struct MonitorOptions {
    long long count = 0;  // 0: no limit
    bool timestamps = false;
};

// Reads the command line into `options`. Answers --help and --version on stdout, and an
// unknown option or a missing or bad value on stderr with the usage; then gives the status the
// program ends with. Nothing when the monitor is to run.
std::optional<int> ReadMonitorOptions(int argc, char* argv[], bool with_timestamps,
                                      MonitorOptions& options);

}  // namespace vorlane
