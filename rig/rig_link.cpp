// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/rig_link.h"

#include <algorithm>
#include <charconv>

#include "core/commands.h"

namespace vorlane::rigctl {
namespace {

// The row takes every value; no mode or gain code is -1.
constexpr std::int32_t kAnyValue = -1;

// Placeholders in a line: {hz} the command's value; {low} and {high} the edges of the window the
// panel shows, its centre -/+ half its span.
struct Row {
    std::int32_t code;
    // Either one exact value, as for modes and gains, or kAnyValue, which leaves the match to the
    // code.
    std::int32_t value;
    Setting setting;
    // One to three patterns, filled from the front: the first empty one ends the row in Next.
    std::array<std::string_view, 3> lines;
};

// Both edges depend on centre and span together, so either command sends this whole set.
constexpr std::array<std::string_view, 3> kSpectrumLines = {
    "L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW {low}", "L SPECTRUM_EDGE_HIGH {high}"};

// Every panel command and what the rig is sent for it. The receiver's window becomes the rig's
// spectrum display, where it has one; a rig without one refuses those lines once.
// clang-format off
constexpr std::array<Row, 10> kMapping = {{
    {command::kFrequency, kAnyValue,                 Setting::kFrequency, {"F {hz}"}},
    {command::kMode,      mode_code::kUpperSideband, Setting::kMode,      {"M USB 0"}},
    {command::kMode,      mode_code::kLowerSideband, Setting::kMode,      {"M LSB 0"}},
    {command::kMode,      mode_code::kCw,            Setting::kMode,      {"M CW 0"}},
    {command::kRfGain,    gain_code::kPlus10Db,      Setting::kGain,      {"L PREAMP 10", "L ATT 0"}},
    {command::kRfGain,    gain_code::kPlus0Db,       Setting::kGain,      {"L PREAMP 0", "L ATT 0"}},
    {command::kRfGain,    gain_code::kMinus10Db,     Setting::kGain,      {"L PREAMP 0", "L ATT 10"}},
    {command::kRfGain,    gain_code::kMinus20Db,     Setting::kGain,      {"L PREAMP 0", "L ATT 20"}},
    {command::kCentre,    kAnyValue,                 Setting::kSpectrum,  kSpectrumLines},
    {command::kSpan,      kAnyValue,                 Setting::kSpectrum,  kSpectrumLines},
}};
// clang-format on

const Row* Find(std::int32_t code, std::int32_t value) {
    // No code has both an exact row and a kAnyValue row, so the order of the rows does not affect
    // the match.
    const auto row = std::find_if(kMapping.begin(), kMapping.end(), [&](const Row& r) {
        return r.code == code && (r.value == kAnyValue || r.value == value);
    });
    return row == kMapping.end() ? nullptr : &*row;
}

// Replaces the first occurrence only, and does nothing when there is none, so it can be called for
// placeholders a pattern lacks.
void Substitute(std::string& line, std::string_view placeholder, std::int64_t number) {
    if (const auto at = line.find(placeholder); at != std::string::npos)
        line.replace(at, placeholder.size(), std::to_string(number));
}

// The enum's number is the slot in settings_, so the order of the enumerators is also the order of
// sending.
std::size_t Index(Setting setting) { return static_cast<std::size_t>(setting); }

}  // namespace

// Checks the command against the table, stores its value and marks its setting as waiting; Next
// builds the lines later, from whatever values are newest then.
std::string PendingSettings::Post(std::int32_t code, std::int32_t value) {
    const Row* row = Find(code, value);
    if (row == nullptr) {
        // Separates a listed command with an unlisted value from a command that has no row at all;
        // both return before anything is changed.
        const bool known_code = std::any_of(kMapping.begin(), kMapping.end(),
                                            [&](const Row& r) { return r.code == code; });
        return DescribeCommand(code, value) + (known_code ? ": no rig setting for this value"
                                                          : ": no rig setting for this command");
    }
    switch (code) {
        case command::kCentre: centre_hz_ = value; break;
        case command::kSpan: span_hz_ = value; break;
        case command::kFrequency: frequency_hz_ = value; break;
        case command::kMode: mode_code_ = value; break;
        // Find has let only listed commands through, so RF gain is the one left.
        default: gain_code_ = value; break;
    }
    // The window's edges need both its centre and its span.
    if (row->setting == Setting::kSpectrum && !(centre_hz_ && span_hz_)) return {};
    // Marks the setting known as well as waiting. A first centre without a span never gets here:
    // it is kept, and the span that follows marks the setting for both.
    settings_[Index(row->setting)] = {code, true, true};
    return {};
}

std::optional<Setting> PendingSettings::FirstWaiting() const {
    // Scans from the most urgent slot, so a new frequency overtakes a gain or spectrum change
    // still waiting.
    for (std::size_t i = 0; i < settings_.size(); ++i)
        if (settings_[i].waiting) return static_cast<Setting>(i);
    return std::nullopt;
}

// Hands out one setting per call, so commands posted between calls can still change what goes
// next.
std::optional<Batch> PendingSettings::Next() {
    const std::optional<Setting> setting = FirstWaiting();
    if (!setting) return std::nullopt;
    Latest& first = settings_[Index(*setting)];
    // From here on a newer Post can mark the setting again without being lost while these lines
    // are on their way.
    first.waiting = false;

    // For a spectrum command this picks the frequency, which Find ignores because those rows take
    // any value.
    const std::int32_t value = first.code == command::kMode     ? mode_code_
                               : first.code == command::kRfGain ? gain_code_
                                                                : frequency_hz_;
    // Not null: a slot is marked only after Post has found a row, and the stored mode or gain is
    // the last one that had a row.
    const Row* row = Find(first.code, value);
    Batch batch{*setting, {}};
    const std::int64_t centre = centre_hz_.value_or(0);
    // Whole hertz only: an odd span loses its half, so 2001 gives 1000 to each side.
    const std::int64_t half_span = span_hz_.value_or(0) / 2;
    for (const std::string_view pattern : row->lines) {
        if (pattern.empty()) break;
        std::string line(pattern);
        Substitute(line, "{hz}", frequency_hz_);
        // Centre 7100000 with span 192000 gives 7004000 here and 7196000 for the upper edge.
        Substitute(line, "{low}", centre - half_span);
        Substitute(line, "{high}", centre + half_span);
        batch.lines.push_back(std::move(line));
    }
    return batch;
}

bool PendingSettings::Waiting() const { return FirstWaiting().has_value(); }

// Sets a flag instead of keeping the old lines, so a retry sends the newest value, and a setting
// already waiting is not sent twice.
void PendingSettings::Requeue(Setting setting) {
    Latest& latest = settings_[Index(setting)];
    latest.waiting = latest.known;
}

// Slots that never had a value stay out, so a fresh connection does not tune the rig to the
// initial 0 Hz.
void PendingSettings::ResendAll() {
    for (Latest& latest : settings_) latest.waiting = latest.known;
}

// Reads one line without its ending. Only a whole "RPRT n" counts; other text is kGarbage, with
// the code left at 0.
Reply ParseReply(std::string_view line) {
    constexpr std::string_view kPrefix = "RPRT ";
    if (!line.starts_with(kPrefix)) return {Reply::Kind::kGarbage};
    line.remove_prefix(kPrefix.size());
    int code = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), code);
    // Text left after the number, or no number at all, makes the line garbage: "RPRT 0 ok" does
    // not pass as success.
    if (error != std::errc() || end != line.data() + line.size()) return {Reply::Kind::kGarbage};
    // -11: the rig has no such function; 1: a server that speaks only part of the protocol.
    if (code == -11 || code == 1) return {Reply::Kind::kRefused, code};
    // The other codes are plain failures that keep their number, so "RPRT -5" gives kFailed with
    // -5.
    return {code == 0 ? Reply::Kind::kOk : Reply::Kind::kFailed, code};
}

