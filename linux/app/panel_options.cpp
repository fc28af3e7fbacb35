// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/app/panel_options.h"

#include <filesystem>
#include <string_view>

#include "cli/command_line.h"
#include "cli/gnu_options.h"

namespace vorlane {

namespace {

constexpr char kUsage[] =
    "usage: vorlane [--settings FILE] [Qt options]\n"
    "\n"
    "A control panel for an amateur-radio receiver program: each click becomes commands on the\n"
    "session bus for the receiver running beside it.\n"
    "\n";
constexpr char kQtOptions[] =
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt.\n";

enum : int { kSettings, kQtOption };

// Ours and the toolkit's, which QApplication takes out of the command line itself: the toolkit's
// are known here only so that they are let through, with their values. Each is written with one
// dash or two (Qt's come with one: -platform offscreen) and in full, as Qt reads them.
constexpr cli::Option kOptions[] = {
    {"settings", "FILE", kSettings, "read and write FILE as the settings file"},
    {"platform", "NAME", kQtOption},
    {"platformpluginpath", "PATH", kQtOption},
    {"platformtheme", "NAME", kQtOption},
    {"plugin", "NAME", kQtOption},
    {"qmljsdebugger", "VALUE", kQtOption},
    {"qwindowgeometry", "GEOMETRY", kQtOption},
    {"qwindowicon", "ICON", kQtOption},
    {"qwindowtitle", "TITLE", kQtOption},
    {"session", "ID", kQtOption},
    {"display", "NAME", kQtOption},
    {"geometry", "GEOMETRY", kQtOption},
    {"style", "NAME", kQtOption},
    {"stylesheet", "FILE", kQtOption},
    {"reverse", "", kQtOption},
    {"widgetcount", "", kQtOption},
    {"nograb", "", kQtOption},
    {"dograb", "", kQtOption},
    {"sync", "", kQtOption},
};

// The options first: the command line stays in its order for QApplication.
constexpr cli::CommandLine kCommandLine{
    .program = "vorlane",
    .options = kOptions,
    .order = cli::Order::OptionsFirst,
    .spelling = cli::Spelling::InFull,
    .help_column = 19,
};

cli::Problem TakeSettings(std::string_view value, std::optional<std::string>& file) {
    std::error_code error;
    if (value.empty()) return cli::BadValue("--settings", value, "not the name of a file");
    if (std::filesystem::is_directory(value, error))
        return cli::BadValue("--settings", value, "a folder, not a file");
    file = value;
    return std::nullopt;
}

std::string Help(const SettingsPlace& settings) {
    return kUsage + cli::OptionLines(kCommandLine) + kQtOptions +
           "\nSettings file: " + settings.path + "\n  (" +
           std::string(DescribeReason(settings.reason)) + ")\n";
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char* argv[], PanelOptions& options) {
    std::optional<std::string> file;
    const auto place = [&file] {
        return ChooseSettingsFile(GatherSettingsFacts(file, VORLANE_INSTALLED_MARK));
    };
    const cli::Reader reader{
        .take =
            [&file](int id, std::string_view value) {
                return id == kSettings ? TakeSettings(value, file) : std::nullopt;
            },
        .help = [&place] { return Help(place()); },
    };
    const std::optional<int> status = cli::ReadCommandLine(kCommandLine, argc, argv, reader);
    if (!status) options.settings = place();
    return status;
}

}  // namespace vorlane
