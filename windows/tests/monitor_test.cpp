// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-monitor.exe as a receiver's author uses it: it hears the panel's broadcasts and
// prints each command, one a line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "windows/tests/support/panel_process.h"

namespace vorlane::win32::test {
namespace {

using vorlane::test::TempDir;

// A program whose standard output this test reads.
class Listener {
  public:
    // Standard error shares this pipe, as no second handle is passed. If the program cannot start,
    // read_ is null and the first Line() gives nothing, so the test fails there.
    explicit Listener(const std::string& arguments) {
        StartWithPipes("vorlane-monitor.exe", arguments, process_, read_);
    }
    // Ends a monitor that is still running, so a test that stops early leaves no process behind.
    ~Listener() {
        EndProcess(process_);
        if (read_) CloseHandle(read_);
    }
    // A copy would close the same process and pipe handles a second time.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // The next line of output, without its line end; none after 30 s or at the end of output.
    std::optional<std::string> Line() {
        // One deadline covers the whole call: output that arrives without a line end does not
        // extend it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            // Lines already buffered are served before the pipe is looked at, since one read may
            // bring several: "a\r\nb\r\n" gives "a" now and leaves "b\r\n" for the next call.
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            DWORD available = 0;
            // ReadFile would block on an empty pipe, past the deadline, so the pipe is asked
            // first. The call fails once the writers have closed their ends and everything is
            // read.
            if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr)) {
                return std::nullopt;
            }
            if (available > 0) {
                std::string chunk(available, '\0');
                DWORD got = 0;
                ReadFile(read_, chunk.data(), available, &got, nullptr);
                buffer_.append(chunk, 0, got);
                continue;
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            PumpFor(std::chrono::milliseconds(20));
        }
    }

    // Nothing means the program was still running after 30 s, which keeps a hang apart from every
    // real exit status.
    std::optional<DWORD> ExitStatus() {
        if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) return std::nullopt;
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

  private:
    HANDLE read_ = nullptr;
    PROCESS_INFORMATION process_{};
    std::string buffer_;
};

TEST(Monitor, PrintsThePanelsStartUpCommandsAndEndsAfterItsCount) {
    Listener monitor("--count 5");
    // The panel must not start before this line is read, or its first commands could go out while
    // the monitor is not yet listening.
    ASSERT_EQ(monitor.Line(), "listening for the window message: SpectraVueExtMsg");

    TempDir folder;
    TempDir elsewhere;
    folder.Write("Vorlane.ini", "[User]\r\nFreqSpan=-20\r\n");
    PanelProcess panel(folder.Path(), elsewhere.Path());
    ASSERT_NE(panel.Window(), nullptr) << panel.StartReport();

    std::vector<std::string> lines;
    // A missing line becomes "(nothing)", so the comparison shows which of the five did not come.
    for (int i = 0; i < 5; ++i) lines.push_back(monitor.Line().value_or("(nothing)"));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"centre 0x50 14225000", "span 0x60 -20000", "mode 0x80 3",
                                        "frequency 0x70 14225000", "rfgain 0x90 1"}));
    // The monitor has to end by itself on its fifth command, while the panel is still open.
    EXPECT_EQ(monitor.ExitStatus(), 0u);
    EXPECT_EQ(panel.Close(), 0u);
}

}  // namespace
}  // namespace vorlane::win32::test
