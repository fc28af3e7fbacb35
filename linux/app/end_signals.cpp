// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/app/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace vorlane {

namespace {

// Bytes in one process-wide pipe carry a caught signal from its handler to a callback on the event
// loop. CatchEndSignals has to make the pipe first, since OnEndSignal does nothing without it.
constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe from the handler to the event loop: [0] is read, [1] written.
int g_pipe[2] = {-1, -1};

extern "C" void NoteEndSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);  // full: one is noted
    errno = saved;
}

}  // namespace

void CatchEndSignals() {
    // If no pipe can be made, no handler is installed and the signals keep their former effect.
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = NoteEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : kEndSignals) sigaction(signal_number, &action, nullptr);
}

void OnEndSignal(QObject* context, std::function<void()> on_end) {
    if (g_pipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [on_end = std::move(on_end)] {
        char bytes[16];
        // The read end does not block, so an emptied pipe ends the loop; signals that piled up
        // give one call.
        while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        on_end();
    });
}

}  // namespace vorlane
