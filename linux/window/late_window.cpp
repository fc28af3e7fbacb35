// SPDX-License-Identifier: GPL-3.0-or-later
// Making the controls is most of a start-up's work (Qt's style and fonts), and start-up's
// commands need none of it: the settings are read, an "Overflow" is reported before anything is
// posted, and the commands leave; then the window is made, with the call sign and the position
// that start-up set, and shown. Every call that needs the real window makes it first and goes
// straight through once it is there.
#include "linux/window/late_window.h"

namespace vorlane {

PanelWindow& LateWindow::EnsureWindow() {
    if (panel_) return *panel_;
    panel_ = std::make_unique<PanelWindow>();
    if (call_sign_) panel_->SetText(ControlId::Label1, *call_sign_);
    if (left_) panel_->SetLeftTwips(*left_);
    if (top_) panel_->SetTopTwips(*top_);
    return *panel_;
}

// Start-up sets only the call sign's label and the position; anything else makes the window.
void LateWindow::SetText(ControlId id, std::string_view text) {
    if (panel_ || id != ControlId::Label1) {
        EnsureWindow().SetText(id, text);
        return;
    }
    call_sign_ = std::string(text);
}

void LateWindow::SetLeftTwips(float left) {
    if (panel_) {
        panel_->SetLeftTwips(left);
        return;
    }
    left_ = left;
}

void LateWindow::SetTopTwips(float top) {
    if (panel_) {
        panel_->SetTopTwips(top);
        return;
    }
    top_ = top;
}

float LateWindow::LeftTwips() { return EnsureWindow().LeftTwips(); }
float LateWindow::TopTwips() { return EnsureWindow().TopTwips(); }

}  // namespace vorlane
