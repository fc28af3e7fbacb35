// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the command lines of vorlane, vorlane-monitor and vorlane-rigctl, the same on both
// platforms: every mistake is said in the same words,
//
//   vorlane-monitor: unknown option '--bogus'
//   Try 'vorlane-monitor --help'.
//
// on standard error with the exit status 2 (cli/command_line.h reads the command lines).
#pragma once

#include <string>
#include <string_view>

namespace vorlane::cli {

// The exit status of a command line that is wrong.
inline constexpr int kUsageError = 2;

// Each kind of mistake, named with the option as it was written ("--count", "-x").
std::string UnknownOption(std::string_view option);  // unknown option '--bogus'
std::string Ambiguous(std::string_view option);      // option '--p' is ambiguous
std::string MissingValue(std::string_view option);   // option '--count' needs a value
std::string UnwantedValue(std::string_view option);  // option '--quiet' takes no value
// bad value '0' for option '--count': not a whole number of 1 or more
std::string BadValue(std::string_view option, std::string_view value, std::string_view why);
std::string UnexpectedArgument(std::string_view argument);  // unexpected argument 'extra'

// The answer to a mistake: "PROGRAM: PROBLEM", then "Try 'PROGRAM --help'.", each on a line.
std::string MistakeText(std::string_view program, std::string_view problem);

// "PROGRAM 1.2", the answer to --version, without its line's end.
std::string VersionLine(std::string_view program);

}  // namespace vorlane::cli
