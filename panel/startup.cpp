// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/startup.h"

#include "tuning/band_plan.h"

namespace vorlane {

void StartUp(Settings& settings, TuningState& state, Transport& transport, StartupWindow& window) {
    // The five settings from one reading of the file, however large it is.
    settings.ReadTogether([&] {
        window.ShowCallSign(settings.ReadCallSign());
        state.SpanHz = settings.ReadSpanHz();
        state.ScrollHz = settings.ReadScrollHz();
        window.SetLeftTwips(static_cast<float>(settings.ReadFormLeftTwips()));
        window.SetTopTwips(static_cast<float>(settings.ReadFormTopTwips()));
    });

    // The 20 m band, centred on its SSB preset. The gain code is that of "+0 dB", the gain
    // chosen when the window opens, not the code the 20 m button sends.
    const Band& band = *FindBand(kStartBandMeters);
    state.BandMeters = band.meters;
    state.BandHighHz = band.high_hz;
    state.BandLowHz = band.low_hz;
    state.CenterHz = band.ssb->stored_centre_hz;

    SendTune(transport, state.CenterHz, state.SpanHz, mode_code::kUpperSideband);
    SendRfGain(transport, gain_code::kPlus0Db);
}

void ShutDown(Settings& settings, float left_twips, float top_twips) {
    settings.WritePosition(left_twips, top_twips);
}

}  // namespace vorlane
