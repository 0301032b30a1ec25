#include <gtest/gtest.h>

TEST(Design, Placeholder) {}
