// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane.exe's command line: -h/--help and -V/--version, GNU style, as on Linux. --help ends
// with the settings file the panel would use, and why (windows/settings/settings_location.h).
//
// A window program has no console of its own: the answer goes to standard output or standard
// error where the program was given one (redirected to a file or a pipe), else to the console
// of the program that started it (cmd.exe, PowerShell), else into a message box.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorlane::win32 {

// The program's arguments, its name first, in UTF-8 as the user typed them: read from the wide
// command line, since the narrow one holds only what the ANSI code page can say.
std::vector<std::string> CommandLineArguments();

// Reads the command line: the status to end with when it has been answered; nothing to open the
// window.
std::optional<int> ReadCommandLine(int argc, char* argv[]);

// Says `line` on standard error where the program was given one, else in the console of the
// program that started it; a panel started from the desktop says nothing.
void SayOnConsole(const std::string& line);

}  // namespace vorlane::win32
