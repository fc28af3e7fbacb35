// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/form.h"

#include <algorithm>
#include <utility>

namespace vorlane {

namespace {

using Handler = void (VorlaneForm::*)();

struct ClickRoute {
    ControlId id;
    Handler handler;
};

// Which handler a click on each control runs. Labels and frames have none.
constexpr std::array<ClickRoute, 18> kClickRoutes = {{
    {ControlId::Meter10, &VorlaneForm::Meter10_Click},
    {ControlId::Meter12, &VorlaneForm::Meter12_Click},
    {ControlId::Meter15, &VorlaneForm::Meter15_Click},
    {ControlId::Meter17, &VorlaneForm::Meter17_Click},
    {ControlId::Meter20, &VorlaneForm::Meter20_Click},
    {ControlId::Meter30, &VorlaneForm::Meter30_Click},
    {ControlId::Meter40, &VorlaneForm::Meter40_Click},
    {ControlId::Meter60, &VorlaneForm::Meter60_Click},
    {ControlId::Meter80, &VorlaneForm::Meter80_Click},
    {ControlId::Up, &VorlaneForm::Up_Click},
    {ControlId::Down, &VorlaneForm::Down_Click},
    {ControlId::ModeCW, &VorlaneForm::ModeCW_Click},
    {ControlId::ModeSSB, &VorlaneForm::ModeSSB_Click},
    {ControlId::ModeRTTY, &VorlaneForm::ModeRTTY_Click},
    {ControlId::RFGainPlus10, &VorlaneForm::RFGainPlus10_Click},
    {ControlId::RFGainPlus0, &VorlaneForm::RFGainPlus0_Click},
    {ControlId::RFGainMin10, &VorlaneForm::RFGainMin10_Click},
    {ControlId::RFGainMin20, &VorlaneForm::RFGainMin20_Click},
}};

constexpr ControlId ModeOption(Mode mode) {
    switch (mode) {
        case Mode::Cw: return ControlId::ModeCW;
        case Mode::Ssb: return ControlId::ModeSSB;
        case Mode::Rtty: return ControlId::ModeRTTY;
    }
    return ControlId::ModeSSB;
}

}  // namespace

VorlaneForm::VorlaneForm(FormToolkit& toolkit, Transport& transport, ProfileOpener open_profile)
    : toolkit_(toolkit),
      transport_(transport),
      open_profile_(std::move(open_profile)),
      tuner_(state_, *this, transport) {}

template <typename Handler>
void VorlaneForm::Run(Handler&& handler) {
    if (ended_) return;
    try {
        handler();
    } catch (const RunTimeError& error) {
        ended_ = true;
        transport_.HandlerEnded();  // what was posted before the error still goes out
        toolkit_.EndWithRunTimeError(error);
        return;
    }
    transport_.HandlerEnded();
}

void VorlaneForm::Open() {
    Run([this] { Form_Load(); });
}

void VorlaneForm::Click(ControlId id) {
    const auto* route = std::find_if(kClickRoutes.begin(), kClickRoutes.end(),
                                     [id](const ClickRoute& r) { return r.id == id; });
    if (route == kClickRoutes.end()) return;
    Run([this, route] { (this->*route->handler)(); });
}

void VorlaneForm::Close() {
    Run([this] {
        std::int16_t cancel = 0;
        Form_Unload(cancel);
    });
}

Settings VorlaneForm::OpenSettings() {
    if (!profile_) profile_ = open_profile_(toolkit_.ProgramDirectory(), kSettingsFileName);
    return Settings(*profile_);
}

void VorlaneForm::Form_Load() {
    Settings settings = OpenSettings();
    StartUp(settings, state_, transport_, *this);
}

void VorlaneForm::Form_Unload(std::int16_t& /*cancel: the window always closes*/) {
    if (!toolkit_.KnowsPosition()) return;
    Settings settings = OpenSettings();
    ShutDown(settings, toolkit_.LeftTwips(), toolkit_.TopTwips());
}

void VorlaneForm::Up_Click() { tuner_.StepUp(); }
void VorlaneForm::Down_Click() { tuner_.StepDown(); }
void VorlaneForm::RefreshArrows() { tuner_.RefreshArrows(); }
void VorlaneForm::ModeCW_Click() { tuner_.SendModePreset(Mode::Cw); }
void VorlaneForm::ModeSSB_Click() { tuner_.SendModePreset(Mode::Ssb); }
void VorlaneForm::ModeRTTY_Click() { tuner_.SendModePreset(Mode::Rtty); }

void VorlaneForm::SendGain(ControlId button) {
    const auto* gain = std::find_if(kGainButtons.begin(), kGainButtons.end(),
                                    [button](const GainButton& g) { return g.id == button; });
    SendRfGain(transport_, gain->gain_code);
}

void VorlaneForm::ShowCallSign(std::string_view call_sign) {
    toolkit_.SetText(ControlId::Label1, call_sign);
}
void VorlaneForm::SetLeftTwips(float left) { toolkit_.SetLeftTwips(left); }
void VorlaneForm::SetTopTwips(float top) { toolkit_.SetTopTwips(top); }

void VorlaneForm::ShowUp(bool visible) { toolkit_.SetVisible(ControlId::Up, visible); }
void VorlaneForm::ShowDown(bool visible) { toolkit_.SetVisible(ControlId::Down, visible); }
bool VorlaneForm::IsModeChosen(Mode mode) { return toolkit_.IsChosen(ModeOption(mode)); }
void VorlaneForm::SetModeChosen(Mode mode, bool chosen) {
    toolkit_.SetChosen(ModeOption(mode), chosen);
}

}  // namespace vorlane
