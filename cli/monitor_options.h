// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-monitor's command line, the same on both platforms:
//   vorlane-monitor [--count N] [--timestamps]
// --timestamps where the platform's monitor has a clock for it (`with_timestamps`).
#pragma once

#include <optional>

namespace vorlane {

struct MonitorOptions {
    long long count = 0;  // 0: no limit
    bool timestamps = false;
};

// Reads the command line into `options`. Answers --help and --version on stdout, and an
// unknown option or a missing or bad value on stderr; then gives the status the program ends
// with. Nothing when the monitor is to run.
std::optional<int> ReadCommandLine(int argc, char* argv[], bool with_timestamps,
                                   MonitorOptions& options);

}  // namespace vorlane
