// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of a command line over a table of options: what each option is given, and the
// first mistake, for each order and spelling; and the help's lines made from the table.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vorlane::cli {
namespace {

// Runs lists of words through Read, ReadCommandLine and OptionLines and compares what was taken,
// the outcome and the texts. ReadWords makes an argv and logs each option taken as "id=value;",
// and Check does this for a table of cases. The enum's order gives the digits in the expected
// logs, from 0 for kCount to 5 for kNumber, so a new id in the middle changes them.
enum : int { kCount, kColour, kStyle, kStyleSheet, kQuiet, kNumber };

// The names overlap on purpose: "co" begins both count and colour while "cou" begins one, and
// style is whole but also begins stylesheet. One letter takes no value and the other does, so both
// kinds can share a word.
constexpr Option kOptions[] = {
    {"count", "N", kCount, "exit after N commands"},
    {"colour", "NAME", kColour},
    {"style", "NAME", kStyle},
    {"stylesheet", "FILE", kStyleSheet},
    {"quiet", "", kQuiet, "say less", 'q'},
    {"number", "N", kNumber, "", 'n'},
};

// A case that leaves `problem` out still checks it: the text must then be empty.
struct Case {
    std::vector<std::string> words;
    std::string taken;  // "id=value;" for each option given to the program, in order
    Outcome outcome;
    std::string problem = {};
};

struct Result {
    std::string taken;
    Reading reading;
};

// `words` is taken by value because argv points into its strings, which must be writable and live
// through the call.
Result ReadWords(std::vector<std::string> words, Order order, Spelling spelling,
                 const Reader& extra = {}) {
    // Goes in before any pointer is taken, since an insertion moves the strings. Read skips this
    // first word.
    words.insert(words.begin(), "program");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    Result result;
    // Only the checks and the help of `extra` count: its `take` is replaced by the logging one.
    Reader reader = extra;
    reader.take = [&result](int id, std::string_view value) -> Problem {
        // Stands for a value the program refuses. It returns before logging, so a refused option
        // leaves nothing in `taken`.
        if (value == "bad") return "bad value";
        result.taken += std::to_string(id) + "=" + std::string(value) + ";";
        return std::nullopt;
    };
    const CommandLine line{"program", kOptions, order, spelling};
    result.reading = Read(line, static_cast<int>(words.size()), argv.data(), reader);
    return result;
}

// EXPECT rather than ASSERT lets the remaining cases run after a failure, and the words printed
// tell which case failed.
void Check(const std::vector<Case>& cases, Order order, Spelling spelling) {
    for (const Case& c : cases) {
        const Result result = ReadWords(c.words, order, spelling);
        const std::string words = testing::PrintToString(c.words);
        EXPECT_EQ(result.taken, c.taken) << words;
        EXPECT_EQ(result.reading.outcome, c.outcome) << words;
        EXPECT_EQ(result.reading.problem, c.problem) << words;
    }
}

constexpr Outcome kRun = Outcome::Run;
constexpr Outcome kMistake = Outcome::Mistake;

TEST(CommandLine, GnuOptionsTheirValuesAndTheirBeginnings) {
    // In the long -q case, "-n5" has its value in the word, "-qn" logs 4 and then takes "6", and
    // the last "-n" takes "-q" as its value. "-q=x" logs the q, then looks for a letter '='. What
    // was taken before a mistake stays in the log.
    Check(
        {
            {{}, "", kRun},
            {{"--count", "3"}, "0=3;", kRun},
            {{"--count=3"}, "0=3;", kRun},
            {{"--count="}, "0=;", kRun},
            {{"--count", "--quiet"}, "0=--quiet;", kRun},  // the next word, whatever it is
            {{"--cou", "3", "--q"}, "0=3;4=;", kRun},
            {{"--style", "x"}, "2=x;", kRun},  // a whole name wins over --stylesheet
            {{"--styles=x"}, "3=x;", kRun},
            {{"-q", "-n5", "-qn", "6", "-n", "-q"}, "4=;5=5;4=;5=6;5=-q;", kRun},
            {{"--co", "3"}, "", kMistake, "option '--co' is ambiguous"},
            {{"--st=x"}, "", kMistake, "option '--st' is ambiguous"},
            {{"--h"}, "", Outcome::Help},
            {{"--x"}, "", kMistake, "unknown option '--x'"},
            {{"--=3"}, "", kMistake, "unknown option '--'"},
            {{"--bogus"}, "", kMistake, "unknown option '--bogus'"},
            {{"--count"}, "", kMistake, "option '--count' needs a value"},
            {{"-n"}, "", kMistake, "option '-n' needs a value"},
            {{"--quiet=yes"}, "", kMistake, "option '--quiet' takes no value"},
            {{"--version=2"}, "", kMistake, "option '--version' takes no value"},
            {{"-qx"}, "4=;", kMistake, "unknown option '-x'"},
            {{"-q=x"}, "4=;", kMistake, "unknown option '-='"},
            {{"--count=bad", "--bogus"}, "", kMistake, "bad value"},
            // The first mistake is the answer, even after --help; --help wins over --version.
            {{"--help", "--bogus"}, "", kMistake, "unknown option '--bogus'"},
            {{"-V", "-h"}, "", Outcome::Help},
            {{"--version"}, "", Outcome::Version},
        },
        Order::OptionsFirst, Spelling::Gnu);
}

TEST(CommandLine, OptionsFirstOrAnywhere) {
    // Reading stops at the first other word, so the second -q is not logged and a later --bogus or
    // --help is not seen. After "--" the next word is the unexpected argument, and with no next
    // word the program runs.
    Check(
        {
            {{"extra"}, "", kMistake, "unexpected argument 'extra'"},
            {{"-q", "extra", "-q"}, "4=;", kMistake, "unexpected argument 'extra'"},
            {{"extra", "--bogus"}, "", kMistake, "unexpected argument 'extra'"},
            {{"extra", "--help"}, "", kMistake, "unexpected argument 'extra'"},
            {{"--help", "extra"}, "", Outcome::Help},
            {{"-", "-q"}, "", kMistake, "unexpected argument '-'"},
            {{"--", "-q"}, "", kMistake, "unexpected argument '-q'"},
            {{"-q", "--"}, "4=;", kRun},
        },
        Order::OptionsFirst, Spelling::Gnu);
    // Here "extra" is only remembered while reading goes on, so both -q are logged, and a later
    // --bogus or --help is answered instead. Of several other words the first is reported, even
    // with more after "--". A word taken as --count's value is not among them.
    Check(
        {
            {{"-q", "extra", "-q"}, "4=;4=;", kMistake, "unexpected argument 'extra'"},
            {{"extra", "--bogus"}, "", kMistake, "unknown option '--bogus'"},
            {{"extra", "--help"}, "", Outcome::Help},
            {{"one", "-q", "--", "-q"}, "4=;", kMistake, "unexpected argument 'one'"},
            {{"-q", "--", "-q"}, "4=;", kMistake, "unexpected argument '-q'"},
            {{"--count", "extra", "-q"}, "0=extra;4=;", kRun},
        },
        Order::Anywhere, Spelling::Gnu);
}

TEST(CommandLine, OptionsAnywhereStayFirstUnderPosixlyCorrect) {
#ifdef _WIN32
    _putenv_s("POSIXLY_CORRECT", "1");
#else
    setenv("POSIXLY_CORRECT", "1", 1);
#endif
    const Result result = ReadWords({"extra", "--help"}, Order::Anywhere, Spelling::Gnu);
#ifdef _WIN32
    // An empty value removes the variable on Windows. The reading asks only whether it is set, so
    // one left behind would change later tests of Order::Anywhere in this process.
    _putenv_s("POSIXLY_CORRECT", "");
#else
    unsetenv("POSIXLY_CORRECT");
#endif
    // Without the variable the --help after "extra" would be answered and the problem would be
    // empty.
    EXPECT_EQ(result.reading.problem, "unexpected argument 'extra'");
}

TEST(CommandLine, NamesInFullWithOneDashOrTwo) {
    // "-hV" begins no name and 'h' is a letter, so it is read as letters, while "-he" begins
    // "help" and is refused as a name not in full. In "-qx" the q is taken before the x fails.
    // "-=x" has an empty name, which leaves only the dash to report.
    Check(
        {
            {{"-count", "3", "--style=x", "-stylesheet", "y"}, "0=3;2=x;3=y;", kRun},
            {{"-qn5", "-hV"}, "4=;5=5;", Outcome::Help},  // no beginning of a name: letters
            {{"-h", "--version"}, "", Outcome::Help},
            // A beginning is no name here, whether one name or several begin so.
            {{"--cou", "3"}, "", kMistake, "unknown option '--cou'"},
            {{"-co", "3"}, "", kMistake, "unknown option '-co'"},
            {{"-he"}, "", kMistake, "unknown option '-he'"},
            {{"-sty=x"}, "", kMistake, "unknown option '-sty'"},
            // The value is looked at before the name's fullness, as the panel always did.
            {{"-cou"}, "", kMistake, "option '-cou' needs a value"},
            {{"-he=1"}, "", kMistake, "option '-he' takes no value"},
            {{"-count"}, "", kMistake, "option '-count' needs a value"},
            {{"-quiet=yes"}, "", kMistake, "option '-quiet' takes no value"},
            {{"-x"}, "", kMistake, "unknown option '-x'"},
            {{"-qx"}, "4=;", kMistake, "unknown option '-qx'"},  // named as the word was written
            {{"-=x"}, "", kMistake, "unknown option '-'"},
            {{"extra"}, "", kMistake, "unexpected argument 'extra'"},
        },
        Order::OptionsFirst, Spelling::InFull);
}

TEST(CommandLine, TheProgramChecksTheOptionsBeforeTheHelpAndLastBeforeItRuns) {
    std::string checked;
    Reader reader;
    reader.check_options = [&checked]() -> Problem {
        checked += "options;";
        return std::nullopt;
    };
    reader.check_run = [&checked]() -> Problem {
        checked += "run;";
        // A problem returned here becomes the mistake even though every option was read well.
        return "not with these";
    };
    // --bogus ends the reading before either check. "extra" is reported only after check_options,
    // and only a command line that is to run gets as far as check_run.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--help"}, "options;"},
        {{"extra"}, "options;"},
        {{"--bogus"}, ""},
        {{"-q"}, "options;run;"},
    };
    for (const auto& [words, expected] : cases) {
        // Both callbacks append to this one string, so it must be emptied for each case.
        checked.clear();
        ReadWords(words, Order::OptionsFirst, Spelling::Gnu, reader);
        EXPECT_EQ(checked, expected) << testing::PrintToString(words);
    }
    EXPECT_EQ(ReadWords({"-q"}, Order::OptionsFirst, Spelling::Gnu, reader).reading.problem,
              "not with these");
}

