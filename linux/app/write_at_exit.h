// SPDX-License-Identifier: GPL-3.0-or-later
// A write that still happens when the program is ended by std::exit from inside the event loop.
//
// When the connection to the X server breaks (the server died, the display was closed), Qt says
// "The X11 connection broke" on stderr and calls exit(1) on the main thread, from inside exec():
// no signal, no aboutToQuit, no return to main. What runs then is what exit() runs: the
// handlers given to std::atexit and the destructors of static objects, Qt's among them, in the
// reverse order of their making. The write given here runs as one such handler, so it may use
// only the program's own code and data: main's objects, still alive since exit() does not unwind
// the stack, and nothing of Qt, whose statics may be gone by then.
#pragma once

#include <functional>

namespace vorlane {

class WriteAtExit {
  public:
    // Runs `write` if the program exits through std::exit while this object lives.
    explicit WriteAtExit(std::function<void()> write);
    ~WriteAtExit();  // the program goes on to its normal end: nothing runs
    WriteAtExit(const WriteAtExit&) = delete;
    WriteAtExit& operator=(const WriteAtExit&) = delete;

  private:
    static void RunArmed();  // the std::atexit handler

    std::function<void()> write_;
};

}  // namespace vorlane
