// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines of vorlane.exe, vorlane-monitor.exe and vorlane-rigctl.exe: for each a table
// of arguments, with the exit status and the exact text on standard output and standard error. Both
// programs are given a pipe for standard output and another for standard error, as a shell's
// redirection gives them; the window program then answers there, not in a message box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "windows/tests/support/panel_process.h"

namespace vorlane::win32::test {
namespace {

struct Ran {
    DWORD status = 99;
    std::string out;
    std::string err;
};

// What the pipe holds, read without waiting: Wine's own background processes may inherit the
// pipe and keep it open after the program has ended, so it may never reach its end.
std::string Available(HANDLE read) {
    std::string text;
    DWORD available = 0;
    while (PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!ReadFile(read, chunk.data(), available, &got, nullptr)) break;
        text.append(chunk, 0, got);
    }
    CloseHandle(read);
    std::erase(text, '\r');  // lines end in CRLF on Windows; the words are what is checked
    return text;
}

Ran Run(const std::string& program_name, const std::string& arguments) {
    Ran ran;
    PROCESS_INFORMATION process{};
    HANDLE out_read = nullptr, err_read = nullptr;
    if (!StartWithPipes(program_name, arguments, process, out_read, &err_read)) return ran;
    WaitForSingleObject(process.hProcess, 30000);
    ran.status = EndProcess(process, 98);
    // The answers are a few lines: the pipes hold them whole, the program needs no reader.
    ran.out = Available(out_read);
    ran.err = Available(err_read);
    return ran;
}

struct Case {
    const char* arguments;
    DWORD status;
    std::string out;  // the exact text on standard output, lines ending in "\n"
    std::string err;  // and on standard error
};

void Check(const std::string& program, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Ran ran = Run(program, c.arguments);
        EXPECT_EQ(ran.status, c.status)
            << program << " " << c.arguments << ": " << ran.out << ran.err;
        EXPECT_EQ(ran.out, c.out) << program << " " << c.arguments;
        EXPECT_EQ(ran.err, c.err) << program << " " << c.arguments;
    }
}

std::string ExpectedMistake(const std::string& program, const std::string& problem) {
    return program + ": " + problem + "\nTry '" + program + " --help'.\n";
}

TEST(CommandLine, ThePanel) {
    const std::string help =
        "usage: vorlane [--help] [--version]\n"
        "A control panel for an amateur-radio receiver program: each click becomes\n"
        "window messages for the receiver running beside it.\n"
        "\n"
        "  -h, --help      print this help and exit\n"
        "  -V, --version   print the version and exit\n"
        "\n"
        "Settings file: ";
    // The help ends with the file this copy would use and why (the rule has tests of its own).
    for (const char* asked : {"--help", "-h", "/?"}) {
        const Ran ran = test::Run("vorlane.exe", asked);
        EXPECT_EQ(ran.status, 0u) << asked;
        EXPECT_TRUE(ran.out.starts_with(help)) << asked << ": " << ran.out;
        EXPECT_NE(ran.out.find("Vorlane.ini\n  ("), std::string::npos) << ran.out;
        EXPECT_TRUE(ran.out.ends_with(")\n")) << ran.out;
        EXPECT_EQ(ran.err, "") << asked;
    }
    const std::string p = "vorlane";
    Check("vorlane.exe",
          {
              {"--version", 0, "vorlane 1.2\n", ""},
              {"-V", 0, "vorlane 1.2\n", ""},
              {"--bogus", 2, "", ExpectedMistake(p, "unknown option '--bogus'")},
              {"-x", 2, "", ExpectedMistake(p, "unknown option '-x'")},
              {"--version=3", 2, "", ExpectedMistake(p, "option '--version' takes no value")},
              {"--settings=x.ini", 2, "", ExpectedMistake(p, "unknown option '--settings'")},
              {"extra", 2, "", ExpectedMistake(p, "unexpected argument 'extra'")},
              {"--help --bogus", 2, "", ExpectedMistake(p, "unknown option '--bogus'")},
          });
}

// A word on the command line, and the settings file's path, in scripts beyond the ANSI code
// page: read from the wide command line and said in UTF-8 to a pipe.
TEST(CommandLine, ThePanelSaysWordsAndPathsInAnyScript) {
    const Ran bogus = test::Run("vorlane.exe", "--無線-Радио");
    EXPECT_EQ(bogus.status, 2u);
    EXPECT_EQ(bogus.err, ExpectedMistake("vorlane", "unknown option '--無線-Радио'"));
    const Ran extra = test::Run("vorlane.exe", "Ραδιόφωνο.ini");
    EXPECT_EQ(extra.err, ExpectedMistake("vorlane", "unexpected argument 'Ραδιόφωνο.ini'"));

    vorlane::test::TempDir dir;
    const std::filesystem::path folder = dir.Path() / u8"無線 Радио Ραδιόφωνο";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(BuildDirectory() / "vorlane.exe", folder / "vorlane.exe");
    const std::u8string program = (folder / "vorlane.exe").u8string();
    const std::u8string settings = (folder / "Vorlane.ini").u8string();
    const Ran help = test::Run(std::string(program.begin(), program.end()), "--help");
    EXPECT_EQ(help.status, 0u);
    EXPECT_NE(help.out.find("\nSettings file: " + std::string(settings.begin(), settings.end()) +
                            "\n  (beside the program, a copy of its own)\n"),
              std::string::npos)
        << help.out;
}

