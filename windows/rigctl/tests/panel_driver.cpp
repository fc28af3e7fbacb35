// SPDX-License-Identifier: GPL-3.0-or-later
// The Wine tests' hands on the real panel: starts vorlane.exe from a folder of its own and clicks
// its controls as told on stdin, one a line, answering each on stdout once it is done:
//   click Meter40    ->  clicked Meter40   (or "hidden Meter40" for a hidden control)
//   close            ->  closed STATUS
// It prints "shown" first, once the panel's window is shown (and "no window" otherwise).
#include <cstdio>
#include <iostream>
#include <string>

#include "panel/layout.h"
#include "tests/support/support.h"
#include "windows/tests/support/panel_process.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main() {
    using vorlane::win32::test::PanelProcess;
    vorlane::test::TempDir folder;
    PanelProcess panel(folder.Path(), folder.Path());
    if (panel.Window() == nullptr) {
        Say("no window");
        return 1;
    }
    Say("shown");
    std::string word;
    while (std::cin >> word) {
        if (word == "close") {
            const auto status = panel.Close();
            Say("closed " + (status ? std::to_string(*status) : std::string("(none)")));
            return 0;
        }
        std::string name;
        std::cin >> name;
        const vorlane::ControlSpec* control = vorlane::FindControl(name);
        if (word != "click" || control == nullptr) {
            Say("unknown " + word + " " + name);
            continue;
        }
        Say((panel.Click(control->id) ? "clicked " : "hidden ") + name);
    }
    return 0;
}
