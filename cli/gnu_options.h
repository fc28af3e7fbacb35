// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines of vorlane, vorlane-monitor and vorlane-rigctl, one GNU style on both
// platforms: -h/--help and -V/--version in each, and every mistake said in the same words,
//
//   vorlane-monitor: unknown option '--bogus'
//   Try 'vorlane-monitor --help'.
//
// on standard error with the exit status 2. A program reads its whole command line first: a
// mistake anywhere is reported; else --help is answered, else --version, both on standard output
// with the status 0. The programs' own options stay with each program; here are the words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlane::cli {

// On Windows, where programs answer "/?" with their help, each "/?" of the command line becomes
// "--help"; elsewhere "/?" is a path like any other, and nothing changes.
void TakeSlashQuestionMarkAsHelp(int argc, char* argv[]);

// The exit status of a command line that is wrong.
inline constexpr int kUsageError = 2;

// Each kind of mistake, named with the option as it was written ("--count", "-x").
std::string UnknownOption(std::string_view option);  // unknown option '--bogus'
std::string MissingValue(std::string_view option);   // option '--count' needs a value
std::string UnwantedValue(std::string_view option);  // option '--quiet' takes no value
// bad value '0' for option '--count': not a whole number of 1 or more
std::string BadValue(std::string_view option, std::string_view value, std::string_view why);
std::string UnexpectedArgument(std::string_view argument);  // unexpected argument 'extra'

// The mistake getopt_long (or getopt_long_only, with `single_dash_long`) has found, in the
// words above, after it returned ':' or '?' with opterr 0 and an optstring starting with ':'.
// glibc and mingw-w64 report a value given to an option that takes none differently ('?' with
// the option's own value in optopt, or ':' as for a missing value); the '=' tells it here.
std::string OptionProblem(int found, char* argv[], bool single_dash_long = false);

// The answer to a mistake: "PROGRAM: PROBLEM", then "Try 'PROGRAM --help'.", each on a line.
std::string MistakeText(std::string_view program, std::string_view problem);
// Prints that answer on standard error; kUsageError, for the program to end with.
int ReportMistake(std::string_view program, std::string_view problem);

// "PROGRAM 1.2", the answer to --version, without its line's end.
std::string VersionLine(std::string_view program);

// The help's lines for -h/--help and -V/--version, their explanations starting at `column` to
// line up with the program's own options.
std::string HelpAndVersionLines(std::size_t column);

}  // namespace vorlane::cli
