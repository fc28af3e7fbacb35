// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane.exe: the panel window, commanding the receiver through window messages.
#include <memory>
#include <string>
#include <vector>

#include "panel/form.h"
#include "panel/one_panel.h"
#include "windows/app/panel_options.h"
#include "windows/panel/one_panel.h"
#include "windows/panel/panel_window.h"
#include "windows/settings/settings_location.h"
#include "windows/win32/message_transport.h"
#include "windows/win32/win32.h"

#include <commctrl.h>  // after <windows.h>, which it needs
#include <imm.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
    std::vector<std::string> arguments = vorlane::win32::CommandLineArguments();
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (const auto status =
            vorlane::win32::ReadCommandLine(static_cast<int>(arguments.size()), argv.data())) {
        return *status;
    }

    // One panel per settings file: a second start brings the first to the front and ends,
    // before anything is sent.
    const vorlane::win32::SettingsPlace place = vorlane::win32::ChooseSettingsFile(
        vorlane::win32::GatherSettingsFacts(vorlane::win32::RunningProgramDirectory()));
    const vorlane::win32::PanelOfFile panel_of_file(place.path);
    if (!panel_of_file.First()) {
        vorlane::win32::SayOnConsole(
            panel_of_file.BringFirstToFront()
                ? vorlane::AlreadyRunsLine(place.path)
                : vorlane::AlreadyRunsLine(place.path, "its window was not found"));
        return 0;
    }

    // No input method: the panel takes no text, and the hidden top-level window an input method
    // makes for each thread with windows would be one more window for each of the panel's
    // broadcasts to reach (under Wine some 0.5 ms a broadcast, 2 to 3 ms a click).
    ImmDisableIME(static_cast<DWORD>(-1));
    // The themed buttons of the manifest's common controls live in comctl32.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // COM, for the controls' accessible descriptions, is started by the window once it is shown.
    vorlane::win32::WindowMessageTransport transport;
    vorlane::win32::PanelWindow window(instance);
    if (!window.Create()) return 1;
    panel_of_file.Mark(window.Handle());

    // The file the rule chose, opened for the form, which reads and writes it.
    const std::unique_ptr<vorlane::win32::SettingsFile> settings =
        vorlane::win32::OpenSettingsFile(place);
    vorlane::VorlaneForm form(window, transport, *settings);
    form.Open();  // an "Overflow" here ends the program inside EndWithRunTimeError
    window.Attach(form);
    window.KeepTitleBarOnScreen();
    const int status = window.Run(show_command);
    // Why a position was not kept is said once, now that the window has closed.
    if (const auto report = settings->UnkeptReport()) vorlane::win32::SayOnConsole(*report);
    return status;
}
