// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP (a shutdown, Ctrl+C, a closed terminal) end the panel the way a
// click on the window's close button does, so that the position is kept.
//
// The handler only writes a byte to a pipe; the event loop reads it and does the rest, outside
// the signal's context. Signals that come before the event loop runs (while the bus is being
// joined, say) wait in the pipe.
#pragma once

#include <functional>

class QObject;

namespace vorlane {

// Catches the three signals from now on. Call it first thing in main.
void CatchEndSignals();

// Calls `on_end` from the event loop when one of the signals has been caught, before this call
// or after it, for as long as `context` lives.
void OnEndSignal(QObject* context, std::function<void()> on_end);

}  // namespace vorlane
