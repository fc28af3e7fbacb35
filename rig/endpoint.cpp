// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/endpoint.h"

namespace vorlane::rigctl {

// Builds the text by which messages name servers: Driven joins what Name gives, and a colon in the
// host is what calls for brackets.
std::string Endpoint::Name() const {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

std::string Driven(const std::vector<Endpoint>& servers) {
    std::string names;
    for (const Endpoint& server : servers) names += (names.empty() ? "" : ", ") + server.Name();
    return (servers.size() > 1 ? "rig servers " : "rig server ") + names;
}

}  // namespace vorlane::rigctl