TEST(CommandLine, TheMonitor) {
    const std::string help =
        "usage: vorlane-monitor [--count N]\n"
        "Listens like a receiver and prints each command of the panel as it arrives,\n"
        "one a line: its name, its code and its value.\n"
        "\n"
        "  --count N       exit after N commands\n"
        "  -h, --help      print this help and exit\n"
        "  -V, --version   print the version and exit\n";
    const std::string m = "vorlane-monitor";
    const std::string whole = "not a whole number of 1 or more";
    Check("vorlane-monitor.exe",
          {
              {"--help", 0, help, ""},
              {"/?", 0, help, ""},  // as Windows programs take it
              {"-h", 0, help, ""},
              {"--version", 0, "vorlane-monitor 1.2\n", ""},
              {"-V", 0, "vorlane-monitor 1.2\n", ""},
              {"--bogus", 2, "", ExpectedMistake(m, "unknown option '--bogus'")},
              {"--timestamps", 2, "", ExpectedMistake(m, "unknown option '--timestamps'")},
              {"--count", 2, "", ExpectedMistake(m, "option '--count' needs a value")},
              {"--count=0", 2, "",
               ExpectedMistake(m, "bad value '0' for option '--count': " + whole)},
              {"--count abc", 2, "",
               ExpectedMistake(m, "bad value 'abc' for option '--count': " + whole)},
              {"--count=2 extra", 2, "", ExpectedMistake(m, "unexpected argument 'extra'")},
          });
}

TEST(CommandLine, TheBridge) {
    const std::string help =
        "usage: vorlane-rigctl [--server HOST:PORT[,offset=HZ]]... [--host HOST] [--port PORT]\n"
        "                      [--follow [--both-ways] [--poll MS]] [--offset HZ]\n"
        "                      [--tune-while-transmitting] [--quiet | --verbose]\n"
        "Drives rigctld-protocol servers (Hamlib's rigctld, an SDR program's remote control)\n"
        "with the panel's commands.\n"
        "  --server HOST:PORT  a server to drive; give it again for more ([::1]:4532 for IPv6)\n"
        "                      (,offset=HZ after it: that server tuned HZ away)\n"
        "  --host HOST         the host of the one server (default 127.0.0.1)\n"
        "  --port PORT         the port of the one server (default 4532)\n"
        "  --follow            the first server is the rig: the others and the panel follow\n"
        "                      its knob\n"
        "  --both-ways         with --follow, a follower's own change goes to the rig too\n"
        "  --poll MS           with --follow, ask the rig every MS milliseconds (default 500,\n"
        "                      at least 100)\n"
        "  --offset HZ         the offset of the server named just before\n"
        "  --tune-while-transmitting\n"
        "                      retune a rig even while it transmits\n"
        "  -q, --quiet         log only a failure to start, outages and a server's return\n"
        "  -v, --verbose       log each line sent and each reply as well\n"
        "  -h, --help          print this help and exit\n"
        "  -V, --version       print the version and exit\n";
    const std::string r = "vorlane-rigctl";
    Check("vorlane-rigctl.exe",
          {
              {"--help", 0, help, ""},
              {"/?", 0, help, ""},  // as Windows programs take it
              {"-h", 0, help, ""},
              {"--version", 0, "vorlane-rigctl 1.2\n", ""},
              {"-V", 0, "vorlane-rigctl 1.2\n", ""},
              {"--bogus", 2, "", ExpectedMistake(r, "unknown option '--bogus'")},
              {"-x", 2, "", ExpectedMistake(r, "unknown option '-x'")},
              {"--port", 2, "", ExpectedMistake(r, "option '--port' needs a value")},
              {"--both-ways", 2, "", ExpectedMistake(r, "--both-ways goes with --follow")},
              {"--port 99999", 2, "",
               ExpectedMistake(r,
                               "bad value '99999' for option '--port': not a port number from 1 to "
                               "65535")},
              {"--quiet=yes", 2, "", ExpectedMistake(r, "option '--quiet' takes no value")},
              {"4532", 2, "", ExpectedMistake(r, "unexpected argument '4532'")},
              {"--quiet --verbose", 2, "",
               ExpectedMistake(r,
                               "options '--quiet' and '--verbose' exclude each other: give "
                               "one of them")},
          });
}

// A beginning of one option's name stands for it, and one that several names share is ambiguous:
// the bridge's --p (--port, --poll) and --h (--host, --help); the panel's and the monitor's names
// each begin with a letter of their own.
TEST(CommandLine, AnAbbreviationIsOfOneOptionOrAmbiguous) {
    const std::string r = "vorlane-rigctl";
    Check("vorlane-rigctl.exe",
          {
              {"--p 7356", 2, "", ExpectedMistake(r, "option '--p' is ambiguous")},
              {"--h", 2, "", ExpectedMistake(r, "option '--h' is ambiguous")},
              {"--ve --help", 2, "", ExpectedMistake(r, "option '--ve' is ambiguous")},
              {"--por=7356 --vers", 0, "vorlane-rigctl 1.2\n", ""},
          });
    Check("vorlane-monitor.exe",
          {
              {"--v", 0, "vorlane-monitor 1.2\n", ""},
              {"--c", 2, "", ExpectedMistake("vorlane-monitor", "option '--c' needs a value")},
          });
    Check("vorlane.exe",
          {
              {"--v", 0, "vorlane 1.2\n", ""},
              {"--ver=1", 2, "", ExpectedMistake("vorlane", "option '--ver' takes no value")},
          });
}

}  // namespace
}  // namespace vorlane::win32::test
