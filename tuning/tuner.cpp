// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuning/tuner.h"

#include <limits>

#include "tuning/band_plan.h"
#include "core/run_time_error.h"
#include "tuning/mode_presets.h"

namespace vorlane {

namespace {
// A band button that follows the mode choice stores the CW preset's centre when CW is chosen.
constexpr bool EveryBandThatReadsTheChoiceHasACwCentre() {
    for (const Band& band : kBands) {
        if (band.rule == BandRule::IgnoresMode) continue;
        bool found = false;
        for (const ModePresets& row : kModePresets) {
            found = found || (row.meters == band.meters && row.cw && row.cw->centre_hz);
        }
        if (!found) return false;
    }
    return true;
}
static_assert(EveryBandThatReadsTheChoiceHasACwCentre());

// How far one arrow click moves the window: the size of the step, whatever its sign. ">" always
// moves up and "<" always down, so that each arrow meets only the band edge on its own side, is
// clamped there and hides there. The size of the most negative step does not fit in 32 bits;
// the largest step goes as far, since the clamp brings any step past the band back to its edge.
std::int32_t StepSize(std::int32_t scroll_hz) {
    if (scroll_hz == std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return scroll_hz < 0 ? -scroll_hz : scroll_hz;
}
}  // namespace

// The step saturates at the 32-bit limits rather than ending the program: the clamp that
// follows then brings the centre back to the band edge, where its value always fits.
void Tuner::StepUp() {
    const double high = state_.BandHighHz;
    if (high - HalfSpan() > state_.CenterHz) {
        state_.CenterHz = SaturatingAdd(state_.CenterHz, StepSize(state_.ScrollHz));
    }
    controls_.ShowDown(true);
    if (state_.CenterHz + HalfSpan() < high) {
        controls_.ShowUp(true);
    } else {
        state_.CenterHz = RoundToInt32(high - HalfSpan());
        controls_.ShowUp(false);
    }
    SendTune(transport_, state_.CenterHz, state_.SpanHz, mode_code::kUpperSideband);
}

void Tuner::StepDown() {
    const double low = state_.BandLowHz;
    if (state_.CenterHz > low + HalfSpan()) {
        state_.CenterHz = SaturatingSubtract(state_.CenterHz, StepSize(state_.ScrollHz));
    }
    controls_.ShowUp(true);
    if (state_.CenterHz - HalfSpan() > low) {
        controls_.ShowDown(true);
    } else {
        state_.CenterHz = RoundToInt32(low + HalfSpan());
        controls_.ShowDown(false);
    }
    SendTune(transport_, state_.CenterHz, state_.SpanHz, mode_code::kUpperSideband);
}

void Tuner::SetBand(const Band& band) {
    state_.BandMeters = band.meters;
    state_.BandHighHz = band.high_hz;
    state_.BandLowHz = band.low_hz;
}

void Tuner::Follow(std::int32_t centre_hz) {
    state_.CenterHz = centre_hz;
    const Band* band = FindBandHolding(centre_hz);
    if (band == nullptr) {
        controls_.ShowUp(false);
        controls_.ShowDown(false);
        return;
    }
    SetBand(*band);
    RefreshArrows();
}

void Tuner::RefreshArrows() {
    controls_.ShowUp(true);
    controls_.ShowDown(true);
    if (state_.CenterHz + HalfSpan() >= state_.BandHighHz) controls_.ShowUp(false);
    if (state_.CenterHz - HalfSpan() <= state_.BandLowHz) controls_.ShowDown(false);
}

void Tuner::SendModePreset(Mode mode) {
    if (const auto preset = FindModePreset(mode, state_.BandMeters)) {
        SendTune(transport_, *preset, state_);
    }
}

void Tuner::SelectBand(std::int16_t meters) {
    const Band* band = FindBand(meters);
    if (band == nullptr) return;
    SetBand(*band);
    SendRfGain(transport_, band->gain_code);

    if (band->rule == BandRule::ForcesCw) {
        controls_.SetModeChosen(Mode::Cw, true);
        controls_.SetModeChosen(Mode::Ssb, false);
    }
    // RTTY is looked at only when CW is not chosen; SSB is what remains.
    const bool reads_choice = band->rule != BandRule::IgnoresMode;
    if (reads_choice && controls_.IsModeChosen(Mode::Cw)) {
        state_.CenterHz = *FindModePreset(Mode::Cw, meters)->centre_hz;
        SendModePreset(Mode::Cw);
    } else {
        const bool rtty = reads_choice && controls_.IsModeChosen(Mode::Rtty);
        const BandPreset& preset = rtty ? band->rtty : band->ssb;
        state_.CenterHz = preset.stored_centre_hz;
        SendTune(transport_, preset.sent, state_);
    }
    RefreshArrows();
}

}  // namespace vorlane
