// SPDX-License-Identifier: GPL-3.0-or-later
// The words are read as getopt_long reads them, and the mistakes named as the programs always
// named them, the same on every platform:
// - "--" ends the options; "-" and every word not starting with '-' is another word, which ends
//   the options (Order::OptionsFirst) or is put aside for later (Order::Anywhere);
// - a long option's value follows an '=' or is the next word, whatever that word is; an option
//   that takes no value given one with '=' is a mistake;
// - "-qv" is -q and -v; a letter that takes a value has the rest of its word, or the next one;
// - with Spelling::Gnu a unique beginning of a name stands for it, and one that several names
//   share is ambiguous; a whole name wins over the longer ones it begins (--style, --stylesheet);
// - with Spelling::InFull a word of one dash is a name too (-platform), unless it is no beginning
//   of any name and starts with a letter ("-hV"); a beginning is unknown, even one several names
//   share (-plat), but the value is looked at first ("-plat" alone needs a value).
#include "cli/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/gnu_options.h"

namespace vorlane::cli {

namespace {

constexpr int kHelpId = -1;
constexpr int kVersionId = -2;

// The options every program has, after its own.
constexpr Option kHelpAndVersion[] = {
    {"help", "", kHelpId, "print this help and exit", 'h'},
    {"version", "", kVersionId, "print the version and exit", 'V'},
};

// The option a name stands for: one whole name, else all those it begins.
struct Match {
    const Option* option = nullptr;  // the whole name, or the first it begins
    int count = 0;                   // how many it stands for
    bool whole = false;
};

// One reading of a program's words, from the first to the first mistake.
class Scan {
  public:
    Scan(const CommandLine& line, int argc, char* argv[], const Reader& reader);
    Reading Run();

  private:
    Problem Word(std::string_view word);
    Problem Long(std::string_view text, std::string_view dashes);
    Problem Letters(std::string_view word);
    Problem Take(const Option& option, std::string_view value);
    Match Find(std::string_view name) const;
    const Option* WithLetter(char letter) const;
    bool InOrder() const;

    const CommandLine& line_;
    const Reader& reader_;
    std::vector<Option> options_;
    std::vector<std::string_view> words_;
    std::size_t next_ = 0;
    std::optional<std::string_view> first_other_;  // the first word that is no option
    bool help_ = false;
    bool version_ = false;
};

Scan::Scan(const CommandLine& line, int argc, char* argv[], const Reader& reader)
    : line_(line), reader_(reader), options_(line.options.begin(), line.options.end()) {
    options_.insert(options_.end(), std::begin(kHelpAndVersion), std::end(kHelpAndVersion));
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
#ifdef _WIN32
        if (word == "/?") word = "--help";  // as Windows programs are asked for their help
#endif
        words_.push_back(word);
    }
}

bool Scan::InOrder() const {
    return line_.order == Order::OptionsFirst || std::getenv("POSIXLY_CORRECT") != nullptr;
}

Reading Scan::Run() {
    const auto mistake = [](std::string problem) {
        return Reading{Outcome::Mistake, std::move(problem)};
    };
    const bool in_order = InOrder();
    while (next_ < words_.size()) {
        const std::string_view word = words_[next_++];
        if (word == "--") {
            if (!first_other_ && next_ < words_.size()) first_other_ = words_[next_];
            break;
        }
        if (word.size() < 2 || word[0] != '-') {
            if (!first_other_) first_other_ = word;
            if (in_order) break;
            continue;
        }
        if (Problem problem = Word(word)) return mistake(std::move(*problem));
    }
    if (reader_.check_options) {
        if (Problem problem = reader_.check_options()) return mistake(std::move(*problem));
    }
    if (help_) return {Outcome::Help, {}};
    if (version_) return {Outcome::Version, {}};
    if (first_other_) return mistake(UnexpectedArgument(*first_other_));
    if (reader_.check_run) {
        if (Problem problem = reader_.check_run()) return mistake(std::move(*problem));
    }
    return {Outcome::Run, {}};
}

Problem Scan::Word(std::string_view word) {
    if (word.starts_with("--")) return Long(word.substr(2), "--");
    const std::string_view text = word.substr(1);
    if (line_.spelling == Spelling::InFull && (text.size() > 1 || !WithLetter(text[0]))) {
        if (Find(text.substr(0, text.find('='))).count > 0 || !WithLetter(text[0]))
            return Long(text, "-");
    }
    return Letters(word);
}

Problem Scan::Long(std::string_view text, std::string_view dashes) {
    const std::string_view::size_type equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const std::string written = std::string(dashes).append(name);
    const Match match = name.empty() ? Match{} : Find(name);
    if (match.count == 0) return UnknownOption(written);
    if (match.count > 1)
        return line_.spelling == Spelling::Gnu ? Ambiguous(written) : UnknownOption(written);
    std::string_view value;
    if (match.option->value.empty()) {
        if (equals != std::string_view::npos) return UnwantedValue(written);
    } else if (equals != std::string_view::npos) {
        value = text.substr(equals + 1);
    } else if (next_ < words_.size()) {
        value = words_[next_++];
    } else {
        return MissingValue(written);
    }
    if (!match.whole && line_.spelling == Spelling::InFull) return UnknownOption(written);
    return Take(*match.option, value);
}

Problem Scan::Letters(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
        // A word of one dash is named whole where it may be a long option's.
        const std::string written = line_.spelling == Spelling::InFull
                                        ? std::string(word.substr(0, word.find('=')))
                                        : std::string{'-', word[i]};
        const Option* option = WithLetter(word[i]);
        if (option == nullptr) return UnknownOption(written);
        if (option->value.empty()) {
            if (Problem problem = Take(*option, {})) return problem;
            continue;
        }
        std::string_view value = word.substr(i + 1);
        if (value.empty()) {
            if (next_ == words_.size()) return MissingValue(written);
            value = words_[next_++];
        }
        return Take(*option, value);
    }
    return std::nullopt;
}

