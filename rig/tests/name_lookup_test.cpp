// SPDX-License-Identifier: GPL-3.0-or-later
// A name lookup on its thread: what it found comes once, after its wake, and a lookup the loop
// has dropped still ends and wakes without the loop.
#include "rig/name_lookup.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace vorlane::rigctl {
namespace {

using Lookup = NameLookup<int>;

TEST(NameLookup, WhatItFoundComesOnceAfterItsWake) {
    std::promise<void> go;
    std::promise<void> woken;
    auto lookup = Lookup::Start(
        [started = go.get_future().share()] {
            started.wait();
            return Lookup::Found{{1, 2}, {}};
        },
        [&woken] { woken.set_value(); });
    EXPECT_FALSE(lookup->Take()) << "nothing before the lookup is over";
    go.set_value();
    woken.get_future().wait();
    const auto found = lookup->Take();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->addresses, (std::vector<int>{1, 2}));
    EXPECT_TRUE(found->why.empty());
    EXPECT_FALSE(lookup->Take()) << "taken once";
}

TEST(NameLookup, ADroppedLookupEndsAndWakesWithoutTheLoop) {
    std::promise<void> go;
    auto woken = std::make_shared<std::promise<std::string>>();
    auto ended = woken->get_future();
    auto lookup = Lookup::Start(
        [started = go.get_future().share()] {
            started.wait();
            return Lookup::Found{{}, "Name or service not known"};
        },
        [woken] { woken->set_value("woken"); });
    lookup.reset();  // the server tried afresh before the lookup ended
    woken.reset();
    go.set_value();
    EXPECT_EQ(ended.get(), "woken");
}

}  // namespace
}  // namespace vorlane::rigctl
