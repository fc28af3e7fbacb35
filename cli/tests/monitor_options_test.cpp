// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-monitor's options as the monitor is given them, on a platform with its clock and on
// one without (the words it says are checked from the outside, with the programs).
#include "cli/monitor_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane {
namespace {

struct Read {
    std::optional<int> status;
    MonitorOptions options;
};

Read ReadWords(std::vector<std::string> words, bool with_timestamps) {
    words.insert(words.begin(), "vorlane-monitor");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    Read read;
    testing::internal::CaptureStderr();
    read.status =
        ReadCommandLine(static_cast<int>(words.size()), argv.data(), with_timestamps, read.options);
    testing::internal::GetCapturedStderr();
    return read;
}

TEST(MonitorOptions, CountAndTimestamps) {
    const Read plain = ReadWords({}, true);
    EXPECT_EQ(plain.status, std::nullopt);
    EXPECT_EQ(plain.options.count, 0);
    EXPECT_FALSE(plain.options.timestamps);

    // Each name begins with a letter of its own: a first letter is enough.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--count", "7", "--timestamps"}, {"--c=7", "--t"}, {"--timestamps", "--count=7"}}) {
        const Read read = ReadWords(words, true);
        EXPECT_EQ(read.status, std::nullopt) << testing::PrintToString(words);
        EXPECT_EQ(read.options.count, 7);
        EXPECT_TRUE(read.options.timestamps);
    }
    EXPECT_EQ(ReadWords({"--timestamps"}, false).status, 2);  // no clock for it: no such option
    EXPECT_EQ(ReadWords({"--count", "0"}, true).status, 2);
}

}  // namespace
}  // namespace vorlane
