// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/gnu_options.h"

namespace vorlane::cli {

namespace {

// Builds the texts of mistakes and of the version answer as plain strings and prints nothing
// itself. The messages about one option or argument carry neither the program's name nor a line
// end: MistakeText adds both, so a message goes through it once. Quoted copies its text as it is,
// so a quote inside it is not escaped.
std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

}  // namespace

std::string UnknownOption(std::string_view option) { return "unknown option " + Quoted(option); }

std::string Ambiguous(std::string_view option) {
    return "option " + Quoted(option) + " is ambiguous";
}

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

// The result ends its last line itself, unlike VersionLine's.
std::string MistakeText(std::string_view program, std::string_view problem) {
    std::string text(program);
    text.append(": ").append(problem).append("\nTry ");
    text.append(Quoted(std::string(program) + " --help")).append(".\n");
    return text;
}

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + VORLANE_VERSION;
}

}  // namespace vorlane::cli
