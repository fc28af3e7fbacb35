// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-monitor.exe: listens like a receiver and prints each command it receives, one a line:
//   centre 0x50 14225000
// Broadcasts reach top-level windows only, so it listens with a hidden top-level window (a
// message-only window would get none). It prints a ready line once it listens, and with
// --count N it ends after N commands (--help and --version as on Linux).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/monitor_options.h"
#include "windows/win32/command_window.h"
#include "windows/win32/message_transport.h"

namespace {

class MonitorWindow final : public vorlane::win32::CommandWindow {
  public:
    // `count` commands before it ends; 0: no limit.
    explicit MonitorWindow(long long count) : remaining_(count) {}

  private:
    void OnCommand(std::int32_t code, std::int32_t value) override {
        std::printf("%s\n", vorlane::DescribeCommand(code, value).c_str());
        std::fflush(stdout);
        if (remaining_ != 0 && --remaining_ == 0) PostQuitMessage(0);
    }

    long long remaining_;  // 0: no limit
};

}  // namespace

int main(int argc, char** argv) {
    vorlane::MonitorOptions options;
    if (const auto status = vorlane::ReadCommandLine(argc, argv, false, options)) return *status;

    MonitorWindow window(options.count);
    if (!window.Create(GetModuleHandleA(nullptr), "VorlaneMonitor", "vorlane-monitor")) {
        std::fprintf(stderr, "vorlane-monitor: cannot create its window\n");
        return 1;
    }
    std::printf("listening for the window message: %s\n",
                std::string(vorlane::kMessageName).c_str());
    std::fflush(stdout);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
