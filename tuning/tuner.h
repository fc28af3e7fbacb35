// SPDX-License-Identifier: GPL-3.0-or-later
// What the arrow, mode and band buttons do to the tuning state and which commands they send.
//
// Tuner works on the panel's TuningState, shows and hides the arrows and reads the mode choice
// through TuningControls, and sends through the transport. It keeps no state of its own.
#pragma once

#include <cstdint>

#include "core/commands.h"
#include "tuning/controls.h"
#include "tuning/tuning_state.h"

namespace vorlane {

struct Band;
enum class BandRule;

class Tuner {
  public:
    Tuner(TuningState& state, TuningControls& controls, Transport& transport)
        : state_(state), controls_(controls), transport_(transport) {}

    // The ">" and "<" buttons: slide the window up or down by the size of ScrollHz (a negative
    // step moves as far as its positive counterpart, in the arrow's own direction), hold it
    // inside the band, hide the arrow whose edge has reached the band edge, and retune with
    // upper sideband.
    void StepUp();
    void StepDown();

    // Shows each arrow while the window's edge on its side lies strictly inside the band.
    void RefreshArrows();

    // A mode button's action: its preset for the current band, or nothing. Stores nothing.
    void SendModePreset(Mode mode);

    // A band button: the band's edges and gain code, its preset for the chosen mode, the arrows.
    void SelectBand(std::int16_t meters);

    // The receiver was tuned from elsewhere (the rig's knob, a click in a panadapter): the
    // centre is stored as it now is, and where it lies in another band that band's fields and
    // edges are set as its button sets them; then the arrows are refreshed. Outside every band
    // the centre is kept, the band's fields stay, and both arrows hide: there is no band to step
    // in until a band button is clicked. Nothing is sent and no option changes.
    void Follow(std::int32_t centre_hz);

  private:
    double HalfSpan() const { return state_.SpanHz / 2.0; }
    void SetBand(const Band& band);  // the band's number and edges, as its button sets them
    Mode TakeMode(BandRule rule);    // the mode whose preset a band click sends

    TuningState& state_;
    TuningControls& controls_;
    Transport& transport_;
};

}  // namespace vorlane
