// SPDX-License-Identifier: GPL-3.0-or-later
// The panel window on Windows: a plain Win32 window built from the layout table.
#pragma once

#include <array>
#include <optional>

#include "panel/form.h"
#include "panel/placement.h"
#include "panel/toolkit.h"
#include "windows/win32/message_transport.h"
#include "windows/win32/window_base.h"

namespace vorlane::win32 {

// The panel's window and controls, the FormToolkit through which the form reaches them.
// Each click of a button or option goes to the form, and the form's close runs when the window
// closes or the session ends; what else it keeps (shortcuts, tooltips, the names assistive tools
// read) is told in windows/panel/panel_window.cpp.
class PanelWindow final : public WindowBase, public FormToolkit {
  public:
    explicit PanelWindow(HINSTANCE instance);
    ~PanelWindow() override;

    // Creates the window and its controls, hidden. False when the window system refuses.
    bool Create();

    // Clicks, the window's closing and the session's end go to `form` from now on.
    void Attach(VorlaneForm& form) { form_ = &form; }

    // Before the window is first shown: a saved position that would leave the title bar on no
    // screen becomes the nearest one where the whole window is on a screen.
    void KeepTitleBarOnScreen();

    // Shows the window and handles messages until it closes; the exit status.
    int Run(int show_command);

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
    void EndWithRunTimeError(const RunTimeError& error) override;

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
    void LayOut();       // places every control at dpi_ and sizes the window
    void SizeWindow();   // the window's frame around the client area at dpi_
    void GiveTabStopToChoice(ControlId option);
    static LRESULT CALLBACK OptionMessage(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                          UINT_PTR id, DWORD_PTR window);
    void CreateShortcuts();
    void CreateTooltips();
    void DescribeControls();
    void PressByShortcut(ControlId id);
    HWND Control(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
    int Pixels(int twips) const;

    HINSTANCE instance_;
    VorlaneForm* form_ = nullptr;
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