TEST(CommandLine, SlashQuestionMarkIsTheHelpOnWindowsOnly) {
    // Off Windows the word does not start with '-', so it is another word like any file name.
    const Result result = ReadWords({"/?"}, Order::OptionsFirst, Spelling::Gnu);
#ifdef _WIN32
    EXPECT_EQ(result.reading.outcome, Outcome::Help);
#else
    EXPECT_EQ(result.reading.problem, "unexpected argument '/?'");
#endif
}

TEST(CommandLine, TheAnswersAndWhereTheyAreSaid) {
    std::string out;
    std::string err;
    const Output output{
        .out = [&out](const std::string& text) { out += text; },
        .err = [&err](const std::string& text) { err += text; },
    };
    // With no `take`, an option such as -q is accepted and its value dropped.
    const Reader reader{.take = nullptr, .help = [] { return std::string("the help\n"); }};
    const CommandLine line{"program", kOptions};
    // Both strings are emptied first, so each expectation sees one answer only. The argv has no
    // null at its end, as the count alone bounds the reading.
    const auto answer = [&](std::vector<std::string> words) {
        out.clear();
        err.clear();
        words.insert(words.begin(), "program");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        return ReadCommandLine(line, static_cast<int>(words.size()), argv.data(), reader, output);
    };
    EXPECT_EQ(answer({"-h"}), 0);
    EXPECT_EQ(out + err, "the help\n");
    EXPECT_EQ(answer({"-V"}), 0);
    EXPECT_EQ(out + err, std::string("program ") + VORLANE_VERSION + "\n");
    EXPECT_EQ(answer({"--bogus"}), 2);
    // The '|' shows that nothing went to `out`, which the plain joined strings above would not
    // tell.
    EXPECT_EQ(out + "|" + err, "|program: unknown option '--bogus'\nTry 'program --help'.\n");
    EXPECT_EQ(answer({"-q"}), std::nullopt);
    EXPECT_EQ(out + err, "");
}

TEST(CommandLine, TheHelpsLinesComeFromTheTable) {
    constexpr Option options[] = {
        {"server", "HOST:PORT", 0, "a server to drive\n(again for more)"},
        {"hidden", "", 1},
        {"tune-while-transmitting", "", 2, "retune a rig even while it transmits"},
        {"quiet", "", 3, "say less", 'q'},
    };
    // "  --server HOST:PORT" is 20 long and two spaces bring it just to column 22, so its help
    // stays on the line. "  --tune-while-transmitting" is 27 long, so its help starts on the next
    // one. "hidden" has no help and is left out.
    EXPECT_EQ(OptionLines({.program = "program", .options = options, .help_column = 22}),
              "  --server HOST:PORT  a server to drive\n"
              "                      (again for more)\n"
              "  --tune-while-transmitting\n"
              "                      retune a rig even while it transmits\n"
              "  -q, --quiet         say less\n"
              "  -h, --help          print this help and exit\n"
              "  -V, --version       print the version and exit\n");
}

}  // namespace
}  // namespace vorlane::cli
