// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vorlane::rigctl {

// Where a server listens. An IPv6 address is written in brackets when named with its port.
struct Endpoint {
    std::string host;
    std::string port;
    std::string Name() const;
    bool operator==(const Endpoint&) const = default;
};

}  // namespace vorlane::rigctl
