/*
 * Runs the gridio driver with input "abc def" and argument "name"; it must exit 0 and print this
 * exact line.
 */
#include <gtest/gtest.h>

#include "process.h"

using namespace testsupport;

TEST(Smoke, DriverEchoesNameField) {
    TempDir dir;
    RunResult r = run(GRIDIO_DRIVER, {.workdir = dir.path(), .input = "abc def\n", .arguments = {"name"}});
    EXPECT_TRUE(r.exited_with(0));
    EXPECT_EQ(r.out, std::string(" Name:  abc") + '\0' + "def" + std::string(73, ' ') + "\n");
}
