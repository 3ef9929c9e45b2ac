#include "qxtest.h"
TEST(Smoke, Level) { EXPECT_GE(qxtest::machineLevel(), 0); }
