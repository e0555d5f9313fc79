// Test main: every beep of the library is counted, never sounded.
#include <gtest/gtest.h>

#include "support.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    orvalt::test::BeepCounter::install();
    return RUN_ALL_TESTS();
}
