// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/app/panel_options.h"

#include <getopt.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "cli/gnu_options.h"

namespace vorlane {

namespace {

constexpr char kProgram[] = "vorlane";

constexpr char kUsage[] = "usage: vorlane [--settings FILE] [Qt options]\n";
constexpr char kHelp[] =
    "\n"
    "A control panel for an amateur-radio receiver program: each click becomes commands on the\n"
    "session bus for the receiver running beside it.\n"
    "\n"
    "  --settings FILE  read and write FILE as the settings file\n";
constexpr char kQtOptions[] =
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt.\n";

enum Option : int { kHelpOption = 'h', kVersion = 'V', kSettings = 256, kQtOption };

// Ours and the toolkit's, which QApplication takes out of the command line itself: the toolkit's
// are known here only so that they are let through, with their values. Each is written with one
// dash or two (Qt's come with one: -platform offscreen) and in full, as Qt reads them.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersion},
    {"settings", required_argument, nullptr, kSettings},
    {"platform", required_argument, nullptr, kQtOption},
    {"platformpluginpath", required_argument, nullptr, kQtOption},
    {"platformtheme", required_argument, nullptr, kQtOption},
    {"plugin", required_argument, nullptr, kQtOption},
    {"qmljsdebugger", required_argument, nullptr, kQtOption},
    {"qwindowgeometry", required_argument, nullptr, kQtOption},
    {"qwindowicon", required_argument, nullptr, kQtOption},
    {"qwindowtitle", required_argument, nullptr, kQtOption},
    {"session", required_argument, nullptr, kQtOption},
    {"display", required_argument, nullptr, kQtOption},
    {"geometry", required_argument, nullptr, kQtOption},
    {"style", required_argument, nullptr, kQtOption},
    {"stylesheet", required_argument, nullptr, kQtOption},
    {"reverse", no_argument, nullptr, kQtOption},
    {"widgetcount", no_argument, nullptr, kQtOption},
    {"nograb", no_argument, nullptr, kQtOption},
    {"dograb", no_argument, nullptr, kQtOption},
    {"sync", no_argument, nullptr, kQtOption},
    {nullptr, 0, nullptr, 0},
};

// The option as written, without its value: "--settings" of "--settings=x.ini".
std::string_view Written(std::string_view word) { return word.substr(0, word.find('=')); }

// getopt takes a unique beginning of a name for the whole of it, where Qt wants the whole.
bool InFull(std::string_view word, const char* name) {
    std::string_view written = Written(word);
    written.remove_prefix(written.starts_with("--") ? 2 : 1);
    return written == name;
}

}  // namespace

PanelOptions ReadPanelOptions(int argc, char* argv[]) {
    PanelOptions options;
    const auto mistake = [&options](const std::string& problem) {
        options.exit_status = cli::ReportMistake(kProgram, problem);
        return options;
    };
    std::optional<std::string> file;
    bool help = false;
    bool version = false;
    optind = 0;  // a fresh scan
    opterr = 0;  // the problem is said below, in the words of every program
    for (;;) {
        // Where this option's word is: getopt starts at 1, and moves on at the end of a word.
        const int word = optind == 0 ? 1 : optind;
        int index = -1;
        // "+": the command line stays in its order for QApplication.
        const int found = getopt_long_only(argc, argv, "+:hV", kOptions, &index);
        if (found == -1) break;
        if (index >= 0 && !InFull(argv[word], kOptions[index].name))
            return mistake(cli::UnknownOption(Written(argv[word])));
        switch (found) {
            case kHelpOption: help = true; break;
            case kVersion: version = true; break;
            case kSettings: {
                const std::string value = optarg;
                std::error_code error;
                if (value.empty())
                    return mistake(cli::BadValue("--settings", value, "not the name of a file"));
                if (std::filesystem::is_directory(value, error))
                    return mistake(cli::BadValue("--settings", value, "a folder, not a file"));
                file = value;
                break;
            }
            case kQtOption: break;
            default: return mistake(cli::OptionProblem(found, argv, true));
        }
    }
    if (!help && !version && optind < argc) return mistake(cli::UnexpectedArgument(argv[optind]));
    options.settings = ChooseSettingsFile(GatherSettingsFacts(file, VORLANE_INSTALLED_MARK));

    if (help) {
        std::printf("%s%s%s%s\nSettings file: %s\n  (%s)\n", kUsage, kHelp,
                    cli::HelpAndVersionLines(19).c_str(), kQtOptions, options.settings.path.c_str(),
                    std::string(DescribeReason(options.settings.reason)).c_str());
        options.exit_status = 0;
    } else if (version) {
        std::printf("%s\n", cli::VersionLine(kProgram).c_str());
        options.exit_status = 0;
    }
    return options;
}

}  // namespace vorlane
