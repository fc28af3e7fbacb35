// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/log.h"

#include <cstdio>

namespace vorlane::rigctl {

// Filters each line by its level, then hands it to the virtual Out or Problem, so an override
// receives just the lines that passed.
void Log::Traffic(const std::string& line) const {
    if (Shows(Verbosity::Verbose)) Out(line);
}

void Log::Info(const std::string& line) const {
    if (Shows(Verbosity::Normal)) Out(line);
}

void Log::Notice(const std::string& line) const {
    if (Shows(Verbosity::Normal)) Problem(line);
}

void Log::Outage(const std::string& line) const { Problem(line); }

void Log::Out(const std::string& line) const {
    std::fprintf(stdout, "%s\n", line.c_str());
    // Stdout into a pipe or file is buffered in blocks; flushing shows each line at once.
    std::fflush(stdout);
}

void Log::Problem(const std::string& line) const {
    std::fprintf(stderr, "vorlane-rigctl: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace vorlane::rigctl
