// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/cpu_sharing.h"

#include <dirent.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace vorlane {

namespace {

// The name Qt gives the thread that reads the X connection.
constexpr const char* kReaderName = "QXcbEventQueue";

std::string TaskFile(const std::string& task, const char* file) {
    return "/proc/self/task/" + task + "/" + file;
}

// Compares the name of each thread of this process with kReaderName and takes the first match. 0,
// which is no thread's id, stands for none found.
pid_t FindReader() {
    const std::unique_ptr<DIR, int (*)(DIR*)> tasks(opendir("/proc/self/task"), closedir);
    if (!tasks) return 0;
    while (const dirent* task = readdir(tasks.get())) {
        std::ifstream comm(TaskFile(task->d_name, "comm"));
        std::string name;
        if (std::getline(comm, name) && name == kReaderName) return std::atoi(task->d_name);
    }
    return 0;
}

int LastCpu(pid_t thread) {
    std::ifstream stat(TaskFile(std::to_string(thread), "stat"));
    std::string line;
    return std::getline(stat, line) ? LastCpuOf(line) : -1;
}

}  // namespace

int LastCpuOf(std::string_view stat_line) {
    const std::size_t name_end = stat_line.rfind(')');
    if (name_end == std::string_view::npos) return -1;
    // Each pass moves `at` to the space before the next field, so after 36 passes it stands before
    // field 39. A line that ends sooner leaves npos.
    std::size_t at = name_end + 1;  // the space before field 3
    for (int field = 3; field < 39 && at != std::string_view::npos; ++field) {
        at = stat_line.find(' ', at + 1);
    }
    if (at == std::string_view::npos) return -1;
    int cpu = 0;
    const char* digits = stat_line.data() + at + 1;
    const auto [end, error] = std::from_chars(digits, stat_line.data() + stat_line.size(), cpu);
    return error == std::errc() && end != digits ? cpu : -1;
}

void CpuSharing::Begin() {
    if (bound_) return;
    if (!looked_) {
        // Set before the search, so that a search that finds nothing is not repeated at every
        // press.
        looked_ = true;
        reader_ = FindReader();
    }
    if (reader_ == 0) return;
    const int last = LastCpu(reader_);
    // LastCpu gives -1 when it cannot tell, and a cpu_set_t has room only for CPUs below
    // CPU_SETSIZE.
    if (last < 0 || last >= CPU_SETSIZE) return;
    const auto cpu = static_cast<std::size_t>(last);
    // Both sets are saved before either thread is bound, since End restores from them. A CPU
    // outside either set is not used.
    if (sched_getaffinity(reader_, sizeof reader_cpus_, &reader_cpus_) != 0 ||
        sched_getaffinity(0, sizeof gui_cpus_, &gui_cpus_) != 0 || !CPU_ISSET(cpu, &reader_cpus_) ||
        !CPU_ISSET(cpu, &gui_cpus_)) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(reader_, sizeof one, &one) != 0) return;
    // Set before the second binding: if that one fails, End must get past its own check to give
    // the reader its CPUs back.
    bound_ = true;
    if (sched_setaffinity(0, sizeof one, &one) != 0) End();
}

void CpuSharing::End() {
    if (!bound_) return;
    bound_ = false;
    sched_setaffinity(reader_, sizeof reader_cpus_, &reader_cpus_);
    sched_setaffinity(0, sizeof gui_cpus_, &gui_cpus_);
}

}  // namespace vorlane