Problem Scan::Take(const Option& option, std::string_view value) {
    if (option.id == kHelpId) {
        help_ = true;
    } else if (option.id == kVersionId) {
        version_ = true;
    } else if (reader_.take) {
        return reader_.take(option.id, value);
    }
    return std::nullopt;
}

Match Scan::Find(std::string_view name) const {
    Match match;
    for (const Option& option : options_) {
        if (option.name == name) return {&option, 1, true};
        if (!option.name.starts_with(name)) continue;
        if (match.count++ == 0) match.option = &option;
    }
    return match;
}

const Option* Scan::WithLetter(char letter) const {
    for (const Option& option : options_) {
        if (option.letter != 0 && option.letter == letter) return &option;
    }
    return nullptr;
}

// "  -q, --quiet   log only ...", further lines of the explanation under its first.
void AppendHelpLines(std::string& text, const Option& option, std::size_t column) {
    const std::size_t start = text.size();
    text.append("  ");
    if (option.letter != 0) text.append({'-', option.letter, ',', ' '});
    text.append("--").append(option.name);
    if (!option.value.empty()) text.append(" ").append(option.value);
    if (text.size() - start + 2 > column) {
        text.push_back('\n');
        text.append(column, ' ');
    } else {
        text.append(column - (text.size() - start), ' ');
    }
    for (const char c : option.help) {
        text.push_back(c);
        if (c == '\n') text.append(column, ' ');
    }
    text.push_back('\n');
}

}  // namespace

Reading Read(const CommandLine& line, int argc, char* argv[], const Reader& reader) {
    return Scan(line, argc, argv, reader).Run();
}

Output StandardStreams() {
    return {
        .out = [](const std::string& text) { std::fputs(text.c_str(), stdout); },
        .err = [](const std::string& text) { std::fputs(text.c_str(), stderr); },
    };
}

std::optional<int> ReadCommandLine(const CommandLine& line, int argc, char* argv[],
                                   const Reader& reader, const Output& output) {
    const Reading reading = Read(line, argc, argv, reader);
    switch (reading.outcome) {
        case Outcome::Run: return std::nullopt;
        case Outcome::Help: output.out(reader.help()); return 0;
        case Outcome::Version: output.out(VersionLine(line.program) + "\n"); return 0;
        case Outcome::Mistake: break;
    }
    output.err(MistakeText(line.program, reading.problem));
    return kUsageError;
}

std::string OptionLines(const CommandLine& line) {
    std::string text;
    for (const Option& option : line.options) {
        if (!option.help.empty()) AppendHelpLines(text, option, line.help_column);
    }
    for (const Option& option : kHelpAndVersion) AppendHelpLines(text, option, line.help_column);
    return text;
}

}  // namespace vorlane::cli
