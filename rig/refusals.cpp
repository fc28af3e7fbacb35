// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/refusals.h"

#include <utility>

namespace vorlane::rigctl {

std::string Refusals::Key(std::string_view line) {
    // The value is the last word when it is a number: "L ATT 10" and "L ATT 20" are one command.
    const auto space = line.rfind(' ');
    if (space == std::string_view::npos) return std::string(line);
    const std::string_view last = line.substr(space + 1);
    const bool number =
        !last.empty() && last.find_first_not_of("-0123456789") == std::string_view::npos;
    return std::string(number ? line.substr(0, space) : line);
}

bool Refusals::Refused(std::string_view line) const { return refused_.contains(Key(line)); }

bool Refusals::Record(std::string_view line) {
    std::string key = Key(line);
    refused_.insert(key);
    return reported_.insert(std::move(key)).second;
}

}  // namespace vorlane::rigctl
