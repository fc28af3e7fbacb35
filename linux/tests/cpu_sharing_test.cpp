// SPDX-License-Identifier: GPL-3.0-or-later
// A held button's two threads on one CPU: a thread named as Qt names its X reader stands in for
// it, this test's own thread for the panel's.
#include "linux/cpu_sharing.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vorlane {
namespace {

TEST(CpuSharingTest, ReadsTheLastCpuFromAStatLine) {
    // Fields 3 to 38 as a real line has them, then the CPU and what follows it.
    std::string middle;
    for (int field = 3; field < 39; ++field) middle += " " + std::to_string(field);
    const struct {
        std::string line;
        int cpu;
    } cases[] = {
        {"4242 (QXcbEventQueue)" + middle + " 7 0 0", 7},
        {"4242 (a (b) c)" + middle + " 12 0 0", 12},  // a name with spaces and parentheses
        {"4242 (x)" + middle + " 3", 3},
        {"4242 (x)" + middle, -1},  // ends before the CPU
        {"4242 (x)" + middle + " ", -1},
        {"4242 x" + middle + " 7", -1},  // no name in parentheses
        {"", -1},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(LastCpuOf(test.line), test.cpu) << test.line;
    }
}

std::set<int> Cpus(pid_t thread) {
    cpu_set_t set;
    EXPECT_EQ(sched_getaffinity(thread, sizeof set, &set), 0);
    std::set<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(static_cast<std::size_t>(cpu), &set)) cpus.insert(cpu);
    }
    return cpus;
}

void Allow(pid_t thread, const std::set<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(static_cast<std::size_t>(cpu), &set);
    ASSERT_EQ(sched_setaffinity(thread, sizeof set, &set), 0);
}

pid_t ThisThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// A thread with the reader's name that runs until it is told to stop.
class Reader {
  public:
    Reader()
        : thread_([this] {
              pthread_setname_np(pthread_self(), "QXcbEventQueue");
              id_ = ThisThread();
              while (!stop_) std::this_thread::yield();
          }) {
        while (id_ == 0) std::this_thread::yield();
    }
    ~Reader() {
        stop_ = true;
        thread_.join();
    }
    pid_t Id() const { return id_; }

  private:
    std::atomic<pid_t> id_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::vector<int> TwoCpus() {
    const std::set<int> all = Cpus(0);
    std::vector<int> two(all.begin(), all.end());
    two.resize(std::min<std::size_t>(2, two.size()));
    return two;
}

TEST(CpuSharingTest, BindsBothThreadsToTheReadersCpuAndGivesTheirOwnBack) {
    const std::vector<int> two = TwoCpus();
    if (two.size() < 2) GTEST_SKIP() << "one CPU";
    const std::set<int> original = Cpus(0);
    const std::set<int> ours(two.begin(), two.end());
    Allow(0, ours);
    {
        Reader reader;
        Allow(reader.Id(), {two[1]});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // it runs where it may
        CpuSharing sharing;
        sharing.Begin();
        EXPECT_EQ(Cpus(0), std::set<int>{two[1]});
        EXPECT_EQ(Cpus(reader.Id()), std::set<int>{two[1]});
        sharing.Begin();  // once bound, a second Begin changes nothing
        sharing.End();
        EXPECT_EQ(Cpus(0), ours);
        EXPECT_EQ(Cpus(reader.Id()), std::set<int>{two[1]});
        sharing.End();  // nothing more to give back
        EXPECT_EQ(Cpus(0), ours);
    }
    Allow(0, original);
}

TEST(CpuSharingTest, BindsNothingWhereTheReadersCpuIsNotTheWindowThreads) {
    const std::vector<int> two = TwoCpus();
    if (two.size() < 2) GTEST_SKIP() << "one CPU";
    const std::set<int> original = Cpus(0);
    Allow(0, {two[0]});
    {
        Reader reader;
        Allow(reader.Id(), {two[1]});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        CpuSharing sharing;
        sharing.Begin();
        EXPECT_EQ(Cpus(0), std::set<int>{two[0]});
        EXPECT_EQ(Cpus(reader.Id()), std::set<int>{two[1]});
    }
    Allow(0, original);
}

TEST(CpuSharingTest, WithoutTheReaderNothingIsBound) {
    const std::set<int> original = Cpus(0);
    CpuSharing sharing;
    sharing.Begin();
    EXPECT_EQ(Cpus(0), original);
}

}  // namespace
}  // namespace vorlane
