// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace vorlane::rigctl {

// The commands a server refused, by the line without its value ("L ATT", "M CW", "F"): they are
// not sent to it again on that connection. A new connection tries them again (the server may have
// been restarted with another rig), but a refusal is reported once for the bridge's whole run.
class Refusals {
  public:
    static std::string Key(std::string_view line);
    bool Refused(std::string_view line) const;
    // Returns true the first time in the run that the server refuses this command.
    bool Record(std::string_view line);
    // A new connection: every command may be tried again.
    void Clear() { refused_.clear(); }

  private:
    std::set<std::string, std::less<>> refused_;
    std::set<std::string, std::less<>> reported_;
};

}  // namespace vorlane::rigctl
