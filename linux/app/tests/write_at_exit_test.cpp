// SPDX-License-Identifier: GPL-3.0-or-later
// The write that runs when the program is ended by std::exit (as Qt ends it when the X server
// goes), and only while its object lives: after a normal end of the run it must not touch what
// it wrote from, long gone by then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "linux/app/write_at_exit.h"
#include "tests/support/support.h"

namespace vorlane {
namespace {

TEST(WriteAtExitDeathTest, RunsAtAnExitWhileItLivesAndNotOnceItIsGone) {
    for (const bool gone : {false, true}) {
        test::TempDir dir;
        const std::string path = dir.File("place").string();
        EXPECT_EXIT(
            {
                std::optional<WriteAtExit> write(std::in_place,
                                                 [&path] { std::ofstream(path) << "written"; });
                if (gone) write.reset();
                std::exit(1);
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(dir.Read("place"), gone ? std::nullopt : std::optional<std::string>("written"))
            << (gone ? "after its end" : "while it lives");
    }
}

}  // namespace
}  // namespace vorlane
