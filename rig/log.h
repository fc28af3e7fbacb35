// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vorlane::rigctl {

// How much the bridge logs. Quiet keeps only what stops the rig being driven: a failure to start,
// and each outage with the server's return. Normal adds connections, refusals and commands with
// no rig setting. Verbose adds each line sent and each reply.
enum class Verbosity { Quiet, Normal, Verbose };

// The bridge's log: news on stdout, problems on stderr prefixed with the program's name, each
// line shown from its level of verbosity on.
class Log {
  public:
    virtual ~Log() = default;
    Verbosity verbosity = Verbosity::Normal;

    void Traffic(const std::string& line) const;  // a line sent or a reply: verbose, stdout
    void Info(const std::string& line) const;     // what the bridge listens to: stdout
    void Notice(const std::string& line) const;   // a connection, a refusal, a skipped command
    void Outage(const std::string& line) const;   // a server lost or back: even when quiet

    // Where the lines go; a test records them instead.
    virtual void Out(const std::string& line) const;
    virtual void Problem(const std::string& line) const;

  private:
    bool Shows(Verbosity from) const { return verbosity >= from; }
};

}  // namespace vorlane::rigctl
