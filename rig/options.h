// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-rigctl's command line, the same on both platforms:
//
//   vorlane-rigctl [--server HOST:PORT[,offset=HZ]]... [--host HOST] [--port PORT]
//                  [--follow [--both-ways] [--poll MS]] [--offset HZ] [--tune-while-transmitting]
//                  [--quiet | --verbose]
//
// --server names one server and may be given again for more; --host and --port name one server
// the older way (127.0.0.1 and 4532 when neither they nor --server is given). --offset gives the
// server named just before it its offset, as ",offset=HZ" does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "rig/endpoint.h"
#include "rig/follow.h"
#include "rig/log.h"

namespace vorlane::rigctl {

// Every server gets its own connection and its own event to wait on; Windows waits on at most 64
// handles at once, the window messages included.
inline constexpr std::size_t kMaxServers = 32;

struct Options {
    std::vector<Endpoint> servers;
    std::vector<std::int32_t> offsets_hz;  // one per server: added to each frequency it is sent
    FollowOptions follow;
    Verbosity verbosity = Verbosity::Normal;  // the last of --quiet and --verbose given
};

// A port number 1 to 65535, in decimal digits only.
bool ValidPort(std::string_view port);

// HOST:PORT, or [IPv6]:PORT; nothing, with the reason in `problem`, when it is neither.
std::optional<Endpoint> ParseServer(std::string_view text, std::string& problem);

std::string Usage();
std::string VersionLine();  // "vorlane-rigctl 1.2"

// Reads the command line into `options` without printing: what it asks for, and on a mistake
// the option and what is wrong with it.
cli::Reading ReadOptions(int argc, char* argv[], Options& options);

// Reads the command line (cli/command_line.h), options anywhere among the other words: --help
// prints the usage on stdout, --version the version, and both end the program with 0; a bad
// command line prints the problem on stderr and ends it with 2. Nothing when the program is to run.
std::optional<int> ReadCommandLine(int argc, char* argv[], Options& options);

}  // namespace vorlane::rigctl
