// SPDX-License-Identifier: GPL-3.0-or-later
// Where the panel's side of the bus reports: the outbox, the transport and the service.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace vorlane {

// One line a report, without the program's name or a newline: the program's main connects it to
// stderr, a test records the lines. Without a sink the reports go nowhere.
class BusLog {
  public:
    using Sink = std::function<void(const std::string& line)>;

    BusLog() = default;
    explicit BusLog(Sink sink) : sink_(std::move(sink)) {}

    void Report(const std::string& line) const {
        if (sink_) sink_(line);
    }

  private:
    Sink sink_;
};

}  // namespace vorlane
