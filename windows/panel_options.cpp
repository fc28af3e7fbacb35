// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/panel_options.h"

#include <getopt.h>

#include <string>

#include "core/gnu_options.h"
#include "panel/layout.h"
#include "windows/platform_profile.h"
#include "windows/settings_place.h"
#include "windows/win32.h"

namespace vorlane::win32 {

namespace {

// Answers the command line before a window opens: it reads at most one option, writes the reply
// and hands back an exit status, or hands back no value when the program should go on to its
// window. Replies go through Say, which tries the standard handle, then the parent's console, and
// falls back to a message box when neither takes the text.
constexpr int kUsageError = 2;
constexpr char kUsage[] = "usage: vorlane [--help] [--version]\r\n";

// A redirected or inherited handle comes first, so output sent to a file or pipe stays there; a
// console is attached only without one.
HANDLE OutputOf(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return INVALID_HANDLE_VALUE;  // ERROR_ACCESS_DENIED: attached already, by the call before
    return CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

void Say(DWORD which, const std::string& text) {
    HANDLE handle = OutputOf(which);
    DWORD written = 0;
    // A handle that looks valid can still refuse the write, and the text then goes to the message
    // box as well.
    if (handle != INVALID_HANDLE_VALUE &&
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        return;
    }
    const std::string title(kWindow.title);
    const UINT icon = which == STD_ERROR_HANDLE ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | icon);
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char* argv[]) {
    // 256 lies above every character code, so --version, which has no short form, cannot be
    // mistaken for a letter.
    enum : int { kHelp = 'h', kVersion = 256 };
    const option long_options[] = {
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    // Zero makes getopt start its scan afresh, even if it ran before in this process.
    optind = 0;
    opterr = 0;  // no console to print on: the problem is said below
    // Called once, so the first option decides: "--help --version" prints only the help. The plus
    // sign stops the scan at the first plain argument.
    const int found = getopt_long(argc, argv, "+:h", long_options, nullptr);
    switch (found) {
        case -1:
            // With "vorlane foo", optind is 1 and argc 2, so foo is reported.
            if (optind >= argc) return std::nullopt;  // no options: the window opens
            Say(STD_ERROR_HANDLE,
                "vorlane: unexpected argument '" + std::string(argv[optind]) + "'\r\n" + kUsage);
            return kUsageError;
        case kHelp: {
            const SettingsPlace settings = ChooseSettingsFile(LookAround(ProgramDirectory()));
            Say(STD_OUTPUT_HANDLE,
                std::string(kUsage) +
                    "A control panel for an amateur-radio receiver program: each click becomes\r\n"
                    "window messages for the receiver running beside it.\r\n"
                    "\r\n"
                    "  -h, --help      print this help and exit\r\n"
                    "      --version   print the version and exit\r\n"
                    "\r\n"
                    "Settings file: " +
                    settings.path + "\r\n  (" + std::string(Explain(settings.reason)) + ")\r\n");
            return 0;
        }
        case kVersion: Say(STD_OUTPUT_HANDLE, "vorlane " VORLANE_VERSION "\r\n"); return 0;
        default:
            Say(STD_ERROR_HANDLE, "vorlane: " + OptionProblem(found, argv) + "\r\n" + kUsage);
            return kUsageError;
    }
}

}  // namespace vorlane::win32
