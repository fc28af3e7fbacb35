// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of vorlane-monitor, the same on both platforms, GNU style (getopt_long):
//   vorlane-monitor [--count N] [--timestamps] | --help | --version
// --timestamps where the platform's monitor has a clock for it (`with_timestamps`).
#pragma once

#include <optional>

namespace vorlane {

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
