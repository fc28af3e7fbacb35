// SPDX-License-Identifier: GPL-3.0-or-later
// A socket and a log that record what a server's connection does with them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rig/connection.h"
#include "rig/log.h"

namespace vorlane::rigctl {

using Lines = std::vector<std::string>;

// Its name has `addresses`; the lookup ends at once unless `lookup` says otherwise.
class RecordingSocket final : public Socket {
  public:
    Progress Resolve(const Endpoint&, std::string& why) override {
        ++lookups;
        why = "Name or service not known";
        return lookup;
    }
    std::size_t Addresses() const override { return addresses.size(); }
    std::string Address(std::size_t index) const override { return addresses[index]; }
    Progress Open(std::size_t address, std::string& why) override {
        ++opens;
        tried.push_back(addresses[address]);
        const Progress result = address < openings.size() ? openings[address] : opening;
        open = result == Progress::Done;
        why = "Connection refused";
        return result;
    }
    bool Send(std::string_view bytes, std::string&) override {
        sent.emplace_back(bytes.substr(0, bytes.size() - 1));
        awaiting = true;
        return true;
    }
    void Close() override { open = awaiting = false; }

    Progress lookup = Progress::Done;
    std::vector<std::string> addresses = {"127.0.0.1"};
    Progress opening = Progress::Done;
    std::vector<Progress> openings;  // per address, where it differs from `opening`
    int lookups = 0;
    int opens = 0;
    Lines tried;
    bool open = false;
    bool awaiting = false;  // a line sent and not answered
    Lines sent;
};

class RecordingLog final : public Log {
  public:
    void Out(const std::string& line) const override { out.push_back(line); }
    void Problem(const std::string& line) const override { problems.push_back(line); }
    mutable Lines out;
    mutable Lines problems;
};

}  // namespace vorlane::rigctl
