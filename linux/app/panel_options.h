// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's command line: -h/--help, -V/--version and --settings FILE, GNU style, read before
// the window toolkit starts (so that --help needs no display); Qt's own options are let through
// for QApplication to take.
#pragma once

#include <optional>
#include <string>

#include "linux/settings/settings_location.h"

namespace vorlane {

struct PanelOptions {
    SettingsPlace settings;
};

// Reads the command line, answers --help and --version on stdout and a mistake on stderr: then
// the status the program ends with. Nothing when the panel is to run.
std::optional<int> ReadCommandLine(int argc, char* argv[], PanelOptions& options);

}  // namespace vorlane
