// SPDX-License-Identifier: GPL-3.0-or-later
// The panel window, made once start-up has posted its first commands.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "linux/window/panel_window.h"
#include "panel/toolkit.h"

namespace vorlane {

// The form's toolkit all its life, standing in for the window until a call needs it: start-up
// reads the settings and sends its commands before the controls (most of a start's work) are
// made, then the window is made with the call sign and position that start-up set.
class LateWindow final : public FormToolkit {
  public:
    // The window: made at the first call, with what start-up set before it was there.
    PanelWindow& EnsureWindow();
    bool Made() const { return panel_ != nullptr; }

    // FormToolkit
    void SetVisible(ControlId id, bool visible) override { EnsureWindow().SetVisible(id, visible); }
    bool IsVisible(ControlId id) override { return EnsureWindow().IsVisible(id); }
    bool HasFocus(ControlId id) override { return EnsureWindow().HasFocus(id); }
    void MoveFocus(ControlId id) override { EnsureWindow().MoveFocus(id); }
    bool IsChosen(ControlId id) override { return EnsureWindow().IsChosen(id); }
    void SetChosen(ControlId id, bool chosen) override { EnsureWindow().SetChosen(id, chosen); }
    void SetText(ControlId id, std::string_view text) override;
    float LeftTwips() override;
    float TopTwips() override;
    void SetLeftTwips(float left) override;
    void SetTopTwips(float top) override;
    bool KnowsPosition() override { return WindowSystemKnowsPlaces(); }
    void EndWithRunTimeError(const RunTimeError& error) override {
        EnsureWindow().EndWithRunTimeError(error);
    }

  private:
    std::unique_ptr<PanelWindow> panel_;
    // What start-up set, in the order it set it, for the window once it is made.
    std::optional<std::string> call_sign_;
    std::optional<float> left_;
    std::optional<float> top_;
};

}  // namespace vorlane
