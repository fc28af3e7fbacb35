// SPDX-License-Identifier: GPL-3.0-or-later
// The controls that tuning reads, shows and hides: the two arrow buttons and the mode options.
#pragma once

namespace vorlane {

enum class Mode { Cw, Ssb, Rtty };

class TuningControls {
  public:
    virtual ~TuningControls() = default;

    virtual void ShowUp(bool visible) = 0;
    virtual void ShowDown(bool visible) = 0;

    virtual bool IsModeChosen(Mode mode) = 0;
    // Changes the choice only; it must not run the option's click handler.
    virtual void SetModeChosen(Mode mode, bool chosen) = 0;
};

}  // namespace vorlane
