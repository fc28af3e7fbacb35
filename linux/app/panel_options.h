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
    // Set when the command line has been answered (--help, --version, or a mistake reported on
    // stderr): the program ends with it.
    std::optional<int> exit_status;
    SettingsPlace settings;
};

// Reads the command line, answers --help and --version on stdout and a mistake on stderr.
PanelOptions ReadPanelOptions(int argc, char* argv[]);

}  // namespace vorlane
