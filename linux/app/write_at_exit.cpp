// SPDX-License-Identifier: GPL-3.0-or-later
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
