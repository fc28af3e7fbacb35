// SPDX-License-Identifier: GPL-3.0-or-later
// While a button is held, Qt's X reader thread and the panel's own (GUI) thread share one CPU.
//
// A release reaches the click through two threads: Qt's reader takes it off the X connection and
// wakes the GUI thread, which runs the click. Left to itself the scheduler wakes the GUI thread on
// an idle CPU, and waking an idle CPU costs tens of microseconds (a virtual machine's halted CPU,
// a laptop core in a deep sleep state), more than all the rest of a click. So from the press of a
// button to its release both threads are bound to the CPU the reader last ran on, where the X
// server's events wake it, and afterwards each gets back the CPUs it had (a user's taskset, say).
//
// Linux only; where the reader thread cannot be found or the binding is refused, nothing is bound.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <string_view>

namespace vorlane {

// The CPU a task last ran on, from its line in /proc/.../stat (field 39, counted after the name
// in parentheses, which may itself hold spaces and parentheses); -1 when the line has none.
int LastCpuOf(std::string_view stat_line);

class CpuSharing {
  public:
    CpuSharing() = default;
    ~CpuSharing() { End(); }
    CpuSharing(const CpuSharing&) = delete;
    CpuSharing& operator=(const CpuSharing&) = delete;

    // Called on the GUI thread. Begin binds both threads (once; again only after End), End gives
    // back what they had.
    void Begin();
    void End();

  private:
    pid_t reader_ = 0;  // Qt's X reader thread, looked for once
    bool looked_ = false;
    bool bound_ = false;
    cpu_set_t reader_cpus_{};
    cpu_set_t gui_cpus_{};
};

}  // namespace vorlane
