// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/gnu_options.h"

#include <getopt.h>

#include <cstdio>

namespace vorlane::cli {

namespace {

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

std::string HelpLine(std::string_view option, std::size_t column, std::string_view what) {
    std::string line = "  ";
    line.append(option);
    line.resize(column > line.size() ? column : line.size() + 1, ' ');
    line.append(what).push_back('\n');
    return line;
}

}  // namespace

void TakeSlashQuestionMarkAsHelp(int argc, char* argv[]) {
#ifdef _WIN32
    static char help[] = "--help";
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "/?") argv[i] = help;
    }
#else
    static_cast<void>(argc);
    static_cast<void>(argv);
#endif
}

std::string UnknownOption(std::string_view option) { return "unknown option " + Quoted(option); }

std::string MissingValue(std::string_view option) {
    return "option " + Quoted(option) + " needs a value";
}

std::string UnwantedValue(std::string_view option) {
    return "option " + Quoted(option) + " takes no value";
}

std::string BadValue(std::string_view option, std::string_view value, std::string_view why) {
    std::string text = "bad value " + Quoted(value) + " for option " + Quoted(option) + ": ";
    text.append(why);
    return text;
}

std::string UnexpectedArgument(std::string_view argument) {
    return "unexpected argument " + Quoted(argument);
}

std::string OptionProblem(int found, char* argv[], bool single_dash_long) {
    // A long option always ends its word, so the word before optind is the one at fault; a short
    // one may sit inside a word ("-qx"), where only optopt tells which letter it is.
    const std::string_view word = argv[optind - 1];
    const bool long_word = word.starts_with("--") || (single_dash_long && word.starts_with('-'));
    if (!long_word) {
        const std::string letter{'-', static_cast<char>(optopt)};
        return found == ':' ? MissingValue(letter) : UnknownOption(letter);
    }
    const std::string_view::size_type equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    // glibc leaves optopt 0 for an unknown long option, and gives the option's value in it for
    // one given a value it does not take; mingw-w64 answers ':' for the latter.
    if (equals != std::string_view::npos && (found == ':' || optopt != 0))
        return UnwantedValue(name);
    return found == ':' ? MissingValue(name) : UnknownOption(name);
}

std::string MistakeText(std::string_view program, std::string_view problem) {
    std::string text(program);
    text.append(": ").append(problem).append("\nTry ");
    text.append(Quoted(std::string(program) + " --help")).append(".\n");
    return text;
}

int ReportMistake(std::string_view program, std::string_view problem) {
    std::fputs(MistakeText(program, problem).c_str(), stderr);
    return kUsageError;
}

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + VORLANE_VERSION;
}

std::string HelpAndVersionLines(std::size_t column) {
    return HelpLine("-h, --help", column, "print this help and exit") +
           HelpLine("-V, --version", column, "print the version and exit");
}

}  // namespace vorlane::cli
