// SPDX-License-Identifier: GPL-3.0-or-later
// What each band button and each mode button sends, on every band: the tables of the README and
// of vorlane(1), made by running the tuner itself, so that they say what a click does.
//
//   tuning_table markdown|man
//
// A sentinel span and a sentinel stored centre tell "your span" (FreqSpan) and "the stored
// centre" (what the last band click or arrow left) from the presets' own numbers.
#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "panel/layout.h"
#include "tests/support/support.h"
#include "tuning/band_plan.h"
#include "tuning/tuner.h"

namespace vorlane::test {
namespace {

// Prints what every band and mode button sends, as Markdown tables or as man page entries. main
// picks the format, and both printers ask RowOf for one row per band in kBands. RowOf runs the
// real tuner with made-up state and a recording transport, and Tuned and GainName turn the
// recorded commands into words. The two sentinels must differ from every preset number, or a fixed
// value would be printed as the user's own.
constexpr std::int32_t kSentinelSpan = 123457;
constexpr std::int32_t kSentinelCentre = 1234567;
// This order is also the index order of the arrays in Row and the column order of the printed
// tables, so the three must change together.
constexpr std::array<Mode, 3> kModes = {Mode::Cw, Mode::Ssb, Mode::Rtty};

// Remembers one chosen mode, so that RowOf can see whether a band click changed it.
struct Choice final : TuningControls {
    explicit Choice(Mode first) : chosen(first) {}
    void ShowUp(bool) override {}
    void ShowDown(bool) override {}
    bool IsModeChosen(Mode mode) override { return mode == chosen; }
    void SetModeChosen(Mode mode, bool on) override {
        // Switching a mode off is ignored: the old choice stands until another mode is switched
        // on.
        if (on) chosen = mode;
    }
    Mode chosen;
};

std::string_view ModeName(Mode mode) {
    switch (mode) {
        case Mode::Cw: return "CW";
        case Mode::Ssb: return "SSB";
        case Mode::Rtty: return "RTTY";
    }
    return {};
}

std::string_view ModeCodeName(std::int32_t code) {
    switch (code) {
        case mode_code::kUpperSideband: return "USB";
        case mode_code::kLowerSideband: return "LSB";
        case mode_code::kCw: return "CW";
    }
    return "?";
}

// "7200000 / your span / LSB", or "nothing" for no tuning command set.
std::string Tuned(const Commands& sent) {
    // A tuning set is four commands long: centre, span, mode and one more. Adding to i, not
    // subtracting from the unsigned size, keeps the test right for an empty list.
    for (std::size_t i = 0; i + 3 < sent.size(); ++i) {
        if (sent[i].code != command::kCentre) continue;
        const std::int32_t centre = sent[i].value;
        const std::int32_t span = sent[i + 1].value;
        return (centre == kSentinelCentre ? std::string("the stored centre")
                                          : std::to_string(centre)) +
               " / " + (span == kSentinelSpan ? std::string("your span") : std::to_string(span)) +
               " / " + std::string(ModeCodeName(sent[i + 2].value));
    }
    return "nothing";
}

// As the gain buttons' captions say it: code n is 10 - 10 n dB.
std::string GainName(const Commands& sent) {
    for (const Command& command : sent) {
        if (command.code != command::kRfGain) continue;
        // Code 0 gives +10, 1 gives +0 and 3 gives -20. Only the plus needs adding, since
        // to_string writes the minus itself.
        const int db = 10 - 10 * command.value;
        std::string text = db >= 0 ? "+" : "";
        text += std::to_string(db);
        text += " dB";
        return text;
    }
    return "none";
}

std::string Caption(std::int16_t meters) {
    const ControlSpec* button = FindControl("Meter" + std::to_string(meters));
    // Without a matching button the bare metre number stands in for the caption.
    return button ? std::string(button->caption) : std::to_string(meters);
}

struct Row {
    std::string caption;
    std::string gain;
    std::array<std::string, 3> band_click;  // with CW, SSB, RTTY chosen
    std::array<std::string, 3> mode_click;  // the CW, SSB, RTTY buttons
};

// Makes two runs for each mode: a band click with that mode chosen, then that mode's button on the
// band. State and choice are built anew each time, so a choice changed by one click cannot leak
// into the next column.
Row RowOf(const Band& band) {
    Row row{Caption(band.meters), "", {}, {}};
    for (std::size_t m = 0; m < kModes.size(); ++m) {
        TuningState state{20, kSentinelSpan, 50000, kSentinelCentre, 14350000, 14000000};
        Choice choice(kModes[m]);
        RecordingTransport transport;
        Tuner(state, choice, transport).SelectBand(band.meters);
        const Commands sent = transport.Take();
        // Overwritten on each pass, so the row keeps the gain of the last mode.
        row.gain = GainName(sent);
        row.band_click[m] = Tuned(sent);
        // On 30 m a band click with RTTY chosen switches to CW, which prints as "10100000 / your
        // span / CW (CW becomes chosen)".
        if (choice.chosen != kModes[m]) {
            row.band_click[m] += " (" + std::string(ModeName(choice.chosen)) + " becomes chosen)";
        }
        // The preset is looked up by the band number in the state, so this state must already be
        // on the band. The upper edge comes before the lower.
        TuningState on_band{band.meters,     kSentinelSpan, 50000,
                            kSentinelCentre, band.high_hz,  band.low_hz};
        Choice unused(kModes[m]);
        Tuner(on_band, unused, transport).SendModePreset(kModes[m]);
        // The Take after the band click emptied the transport, so only the mode button's commands
        // are left here.
        row.mode_click[m] = Tuned(transport.Take());
    }
    return row;
}

void Markdown() {
    std::cout << "| band | RF gain | with CW chosen | with SSB chosen | with RTTY chosen |\n"
                 "|---|---|---|---|---|\n";
    for (const Band& band : kBands) {
        const Row row = RowOf(band);
        std::cout << "| `" << row.caption << "` | " << row.gain << " | " << row.band_click[0]
                  << " | " << row.band_click[1] << " | " << row.band_click[2] << " |\n";
    }
    // The leading line break makes the blank line that ends the first table.
    std::cout << "\n| on the band | `CW` button | `SSB` button | `RTTY` button |\n"
                 "|---|---|---|---|\n";
    for (const Band& band : kBands) {
        const Row row = RowOf(band);
        std::cout << "| `" << row.caption << "` | " << row.mode_click[0] << " | "
                  << row.mode_click[1] << " | " << row.mode_click[2] << " |\n";
    }
}

void Man() {
    for (const Band& band : kBands) {
        const Row row = RowOf(band);
        // .TP takes the next line as its tag, and the quotes keep a caption with spaces together
        // as one argument of .B.
        std::cout << ".TP\n.B \"" << row.caption << "\"\nBand button (RF gain " << row.gain
                  << "): with CW chosen " << row.band_click[0] << "; with SSB chosen "
                  << row.band_click[1] << "; with RTTY chosen " << row.band_click[2]
                  << ".\n.br\nMode buttons on the band: CW " << row.mode_click[0] << "; SSB "
                  << row.mode_click[1] << "; RTTY " << row.mode_click[2] << ".\n";
    }
}

}  // namespace
}  // namespace vorlane::test

int main(int argc, char* argv[]) {
    // argv[1] is read only when there is exactly one argument; any other count leaves the format
    // empty and ends in the usage message.
    const std::string_view format = argc == 2 ? argv[1] : "";
    if (format == "markdown") {
        vorlane::test::Markdown();
    } else if (format == "man") {
        vorlane::test::Man();
    } else {
        // Goes to the error stream, so output redirected into a document never receives it.
        std::cerr << "usage: tuning_table markdown|man\n";
        return 2;
    }
    return 0;
}
