// SPDX-License-Identifier: GPL-3.0-or-later
// When the connection to the X server breaks (the server died, the display was closed), Qt says
// "The X11 connection broke" on stderr and calls exit(1) on the main thread, from inside exec():
// no signal, no aboutToQuit, no return to main. What runs then is what exit() runs: the
// handlers given to std::atexit and the destructors of static objects, Qt's among them, in the
// reverse order of their making. The write given here runs as one such handler, so it may use
// only the program's own code and data: main's objects, still alive since exit() does not unwind
// the stack, and nothing of Qt, whose statics may be gone by then.
#include "linux/app/write_at_exit.h"

#include <cstdlib>
#include <utility>

#include "core/file_error.h"

namespace vorlane {

namespace {

// The write that waits for an exit, while its object lives; only the main thread touches it.
WriteAtExit* armed = nullptr;

}  // namespace

void WriteAtExit::RunArmed() {
    WriteAtExit* write = armed;
    armed = nullptr;  // once
    if (write != nullptr) write->write_();
}

WriteAtExit::WriteAtExit(std::function<void()> write) : write_(std::move(write)) {
    // The settings file's writer keeps one static of its own, made at its first use: made now,
    // before the handler is registered, it is destroyed only after the handler has run.
    FileRefusalCategory();
    static const bool registered = std::atexit(RunArmed) == 0;
    if (registered) armed = this;
}

WriteAtExit::~WriteAtExit() { armed = nullptr; }

}  // namespace vorlane
