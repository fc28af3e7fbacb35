// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/app/panel_options.h"

#include <memory>
#include <string>

#include "cli/command_line.h"
#include "core/wide_text.h"
#include "panel/layout.h"
#include "windows/settings/settings_location.h"
#include "windows/win32/win32.h"

#include <shellapi.h>  // after <windows.h>, which it needs

namespace vorlane::win32 {

namespace {

// Only -h/--help and -V/--version, the options first.
constexpr cli::CommandLine kCommandLine{
    .program = "vorlane",
    .options = {},
    .order = cli::Order::OptionsFirst,
    .help_column = 18,
};

HANDLE OutputOf(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return handle;
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return INVALID_HANDLE_VALUE;  // ERROR_ACCESS_DENIED: attached already, by the call before
    return CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Writes `text` (UTF-8), its lines ended as Windows ends them: to a console as its characters,
// which a console shows whatever its code page; to a file or a pipe as UTF-8, which holds every
// path. False with neither.
bool Print(DWORD which, const std::string& text) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') lines.push_back('\r');
        lines.push_back(c);
    }
    HANDLE handle = OutputOf(which);
    DWORD written = 0;
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::wstring characters = wide::Utf16(lines);
        return WriteConsoleW(handle, characters.data(), static_cast<DWORD>(characters.size()),
                             &written, nullptr) != 0;
    }
    return handle != INVALID_HANDLE_VALUE &&
           WriteFile(handle, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
}

// Prints `text`; without a console, a file or a pipe, shows it in a message box.
void PrintOrShow(DWORD which, const std::string& text) {
    if (Print(which, text)) return;
    const std::wstring title = wide::Utf16(kWindow.title);
    const UINT icon = which == STD_ERROR_HANDLE ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxW(nullptr, wide::Utf16(text).c_str(), title.c_str(), MB_OK | icon);
}

std::string Help() {
    const SettingsPlace settings =
        ChooseSettingsFile(GatherSettingsFacts(RunningProgramDirectory()));
    return "usage: vorlane [--help] [--version]\n"
           "A control panel for an amateur-radio receiver program: each click becomes\n"
           "window messages for the receiver running beside it.\n"
           "\n" +
           cli::OptionLines(kCommandLine) + "\nSettings file: " + settings.path + "\n  (" +
           std::string(DescribeReason(settings.reason)) + ")\n";
}

}  // namespace

void SayOnConsole(const std::string& line) { Print(STD_ERROR_HANDLE, line + "\n"); }

std::vector<std::string> CommandLineArguments() {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    std::vector<std::string> utf8;
    for (int i = 0; arguments && i < count; ++i) utf8.push_back(wide::Utf8(arguments.get()[i]));
    return utf8;
}

std::optional<int> ReadCommandLine(int argc, char* argv[]) {
    const cli::Output output{
        .out = [](const std::string& text) { PrintOrShow(STD_OUTPUT_HANDLE, text); },
        .err = [](const std::string& text) { PrintOrShow(STD_ERROR_HANDLE, text); },
    };
    return cli::ReadCommandLine(kCommandLine, argc, argv, {.take = nullptr, .help = Help}, output);
}

}  // namespace vorlane::win32
