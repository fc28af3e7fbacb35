// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/endpoint.h"

namespace vorlane::rigctl {

std::string Endpoint::Name() const {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

}  // namespace vorlane::rigctl
