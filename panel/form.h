// SPDX-License-Identifier: GPL-3.0-or-later
// The panel window's code: its one TuningState and a handler for each control and event.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/commands.h"
#include "core/profile.h"
#include "panel/layout.h"
#include "panel/startup.h"
#include "panel/toolkit.h"
#include "tuning/controls.h"
#include "tuning/tuner.h"
#include "tuning/tuning_state.h"

namespace vorlane {

// The gain code that each gain button sends.
struct GainButton {
    ControlId id;
    std::int32_t gain_code;
};
inline constexpr std::array<GainButton, 4> kGainButtons = {{
    {ControlId::RFGainPlus10, gain_code::kPlus10Db},
    {ControlId::RFGainPlus0, gain_code::kPlus0Db},
    {ControlId::RFGainMin10, gain_code::kMinus10Db},
    {ControlId::RFGainMin20, gain_code::kMinus20Db},
}};

// The band that each band button selects, in metres.
struct BandButton {
    ControlId id;
    std::int16_t meters;
};
inline constexpr std::array<BandButton, 9> kBandButtons = {{
    {ControlId::Meter10, 10},
    {ControlId::Meter12, 12},
    {ControlId::Meter15, 15},
    {ControlId::Meter17, 17},
    {ControlId::Meter20, 20},
    {ControlId::Meter30, 30},
    {ControlId::Meter40, 40},
    {ControlId::Meter60, 60},
    {ControlId::Meter80, 80},
}};

// Runs start-up and shutdown and maps every click to its handler by name, over the front end's
// FormToolkit (the real window), a Transport to the receiver and the settings file that the
// program's main has opened. How a handler's commands and run-time errors end is in form.cpp.
class VorlaneForm final : private StartupWindow, private TuningControls {
  public:
    VorlaneForm(FormToolkit& toolkit, Transport& transport, Profile& settings_file);

    // Entry points for the front end.
    void Open();               // the window opens: Form_Load, before it is first shown
    void Click(ControlId id);  // a click on a button or option; labels and frames do nothing
    void Close();              // the window closes: Form_Unload
    // The receiver is now tuned to `centre_hz` by someone else (the rig's knob, a panadapter's
    // click, passed on by the bridge): stored as the centre, the band and arrows made to match;
    // nothing is sent. Counted in Followed().
    void Follow(std::int32_t centre_hz);
    std::uint32_t Followed() const { return followed_; }
    bool Ended() const { return ended_; }  // a run-time error has ended the program

    const TuningState& State() const { return state_; }

    // The handlers, under the names the receiver's operators know from the panel.
    void Form_Load();
    void Form_Unload(std::int16_t& cancel);
    void Up_Click();
    void Down_Click();
    void RefreshArrows();
    void ModeCW_Click();
    void ModeSSB_Click();
    void ModeRTTY_Click();
    void Meter10_Click() { SelectBand(ControlId::Meter10); }
    void Meter12_Click() { SelectBand(ControlId::Meter12); }
    void Meter15_Click() { SelectBand(ControlId::Meter15); }
    void Meter17_Click() { SelectBand(ControlId::Meter17); }
    void Meter20_Click() { SelectBand(ControlId::Meter20); }
    void Meter30_Click() { SelectBand(ControlId::Meter30); }
    void Meter40_Click() { SelectBand(ControlId::Meter40); }
    void Meter60_Click() { SelectBand(ControlId::Meter60); }
    void Meter80_Click() { SelectBand(ControlId::Meter80); }
    void RFGainPlus10_Click() { SendGain(ControlId::RFGainPlus10); }
    void RFGainPlus0_Click() { SendGain(ControlId::RFGainPlus0); }
    void RFGainMin10_Click() { SendGain(ControlId::RFGainMin10); }
    void RFGainMin20_Click() { SendGain(ControlId::RFGainMin20); }

  private:
    // StartupWindow
    void ShowCallSign(std::string_view call_sign) override;
    void SetLeftTwips(float left) override;
    void SetTopTwips(float top) override;

    // TuningControls
    void ShowUp(bool visible) override;
    void ShowDown(bool visible) override;
    bool IsModeChosen(Mode mode) override;
    void SetModeChosen(Mode mode, bool chosen) override;

    void SendGain(ControlId button);
    void SelectBand(ControlId button);
    void ShowArrow(ControlId arrow, ControlId other, bool visible);
    Settings OpenSettings();
    template <typename Handler>
    void Run(Handler&& handler);

    FormToolkit& toolkit_;
    Transport& transport_;
    Profile& settings_file_;
    TuningState state_;
    Tuner tuner_;
    bool ended_ = false;
    std::uint32_t followed_ = 0;
};

}  // namespace vorlane
