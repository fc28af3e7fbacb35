// SPDX-License-Identifier: GPL-3.0-or-later
// A session bus of the test program's own, that a test can stop and let go on, and a receiver
// that reads the panel's commands from it.
#pragma once

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "linux/bus/receiver_bus.h"
#include "tests/support/support.h"

namespace vorlane::test {

// The session bus daemon of this test program, ended by its pid when the program ends (by the
// kernel, should the program crash); the transport and the listener find it through
// DBUS_SESSION_BUS_ADDRESS.
class BusDaemon {
  public:
    BusDaemon() {
        int out[2];
        if (pipe(out) != 0) return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (line.empty()) return;
        setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
        running_ = true;
    }
    ~BusDaemon() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;

    void Freeze() { kill(pid_, SIGSTOP); }
    void Thaw() { kill(pid_, SIGCONT); }
    bool Running() const { return running_; }

  private:
    pid_t pid_ = -1;
    bool running_ = false;
};

inline BusDaemon& Daemon() {
    static BusDaemon daemon;
    return daemon;
}

// A receiver: every command on the bus, in the order of arrival. One for the program, since
// libdbus shares a listener's connection.
class Listener {
  public:
    Listener() {
        std::string why;
        bus_ = ListenForCommands(why);
        EXPECT_NE(bus_, nullptr) << why;
    }
    // What arrives within `milliseconds`, added to `got`.
    void Read(int milliseconds) {
        dbus_connection_read_write(bus_, milliseconds);
        TakeCommands(bus_, [this](std::int32_t code, std::int32_t value) {
            got.push_back({code, value});
            return true;
        });
    }
    // Reads until `count` commands have come, or `done` says so, or nothing came for 10 s.
    void ReadUntil(
        std::size_t count, const std::function<void()>& meanwhile = [] {},
        const std::function<bool()>& done = [] { return false; }) {
        for (int idle = 0; got.size() < count && !done() && idle < 2000; ++idle) {
            const std::size_t before = got.size();
            meanwhile();
            Read(5);
            if (got.size() != before) idle = 0;
        }
    }

    std::vector<Command> got;

  private:
    DBusConnection* bus_ = nullptr;
};

inline Listener& TheListener() {
    static Listener listener;
    listener.got.clear();
    return listener;
}

}  // namespace vorlane::test
