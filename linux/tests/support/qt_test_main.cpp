// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the tests that make Qt widgets: a QApplication for the whole run, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
