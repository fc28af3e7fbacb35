// SPDX-License-Identifier: GPL-3.0-or-later
// The panel window on Linux: a Qt Widgets window built from the layout table.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "linux/window/paint_later.h"
#include "panel/form.h"
#include "panel/layout.h"
#include "panel/placement.h"
#include "panel/toolkit.h"

class QAbstractButton;
class QButtonGroup;

namespace vorlane {

// The exit status after a run-time error that nothing handled.
inline constexpr int kRunTimeErrorStatus = 1;

// Whether the window system tells a program where its window stands: not on Wayland, where a
// client can neither learn nor set its place on the screen.
bool WindowSystemKnowsPlaces();

// The panel's window and controls, the FormToolkit through which the form reaches them.
// Each click of a button or option goes to the form, and the form's close runs once however the
// panel ends; what else it keeps (shortcuts, tooltips, the names assistive tools read) is told
// in linux/window/panel_window.cpp.
class PanelWindow final : public QWidget, public FormToolkit {
  public:
    PanelWindow();

    // Clicks, the window's closing and the session manager's requests go to `form` from now on.
    void Attach(VorlaneForm& form);

    // Runs after every click handler, once its commands are posted.
    void AfterEveryHandler(std::function<void()> callback) { after_handler_ = std::move(callback); }

    // What a click on a button or option does, through the toolkit's own click: an option is
    // chosen first, then the form runs the handler. A shortcut, a script and an assistive tool's
    // action press this way. False, doing nothing, for a label, a frame or a hidden arrow.
    bool Press(ControlId id);

    // The receiver was tuned from elsewhere: VorlaneForm::Follow, then what runs after every
    // handler.
    void Follow(std::int32_t centre_hz);

    bool Closed() const { return shut_down_; }  // shutdown has run; no handler runs any more

    // Before the window is first shown: a saved position that would leave the title bar on no
    // screen becomes the nearest one where the whole window is on a screen.
    void KeepTitleBarOnScreen();

    // Where the window was last seen, in twips, from its moves as the window system told them;
    // nothing where it does not tell them. Plain data, read without Qt: for the write when the
    // X server has gone and the window can be asked nothing more.
    struct Place {
        float left_twips;
        float top_twips;
    };
    std::optional<Place> LastKnownPlace() const { return last_place_; }

    QWidget* Control(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
    std::optional<ControlId> IdOf(const QWidget* control) const;
    int Dpi() const { return dpi_; }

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
    bool KnowsPosition() override { return WindowSystemKnowsPlaces(); }
    void EndWithRunTimeError(const RunTimeError& error) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    QWidget* MakeControl(const ControlSpec& spec);
    QAbstractButton* Option(ControlId id) const;
    QButtonGroup* GroupOf(ControlId option) const;
    void ShutDownOnce();
    void CloseForm();  // the form's close, Form_Unload, which writes the window's place

    int dpi_;
    PaintLater paint_later_;  // made before the buttons it watches
    std::array<QWidget*, kControls.size()> controls_{};
    std::array<QButtonGroup*, kControls.size()> groups_{};  // by frame
    VorlaneForm* form_ = nullptr;
    bool shut_down_ = false;
    std::function<void()> after_handler_;
    WindowCoordinate left_;
    WindowCoordinate top_;
    std::optional<Place> last_place_;
};

// The font the panel's captions fit in: the layout was drawn for a small 8-point interface font.
QFont PanelFont();

}  // namespace vorlane
