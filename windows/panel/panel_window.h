// SPDX-License-Identifier: GPL-3.0-or-later
// The panel in plain Win32: the window "Vorlane" with its 22 controls, built from the layout
// table, and the FormToolkit that the form's handlers drive.
//
// Responsibilities: creates the controls in keyboard order, lays them out in pixels at the
// window's DPI, forwards every button click (and an option that another program chooses) to
// VorlaneForm::Click, keeps the window on a screen, runs shutdown when the window closes or the
// session ends, and ends the program after an unhandled run-time error. Every button and option
// has a shortcut key (an accelerator table, translated wherever the focus is) and a tooltip.
// Collaborations: VorlaneForm (every handler), a Transport to the receiver, PlatformProfile.
#pragma once

#include <array>
#include <optional>

#include "panel/form.h"
#include "panel/placement.h"
#include "windows/win32/message_transport.h"
#include "windows/win32/window_base.h"

namespace vorlane::win32 {

class PanelWindow final : public WindowBase, private FormToolkit {
  public:
    PanelWindow(HINSTANCE instance, Transport& transport);
    ~PanelWindow() override;

    // Creates the window and its controls, hidden. False when the window system refuses.
    bool Create();

    // Runs start-up, shows the window and handles messages until it closes; the exit status.
    int Run(int show_command);

  private:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    LRESULT OnCreate();
    LRESULT OnFinishAfterShowing();  // the tooltips and descriptions, once the window is shown
    LRESULT OnCommand(WORD window_id, WORD notification, LPARAM control);
    LRESULT OnActivate(WORD state, bool minimised);
    LRESULT OnDpiChanged(UINT dpi, const RECT& suggested);
    LRESULT OnClose();

    void CreateControls();
    void MakeFont();
    void FitCallSign();  // Label1's font, and whether the call sign is cut
    void LayOut();      // places every control at dpi_ and sizes the window
    void SizeWindow();  // the window's frame around the client area at dpi_
    void KeepOnScreen();
    void GiveTabStopToChoice(ControlId option);
    static LRESULT CALLBACK OptionMessage(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                          UINT_PTR id, DWORD_PTR window);
    void CreateShortcuts();
    void CreateTooltips();
    void DescribeControls();
    void PressByShortcut(ControlId id);
    HWND Control(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
    int Pixels(int twips) const;

    // FormToolkit
    void SetVisible(ControlId id, bool visible) override;
    bool IsVisible(ControlId id) override;
    bool HasFocus(ControlId id) override;
    void MoveFocus(ControlId id) override;
    bool IsChosen(ControlId id) override;
    void SetChosen(ControlId id, bool chosen) override;
    void SetText(ControlId id, std::string_view text) override;
    float LeftTwips() override;
    float TopTwips() override;
    void SetLeftTwips(float left) override;
    void SetTopTwips(float top) override;
    std::string ProgramDirectory() override;
    void EndWithRunTimeError(const RunTimeError& error) override;

    HINSTANCE instance_;
    VorlaneForm form_;
    const UINT follow_message_ = FollowMessageId();
    std::array<HWND, kControls.size()> controls_{};
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    HFONT font_ = nullptr;
    HFONT call_sign_font_ = nullptr;  // a smaller font_, where the call sign needs it
    bool call_sign_cut_ = false;
    HACCEL shortcuts_ = nullptr;
    HWND tooltips_ = nullptr;
    bool com_ = false;      // COM started on this thread, for the accessible descriptions
    HWND focus_ = nullptr;  // the control that had the focus when the window was deactivated
    int own_checks_ = 0;    // inside SetChosen or an option's own handling of a message
    WindowCoordinate left_;
    WindowCoordinate top_;
};

}  // namespace vorlane::win32
