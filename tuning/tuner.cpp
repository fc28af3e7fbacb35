// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuning/tuner.h"

#include <limits>

#include "core/run_time_error.h"
#include "tuning/band_plan.h"

namespace vorlane {

namespace {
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

// Window arithmetic is double precision: the displayed window runs from CenterHz - SpanHz / 2.0
// to CenterHz + SpanHz / 2.0, every edge test compares doubles (exact for all 32-bit inputs),
// and a clamp value goes back into CenterHz as the nearest integer, a tie to the even one.
//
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

// The 30 m button makes CW the choice first; the 60 m button reads nothing and takes SSB. Else
// CW decides, RTTY is looked at only when CW is not chosen, and SSB is what remains.
Mode Tuner::TakeMode(BandRule rule) {
    if (rule == BandRule::IgnoresMode) return Mode::Ssb;
    if (rule == BandRule::ForcesCw) {
        controls_.SetModeChosen(Mode::Cw, true);
        controls_.SetModeChosen(Mode::Ssb, false);
    }
    if (controls_.IsModeChosen(Mode::Cw)) return Mode::Cw;
    return controls_.IsModeChosen(Mode::Rtty) ? Mode::Rtty : Mode::Ssb;
}

// With CW taken the click sends what the CW button sends, the band's CW preset.
void Tuner::SelectBand(std::int16_t meters) {
    const Band* band = FindBand(meters);
    if (band == nullptr) return;
    SetBand(*band);
    SendRfGain(transport_, band->gain_code);
    const Preset& preset = *band->PresetOf(TakeMode(band->rule));
    state_.CenterHz = preset.stored_centre_hz;
    SendTune(transport_, preset.sent, state_);
    RefreshArrows();
}

}  // namespace vorlane
