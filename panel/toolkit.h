// SPDX-License-Identifier: GPL-3.0-or-later
// What the panel's code needs from a window toolkit, and nothing more.
//
// A front end (Qt on Linux, Win32 on Windows) implements this over its real window, built from
// the layout table, and forwards every click to VorlaneForm::Click. The form touches the window
// only through these calls.
#pragma once

#include <string_view>

#include "core/run_time_error.h"
#include "panel/layout.h"

namespace vorlane {

class FormToolkit {
  public:
    virtual ~FormToolkit() = default;

    // Up and Down only.
    virtual void SetVisible(ControlId id, bool visible) = 0;
    virtual bool IsVisible(ControlId id) = 0;

    // The keyboard focus. A control has it also while the window is not active, when it is the
    // control that gets it back; moving it there then gives it back there.
    virtual bool HasFocus(ControlId id) = 0;
    virtual void MoveFocus(ControlId id) = 0;

    // Option buttons. Setting the choice from code never runs the option's click handler; a
    // chosen option clears the others of its group.
    virtual bool IsChosen(ControlId id) = 0;
    virtual void SetChosen(ControlId id, bool chosen) = 0;

    // Label1 only. Plain text, never markup.
    virtual void SetText(ControlId id, std::string_view text) = 0;

    // The window's position in twips from the top-left corner of the screen.
    virtual float LeftTwips() = 0;
    virtual float TopTwips() = 0;
    virtual void SetLeftTwips(float left) = 0;
    virtual void SetTopTwips(float top) = 0;
    // False where the window system does not tell a program where its window stands (Wayland):
    // the position read back is then no place at all, and shutdown leaves the saved one as it is.
    virtual bool KnowsPosition() { return true; }

    // Shows the report of a run-time error that nothing handled; the program then ends with a
    // non-zero status, without running shutdown.
    virtual void EndWithRunTimeError(const RunTimeError& error) = 0;
};

}  // namespace vorlane
