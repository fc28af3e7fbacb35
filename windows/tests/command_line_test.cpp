// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines of vorlane.exe and vorlane-monitor.exe: a table of arguments, with the exit
// status and the stream each answer goes to (the other one stays empty). Both programs are
// given a pipe for standard output and another for standard error, as a shell's redirection
// gives them; the window program then answers there, not in a message box.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "windows/tests/panel_process.h"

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
    bool on_stdout;
    const char* pattern;  // what the answer begins with, a regular expression
};

void Check(const std::string& program, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        const Ran ran = Run(program, c.arguments);
        const std::string& answer = c.on_stdout ? ran.out : ran.err;
        const std::string& other = c.on_stdout ? ran.err : ran.out;
        EXPECT_EQ(ran.status, c.status)
            << program << " " << c.arguments << ": " << ran.out << ran.err;
        EXPECT_TRUE(std::regex_search(answer, std::regex(c.pattern),
                                      std::regex_constants::match_continuous))
            << program << " " << c.arguments << ": " << answer;
        EXPECT_EQ(other, "") << program << " " << c.arguments;
    }
}

TEST(CommandLine, ThePanel) {
    Check("vorlane.exe",
          {
              {"--help", 0, true, "usage: vorlane \\[--help\\] \\[--version\\]\n"},
              {"-h", 0, true, "usage: vorlane "},
              {"--version", 0, true, "vorlane 1\\.2\n$"},
              {"--bogus", 2, false, "vorlane: unknown option '--bogus'\nusage: vorlane "},
              {"--version=3", 2, false, "vorlane: '--version=3' takes no value\nusage: "},
              {"--settings=x.ini", 2, false, "vorlane: unknown option '--settings=x.ini'\n"},
              {"extra", 2, false, "vorlane: unexpected argument 'extra'\nusage: vorlane "},
          });
}

TEST(CommandLine, TheMonitor) {
    Check("vorlane-monitor.exe",
          {
              {"--help", 0, true, "usage: vorlane-monitor \\[--count N\\]\n"},
              {"--version", 0, true, "vorlane-monitor 1\\.2\n$"},
              {"--bogus", 2, false, "vorlane-monitor: unknown option '--bogus'\nusage: "},
              {"--verbose", 2, false,
               "vorlane-monitor: unknown option '--verbose'\n"
               "usage: vorlane-monitor \\[--count N\\]\n"},
              {"--timestamps", 2, false, "vorlane-monitor: unknown option '--timestamps'\n"},
              {"--count", 2, false, "vorlane-monitor: '--count' needs a value\nusage: "},
              {"--count=0", 2, false,
               "vorlane-monitor: --count needs a whole number of 1 or more, not '0'\n"},
              {"--count abc", 2, false,
               "vorlane-monitor: --count needs a whole number of 1 or more, not 'abc'\n"},
              {"--count=2 extra", 2, false, "vorlane-monitor: unexpected argument 'extra'\n"},
          });
}

}  // namespace
}  // namespace vorlane::win32::test
