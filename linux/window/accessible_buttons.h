// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's buttons and options as assistive tools (screen readers, switch access, voice
// control) meet them through Qt's accessibility bridge: the name, role and state a stock button
// shows, and actions that press the control through the panel as a shortcut does.
#pragma once

namespace vorlane {

// From now on, every button and option of a PanelWindow window gets these actions; called again, it
// does nothing more. Before the first control is made.
void UsePanelAccessibleButtons();

}  // namespace vorlane
