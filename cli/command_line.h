// SPDX-License-Identifier: GPL-3.0-or-later
// The one reading of a command line, over a table of the program's options.
// Each program gives its options, where they may stand and how they are written; here are the
// loop, -h/--help, -V/--version, every mistake in the words of cli/gnu_options.h, and the answers.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorlane::cli {

// Where a program's options may stand among its other words.
enum class Order {
    OptionsFirst,  // the first other word ends the options: what follows is the program's
    Anywhere,      // anywhere, as GNU programs read them (but OptionsFirst with POSIXLY_CORRECT)
};

// How a program's long options are written.
enum class Spelling {
    Gnu,     // --name, or a beginning of it that no other option has
    InFull,  // -name or --name, and only in full, as Qt reads its own options
};

// One option of a program: a row of its table.
struct Option {
    std::string_view name;       // "count", written --count
    std::string_view value;      // the value's name in the help ("N"); empty: the option takes none
    int id;                      // what the program is given when the option is found (0 or more)
    std::string_view help = {};  // its explanation in the help, '\n' between lines; empty: unlisted
    char letter = 0;             // 'q': also written -q
};

// A program's command line: -h/--help and -V/--version come with every one.
struct CommandLine {
    std::string_view program;  // "vorlane-monitor", as its mistakes and its version name it
    std::span<const Option> options;
    Order order = Order::OptionsFirst;
    Spelling spelling = Spelling::Gnu;
    std::size_t help_column = 0;  // where the explanations start in the help's lines
};

// A mistake on the command line, in the words of cli/gnu_options.h; nothing when there is none.
using Problem = std::optional<std::string>;

// What the program does with what is read.
struct Reader {
    // Takes an option, as it is found, with its value ("" for an option that takes none).
    std::function<Problem(int id, std::string_view value)> take;
    // The whole answer to --help.
    std::function<std::string()> help;
    // Once every option is taken, before --help and --version are answered.
    std::function<Problem()> check_options = nullptr;
    // Last, when the program is to run.
    std::function<Problem()> check_run = nullptr;
};

enum class Outcome { Run, Help, Version, Mistake };

struct Reading {
    Outcome outcome = Outcome::Run;
    std::string problem;  // for Mistake
};

// Reads argv[1] on: the first mistake is the answer; else --help, else --version; else a word
// that is no option is a mistake. On Windows, "/?" is read as "--help".
Reading Read(const CommandLine& line, int argc, char* argv[], const Reader& reader);

// Where the answers are said: the help and the version on `out`, a mistake on `err`.
struct Output {
    std::function<void(const std::string& text)> out;
    std::function<void(const std::string& text)> err;
};
Output StandardStreams();  // standard output and standard error

// Reads the command line and answers it: the status to end the program with (0 after the help
// or the version, kUsageError after a mistake); nothing when the program is to run.
std::optional<int> ReadCommandLine(const CommandLine& line, int argc, char* argv[],
                                   const Reader& reader, const Output& output = StandardStreams());

// The help's lines for the listed options, then for -h/--help and -V/--version.
std::string OptionLines(const CommandLine& line);

}  // namespace vorlane::cli