// An exact comparison: "0", an "RPRT" line or an empty one leaves commands in their plain form.
bool WantsVfo(std::string_view reply) { return reply == "1" || reply == "CHKVFO 1"; }

// The VFO goes right after the command word, before its arguments: "F 7100000" becomes "F currVFO
// 7100000".
std::string WithVfo(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return std::string(line) + " currVFO";
    std::string with(line.substr(0, space));
    with.append(" currVFO").append(line.substr(space));
    return with;
}

// Keeps an unfinished line in partial_ between calls, so "RPR" followed by "T 0\n" gives one line,
// "RPRT 0".
std::vector<LineReader::Line> LineReader::Feed(std::string_view bytes) {
    std::vector<Line> lines;
    for (const char c : bytes) {
        if (c == '\n') {
            // Drops one carriage return before the newline; ParseReply would otherwise find it
            // after the number and call the line garbage.
            if (!partial_.text.empty() && partial_.text.back() == '\r') partial_.text.pop_back();
            lines.push_back(std::move(partial_));
            // A moved-from string has no promised content, so the next line starts from a fresh
            // one.
            partial_ = {};
        } else if (partial_.text.size() < max_length_) {
            partial_.text.push_back(c);
        } else {
            // Reached by the first byte beyond the bound that is not a newline; a line of exactly
            // max_length_ characters still ends normally.
            lines.push_back({std::move(partial_.text), true});
            partial_ = {};
            break;
        }
    }
    return lines;
}

void LineReader::Clear() { partial_ = {}; }

std::string Printable(std::string_view line) {
    std::string printable;
    for (const char c : line) {
        // Needed before the shift below: a negative char would give an index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            printable.push_back(c);
        } else {
            constexpr std::string_view kHex = "0123456789abcdef";
            printable += "\\x";
            // High half first, then the low one: a carriage return, 0x0d, becomes \x0d.
            printable.push_back(kHex[byte >> 4]);
            printable.push_back(kHex[byte & 0xf]);
        }
    }
    return printable;
}

std::string Refusals::Key(std::string_view line) {
    // The value is the last word when it is a number: "L ATT 10" and "L ATT 20" are one command.
    const auto space = line.rfind(' ');
    // A single word has no value to cut off and is its own key.
    if (space == std::string_view::npos) return std::string(line);
    const std::string_view last = line.substr(space + 1);
    const bool number =
        !last.empty() && last.find_first_not_of("-0123456789") == std::string_view::npos;
    // "M CW 0" gives "M CW", so a rig that refuses CW can still be sent "M USB 0".
    return std::string(number ? line.substr(0, space) : line);
}

bool Refusals::Refused(std::string_view line) const { return refused_.contains(Key(line)); }

// Enters the command in both sets: refused_ holds it back on this connection, while reported_
// outlasts Clear, so a refusal after a reconnect returns false.
bool Refusals::Record(std::string_view line) {
    std::string key = Key(line);
    refused_.insert(key);
    // The key is moved only here, after refused_ has taken its copy.
    return reported_.insert(std::move(key)).second;
}

// Returns the current pause and doubles the one after it up to the cap: from 1 s with a cap of 5 s
// the pauses are 1, 2, 4, 5 and 5 s.
std::chrono::milliseconds Backoff::Next() {
    const auto pause = next_;
    next_ = std::min(next_ * 2, cap_);
    return pause;
}

}  // namespace vorlane::rigctl
