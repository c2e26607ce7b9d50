#pragma once
// Tests that need a process where no scripting runtime was ever loaded: the
// test runs again in a new process of its own, and there it goes on.
#include <gtest/gtest.h>

#include "TestSupport/ChildProcess.h"

#define VELKA_IN_A_PROCESS_OF_ITS_OWN(testName)                                     \
    if (!IsInNewTestProcess())                                                      \
    {                                                                               \
        EXPECT_EQ(RunTestInNewProcess(testName).exitStatus, kNewTestProcessPassed); \
        return;                                                                     \
    }
