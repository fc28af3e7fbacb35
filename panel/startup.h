// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the panel: what is read from the settings, where it goes, the state
// the panel starts in (the 20 m band), the first commands to the receiver, and the position
// written back when the window closes.
#pragma once

#include <string_view>

#include "core/commands.h"
#include "core/settings.h"
#include "tuning/tuning_state.h"

namespace vorlane {

// The parts of the window that start-up sets.
class StartupWindow {
  public:
    virtual ~StartupWindow() = default;
    virtual void ShowCallSign(std::string_view call_sign) = 0;
    virtual void SetLeftTwips(float left) = 0;
    virtual void SetTopTwips(float top) = 0;
};

// Reads the settings into `state` and `window`, sets the 20 m band and posts the first tuning
// command set (upper sideband) and RF gain command ("+0 dB"). An "Overflow" from the span or
// the step stops it there, before anything is posted.
void StartUp(Settings& settings, TuningState& state, Transport& transport, StartupWindow& window);

// Keeps the window's position for the next start.
void ShutDown(Settings& settings, float left_twips, float top_twips);

}  // namespace vorlane
