// SPDX-License-Identifier: GPL-3.0-or-later
// A write that still happens when the program is ended by std::exit from inside the event loop.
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
