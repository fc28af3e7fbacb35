// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/pending_settings.h"

#include <algorithm>
#include <string_view>

#include "core/commands.h"

namespace vorlane::rigctl {
namespace {

// The row takes every value; no mode or gain code is -1.
constexpr std::int32_t kAnyValue = -1;

// Placeholders in a line: {hz} the command's value; {low} and {high} the edges of the window the
// panel shows, its centre -/+ half its span.
struct Row {
    std::int32_t code;
    // With kAnyValue here the row matches on its code alone, so frequency, centre and span need no
    // list of values.
    std::int32_t value;
    Setting setting;
    // Places a row does not fill stay empty, and Next stops at the first empty one, so lines must
    // be filled from the front.
    std::array<std::string_view, 3> lines;
};

// Shared by the centre and span rows, since a change of either moves both edges.
constexpr std::array<std::string_view, 3> kSpectrumLines = {
    "L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW {low}", "L SPECTRUM_EDGE_HIGH {high}"};

// Every panel command and what the rig is sent for it. The receiver's window becomes the rig's
// spectrum display, where it has one; a rig without one refuses those lines once.
// clang-format off
constexpr std::array<Row, 10> kMapping = {{
    {command::kFrequency, kAnyValue,                 Setting::Frequency, {"F {hz}"}},
    {command::kMode,      mode_code::kUpperSideband, Setting::Mode,      {"M USB 0"}},
    {command::kMode,      mode_code::kLowerSideband, Setting::Mode,      {"M LSB 0"}},
    {command::kMode,      mode_code::kCw,            Setting::Mode,      {"M CW 0"}},
    {command::kRfGain,    gain_code::kPlus10Db,      Setting::Gain,      {"L PREAMP 10", "L ATT 0"}},
    {command::kRfGain,    gain_code::kPlus0Db,       Setting::Gain,      {"L PREAMP 0", "L ATT 0"}},
    {command::kRfGain,    gain_code::kMinus10Db,     Setting::Gain,      {"L PREAMP 0", "L ATT 10"}},
    {command::kRfGain,    gain_code::kMinus20Db,     Setting::Gain,      {"L PREAMP 0", "L ATT 20"}},
    {command::kCentre,    kAnyValue,                 Setting::Spectrum,  kSpectrumLines},
    {command::kSpan,      kAnyValue,                 Setting::Spectrum,  kSpectrumLines},
}};
// clang-format on

const Row* Find(std::int32_t code, std::int32_t value) {
    // A mode or gain value without a row gives null, which Post turns into its reason.
    const auto row = std::find_if(kMapping.begin(), kMapping.end(), [&](const Row& r) {
        return r.code == code && (r.value == kAnyValue || r.value == value);
    });
    return row == kMapping.end() ? nullptr : &*row;
}

// A line without the placeholder is left as it is, so Next can run all its substitutions over
// every pattern.
void Substitute(std::string& line, std::string_view placeholder, std::int64_t number) {
    if (const auto at = line.find(placeholder); at != std::string::npos)
        line.replace(at, placeholder.size(), std::to_string(number));
}

std::size_t Index(Setting setting) { return static_cast<std::size_t>(setting); }

}  // namespace

std::string PendingSettings::Post(std::int32_t code, std::int32_t value) {
    const Row* row = Find(code, value);
    if (row == nullptr) {
        // Nothing is stored for a skipped command, so an earlier value of the same setting stays
        // as it was.
        const bool known_code = std::any_of(kMapping.begin(), kMapping.end(),
                                            [&](const Row& r) { return r.code == code; });
        return DescribeCommand(code, value) + (known_code ? ": no rig setting for this value"
                                                          : ": no rig setting for this command");
    }
    // Values are stored only after Find has accepted them; Next relies on this when it looks the
    // mode or gain up again and uses the row unchecked.
    switch (code) {
        case command::kCentre: centre_hz_ = value; break;
        case command::kSpan: span_hz_ = value; break;
        case command::kFrequency: frequency_hz_ = value; break;
        case command::kMode:
            mode_code_ = value;
            // Left in place, an earlier rig mode would still win over this code in Next.
            rig_mode_.clear();
            break;
        default: gain_code_ = value; break;
    }
    // The window's edges need both its centre and its span.
    if (row->setting == Setting::Spectrum && !(centre_hz_ && span_hz_)) return {};
    // The slot holds only the command and its flags. A second post before Next overwrites the
    // value and still gives one batch.
    settings_[Index(row->setting)] = {code, true, true};
    return {};
}

// Files the rig's own word under the mode command and leaves mode_code_ alone; Next prefers
// rig_mode_ while it is not empty.
void PendingSettings::PostRigMode(std::string_view rig_mode) {
    rig_mode_ = rig_mode;
    settings_[Index(Setting::Mode)] = {command::kMode, true, true};
}

std::optional<Setting> PendingSettings::FirstWaiting() const {
    // Slots follow the enum's order, so the lowest index goes first: with Gain and Mode both
    // waiting, Mode is returned.
    for (std::size_t i = 0; i < settings_.size(); ++i)
        if (settings_[i].waiting) return static_cast<Setting>(i);
    return std::nullopt;
}

std::optional<Batch> PendingSettings::Next() {
    const std::optional<Setting> setting = FirstWaiting();
    if (!setting) return std::nullopt;
    Latest& first = settings_[Index(*setting)];
    // Cleared when the lines are handed out, not when they are answered; Requeue sets it again
    // after a failure.
    first.waiting = false;

    // Centre and span fall through to the frequency, which does no harm because their rows take
    // any value.
    const std::int32_t value = first.code == command::kMode     ? mode_code_
                               : first.code == command::kRfGain ? gain_code_
                                                                : frequency_hz_;
    Batch batch{*setting, {}};
    // Must come before the table lookup: the rig's word has no row there, and mode_code_ may never
    // have been posted.
    if (*setting == Setting::Mode && !rig_mode_.empty()) {
        batch.lines.push_back("M " + rig_mode_ + " 0");
        return batch;
    }
    const Row* row = Find(first.code, value);
    // Widened to 64 bits before adding, as two 32-bit numbers could overflow. Centre 7100000,
    // offset 1000 and span 192000 give 7101000 -/+ 96000, so the edges are 7005000 and 7197000.
    const std::int64_t centre = std::int64_t{centre_hz_.value_or(0)} + offset_hz_;
    const std::int64_t half_span = span_hz_.value_or(0) / 2;
    for (const std::string_view pattern : row->lines) {
        if (pattern.empty()) break;
        std::string line(pattern);
        Substitute(line, "{hz}", std::int64_t{frequency_hz_} + offset_hz_);
        Substitute(line, "{low}", centre - half_span);
        Substitute(line, "{high}", centre + half_span);
        batch.lines.push_back(std::move(line));
    }
    return batch;
}

bool PendingSettings::Waiting() const { return FirstWaiting().has_value(); }

// A setting that never had a value stays quiet, so no line is built from the initial zeros.
void PendingSettings::Requeue(Setting setting) {
    Latest& latest = settings_[Index(setting)];
    latest.waiting = latest.known;
}

void PendingSettings::ResendAll() {
    for (Latest& latest : settings_) latest.waiting = latest.known;
}

}  // namespace vorlane::rigctl
