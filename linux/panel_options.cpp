// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/panel_options.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <filesystem>

namespace vorlane {

namespace {

constexpr int kUsageError = 2;

constexpr char kUsage[] = "usage: vorlane [--settings FILE] [Qt options]\n";
constexpr char kHelp[] =
    "\n"
    "A control panel for an amateur-radio receiver program: each click becomes commands on the\n"
    "session bus for the receiver running beside it.\n"
    "\n"
    "  --settings FILE  read and write FILE as the settings file\n"
    "  -h, --help       print this help and exit\n"
    "      --version    print the version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt.\n";

// The toolkit's options, which QApplication takes out of the command line itself: known here
// only so that they are let through. The first ones take a value.
constexpr const char* kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme",
    "plugin",      "qmljsdebugger",      "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",
    "display",     "geometry",           "style",
    "stylesheet",
};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Writes the problem and the usage line to stderr and returns the status, which the caller stores
// in exit_status; nothing exits here.
int Mistake(const QString& problem) {
    std::fprintf(stderr, "vorlane: %s\n%sTry 'vorlane --help' for more.\n",
                 problem.toLocal8Bit().constData(), kUsage);
    return kUsageError;
}

}  // namespace

// The parser's parse() only reports what is wrong, where process() would end the program itself.
// So every outcome comes back in PanelOptions: a mistake, the help and the version set
// exit_status, and otherwise it is left as it was made.
PanelOptions ReadPanelOptions(int argc, char* argv[]) {
    QStringList arguments;
    // The program's name goes in too: parse() takes the first entry for it and skips it.
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Qt's options come with one dash (-platform offscreen); ours with two, as GNU has them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption settings(QStringLiteral("settings"), QString(),
                                      QStringLiteral("FILE"));
    parser.addOptions({help, version, settings});
    // A value name makes the parser take the next word as the option's value. Without it,
    // "offscreen" in "-platform offscreen" would count as a positional argument and be refused
    // below.
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("VALUE"));
        parser.addOption(option);
    }
    for (const char* name : kQtFlags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    PanelOptions options;
    // False for an unknown option, or for one that lacks its value.
    if (!parser.parse(arguments)) {
        options.exit_status = Mistake(parser.errorText());
        return options;
    }
    if (!parser.positionalArguments().isEmpty()) {
        options.exit_status = Mistake(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));
        return options;
    }
    std::optional<std::string> file;
    if (parser.isSet(settings)) {
        const QString value = parser.value(settings);
        // An empty name, as in "--settings=", gets through the parser and is caught here.
        if (value.isEmpty()) {
            options.exit_status = Mistake(QStringLiteral("--settings needs the name of a file"));
            return options;
        }
        file = value.toLocal8Bit().toStdString();
        // With an error_code is_directory does not throw. A path that does not exist gives false,
        // so a file yet to be made is accepted.
        std::error_code error;
        if (std::filesystem::is_directory(*file, error)) {
            options.exit_status = Mistake(QStringLiteral("--settings %1 is a folder").arg(value));
            return options;
        }
    }
    // Chosen before the help is printed, because the help names the settings file and the reason
    // for it: "--settings my.conf --help" takes my.conf into account.
    options.settings = ChooseSettingsFile(LookAround(file, VORLANE_INSTALL_BINDIR));

    // With both options given, the help wins. A mistake anywhere on the command line has already
    // returned by now, so it goes before either.
    if (parser.isSet(help)) {
        std::printf("%s%s\nSettings file: %s\n  (%s)\n", kUsage, kHelp,
                    options.settings.path.c_str(),
                    std::string(Explain(options.settings.reason)).c_str());
        options.exit_status = 0;
    } else if (parser.isSet(version)) {
        std::printf("vorlane %s\n", VORLANE_VERSION);
        options.exit_status = 0;
    }
    return options;
}

}  // namespace vorlane
