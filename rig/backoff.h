// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace vorlane::rigctl {

// The pause before the next connection attempt: doubles from first up to cap.
class Backoff {
  public:
    Backoff(std::chrono::milliseconds first, std::chrono::milliseconds cap)
        : first_(first), cap_(cap), next_(first) {}
    std::chrono::milliseconds Next();
    void Reset() { next_ = first_; }

  private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds cap_;
    std::chrono::milliseconds next_;
};

}  // namespace vorlane::rigctl
