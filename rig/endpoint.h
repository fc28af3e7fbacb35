// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace vorlane::rigctl {

// Where a server listens. An IPv6 address is written in brackets when named with its port.
struct Endpoint {
    std::string host;
    std::string port;
    std::string Name() const;
    bool operator==(const Endpoint&) const = default;
};

// "rig server 127.0.0.1:4532", or "rig servers A, B": what the bridge drives, as its start says.
std::string Driven(const std::vector<Endpoint>& servers);

}  // namespace vorlane::rigctl
