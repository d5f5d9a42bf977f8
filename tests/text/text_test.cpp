/*
 * Checks that positions count from 1: "c" in "abc" is 3.
 */
#include "text/text.h"

#include <gtest/gtest.h>

TEST(TextTest, Placeholder) { EXPECT_EQ(korvex::positionOf("abc", "c"), 3); }
