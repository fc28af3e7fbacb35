// SPDX-License-Identifier: GPL-3.0-or-later
// The panel as a user and a receiver meet it: vorlane.exe started from a folder of its own,
// its window found by title, its controls clicked, and the commands it broadcasts received by
// a top-level window of the test's own.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "panel/layout.h"
#include "tests/support/support.h"
#include "windows/win32/command_window.h"

namespace vorlane::win32::test {

using vorlane::test::Commands;

// A hidden top-level window that hears the receiver commands, as a receiver does; it keeps what
// arrives.
class Receiver final : public CommandWindow {
  public:
    Receiver();
    // Handles every message waiting for this thread, then hands over the commands received.
    Commands Take();
    // Handles every message waiting for this thread; the count of commands not yet taken.
    std::size_t Count();

  private:
    void OnCommand(std::int32_t code, std::int32_t value) override;

    Commands received_;
};

// Handles the messages waiting for this thread (so the receiver keeps receiving while a test
// waits) and sleeps a little.
void PumpFor(std::chrono::milliseconds time);

// The directory of this test program, where the build puts vorlane.exe too.
std::filesystem::path BuildDirectory();

// Starts the program of that name in the build directory (or at that full path) with
// `arguments`, both in UTF-8, without a console
// window, its standard output to a pipe and its standard error to another, or to the same one
// when `err_read` is null, as a shell's redirection gives them. The pipes' read ends are the
// caller's to close; on failure there are none and it is false.
bool StartWithPipes(const std::string& program_name, const std::string& arguments,
                    PROCESS_INFORMATION& process, HANDLE& out_read, HANDLE* err_read = nullptr);

// Ends the process by its handle if it still runs (with `status_if_ended`), waits for its end
// and closes its handles; its exit status. Nothing for a process never started.
DWORD EndProcess(PROCESS_INFORMATION& process, UINT status_if_ended = 99);

// A copy of a program in a fresh folder, run from there; ended by its handle at the latest
// when this object goes.
class PanelProcess {
  public:
    // Copies vorlane.exe into `folder`, starts it with `working_directory` as the current
    // directory, and waits until its window is shown or it shows a message box.
    PanelProcess(const std::filesystem::path& folder,
                 const std::filesystem::path& working_directory);
    ~PanelProcess();
    PanelProcess(const PanelProcess&) = delete;
    PanelProcess& operator=(const PanelProcess&) = delete;

    HWND Window() const { return window_; }         // null when none was shown
    HWND HiddenWindow() const;                      // the panel's window, shown or not
    HWND ErrorBox() const { return message_box_; }  // null when none was shown
    HWND Control(ControlId id) const;
    // What became of the start when no window was shown, for a test's failure message.
    std::string StartReport() const { return start_report_; }

    // A click as a user makes it: false, and no click, for a control that is hidden.
    bool Click(ControlId id);
    bool Visible(ControlId id) const;
    bool Chosen(ControlId id) const;
    std::string Text(HWND window) const;
    std::string Text(ControlId id) const { return Text(Control(id)); }
    HWND Focus() const;
    // The text of the control's tooltip; nothing for a control without one.
    std::optional<std::string> TooltipText(ControlId id) const;

    // Closes the window (or dismisses the message box) and waits for the end; the exit status.
    std::optional<DWORD> Close();
    std::optional<DWORD> WaitForExit();

  private:
    // One start: false when it failed before the panel showed anything.
    bool Start(const std::filesystem::path& program,
               const std::filesystem::path& working_directory);

    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
    HWND message_box_ = nullptr;
    std::string start_report_;
};

// The texts of a window's children, in their order.
std::vector<std::string> ChildTexts(HWND window);

}  // namespace vorlane::win32::test
