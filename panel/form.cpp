// SPDX-License-Identifier: GPL-3.0-or-later
// Each entry point (Open, Click, Close, Follow) runs one handler to completion, then tells the
// transport that the handler has ended, so that its commands leave together. A run-time error
// that a handler raises is caught there, in one place: the toolkit shows the report and ends the
// program, and the form runs nothing more, shutdown included.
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

VorlaneForm::VorlaneForm(FormToolkit& toolkit, Transport& transport, Profile& settings_file)
    : toolkit_(toolkit),
      transport_(transport),
      settings_file_(settings_file),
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

void VorlaneForm::Follow(std::int32_t centre_hz) {
    Run([this, centre_hz] {
        tuner_.Follow(centre_hz);
        ++followed_;
    });
}

void VorlaneForm::Close() {
    Run([this] {
        std::int16_t cancel = 0;
        Form_Unload(cancel);
    });
}

Settings VorlaneForm::OpenSettings() { return Settings(settings_file_); }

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

void VorlaneForm::SelectBand(ControlId button) {
    const auto* band = std::find_if(kBandButtons.begin(), kBandButtons.end(),
                                    [button](const BandButton& b) { return b.id == button; });
    tuner_.SelectBand(band->meters);
}

void VorlaneForm::ShowCallSign(std::string_view call_sign) {
    toolkit_.SetText(ControlId::Label1, call_sign);
}
void VorlaneForm::SetLeftTwips(float left) { toolkit_.SetLeftTwips(left); }
void VorlaneForm::SetTopTwips(float top) { toolkit_.SetTopTwips(top); }

void VorlaneForm::ShowUp(bool visible) { ShowArrow(ControlId::Up, ControlId::Down, visible); }
void VorlaneForm::ShowDown(bool visible) { ShowArrow(ControlId::Down, ControlId::Up, visible); }

// An arrow that hides at its band edge hands the keyboard focus on first: to the other arrow if
// that one shows, else to the button of the current band. Left to the window system, the focus
// would go on in tab order, to another band's button, and the next Space would change the band.
void VorlaneForm::ShowArrow(ControlId arrow, ControlId other, bool visible) {
    if (!visible && toolkit_.HasFocus(arrow)) {
        if (toolkit_.IsVisible(other)) {
            toolkit_.MoveFocus(other);
        } else {
            const auto* band =
                std::find_if(kBandButtons.begin(), kBandButtons.end(),
                             [this](const BandButton& b) { return b.meters == state_.BandMeters; });
            if (band != kBandButtons.end()) toolkit_.MoveFocus(band->id);
        }
    }
    toolkit_.SetVisible(arrow, visible);
}
bool VorlaneForm::IsModeChosen(Mode mode) { return toolkit_.IsChosen(ModeOption(mode)); }
void VorlaneForm::SetModeChosen(Mode mode, bool chosen) {
    toolkit_.SetChosen(ModeOption(mode), chosen);
}

}  // namespace vorlane
