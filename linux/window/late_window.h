// SPDX-License-Identifier: GPL-3.0-or-later
// The panel window, made once start-up has posted its first commands.
//
// Making the 22 controls is most of a start-up's work (Qt's style and fonts), and start-up's
// commands need none of it: the settings are read, an "Overflow" is reported before anything is
// posted, and the commands leave; then the window is made, with the call sign and the position
// that start-up set, and shown. The form talks to this stand-in all its life; every call that
// needs the real window makes it first and goes straight through once it is there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "linux/window/qt_panel.h"
#include "panel/toolkit.h"

namespace vorlane {

class LateWindow final : public FormToolkit {
  public:
    // The window: made at the first call, with what start-up set before it was there.
    QtPanel& EnsureWindow();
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
    std::string ProgramDirectory() override;
    void EndWithRunTimeError(const RunTimeError& error) override {
        EnsureWindow().EndWithRunTimeError(error);
    }

  private:
    std::unique_ptr<QtPanel> panel_;
    // What start-up set, in the order it set it, for the window once it is made.
    std::optional<std::string> call_sign_;
    std::optional<float> left_;
    std::optional<float> top_;
};

}  // namespace vorlane
