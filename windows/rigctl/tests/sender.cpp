// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows stand-in for the panel, as linux/rigctl/tests/sender.cpp is on Linux: reads
// "CODE VALUE" lines on stdin and posts each as the panel's window message, through the panel's
// own transport. Prints "ready" first and "posted N" after every line.
#include <cstdio>

#include "windows/message_transport.h"

int main() {
    vorlane::win32::WindowMessageTransport transport;
    std::puts("ready");
    std::fflush(stdout);
    long code = 0;
    long value = 0;
    long posted = 0;
    while (std::scanf("%li %li", &code, &value) == 2) {
        transport.Post(static_cast<std::int32_t>(code), static_cast<std::int32_t>(value));
        std::printf("posted %ld\n", ++posted);
        std::fflush(stdout);
    }
    return 0;
}
