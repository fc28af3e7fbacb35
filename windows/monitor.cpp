// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-monitor.exe: listens like a receiver and prints each command it receives, one a line:
//   centre 0x50 14225000
// Broadcasts reach top-level windows only, so it listens with a hidden top-level window (a
// message-only window would get none). It prints a ready line once it listens, and with
// --count N it ends after N commands (--help and --version as on Linux).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/gnu_options.h"
#include "windows/message_transport.h"
#include "windows/window_base.h"

namespace {

class MonitorWindow final : public vorlane::win32::WindowBase {
  public:
    explicit MonitorWindow(std::optional<long long> count) : remaining_(count) {}

    bool Create(HINSTANCE instance) {
        WNDCLASSEXA window_class{};
        window_class.hInstance = instance;
        window_class.lpszClassName = "VorlaneMonitor";
        return WindowBase::Create(window_class, WS_EX_TOOLWINDOW, "vorlane-monitor", WS_OVERLAPPED,
                                  0, 0, 0, 0);
    }

  private:
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == command_message_) {
            const auto code = static_cast<std::int32_t>(wparam);
            std::printf(
                "%s\n",
                vorlane::DescribeCommand(code, vorlane::win32::CommandValue(lparam)).c_str());
            std::fflush(stdout);
            if (remaining_ && --*remaining_ <= 0) PostQuitMessage(0);
            return 0;
        }
        return WindowBase::HandleMessage(message, wparam, lparam);
    }

    const UINT command_message_ = vorlane::win32::CommandMessageId();
    std::optional<long long> remaining_;
};

}  // namespace

int main(int argc, char** argv) {
    vorlane::MonitorOptions options;
    if (const auto status = vorlane::ReadMonitorOptions(argc, argv, false, options)) return *status;
    std::optional<long long> count;
    if (options.count > 0) count = options.count;

    MonitorWindow window(count);
    if (!window.Create(GetModuleHandleA(nullptr))) {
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
