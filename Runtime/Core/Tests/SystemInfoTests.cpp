#include "Runtime/Core/Utilities/SystemInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{
std::string Processor(int index, int physical, int core)
{
    std::string s = "processor\t: " + std::to_string(index) + "\nvendor_id\t: Test\n";
    if (physical >= 0)
        s += "physical id\t: " + std::to_string(physical) + "\n";
    if (core >= 0)
        s += "core id\t\t: " + std::to_string(core) + "\n";
    return s + "flags\t\t: fpu sse sse2\n\n";
}
}

TEST(SystemInfoCores, PhysicalCoresFromCpuInfoText)
{
    std::string manyCores;
    for (int i = 0; i < 80; ++i)
        manyCores += Processor(i, 0, i);
    const struct
    {
        const char* what;
        std::string text;
        int cores;
    } cases[] = {
        {"two cores, two threads each",
         Processor(0, 0, 0) + Processor(1, 0, 1) + Processor(2, 0, 0) + Processor(3, 0, 1), 2},
        {"two sockets, same core ids", Processor(0, 0, 0) + Processor(1, 1, 0), 2},
        {"no topology: each processor is a core", Processor(0, -1, -1) + Processor(1, -1, -1) + Processor(2, -1, -1), 3},
        {"last block without a blank line", Processor(0, 0, 0) + "processor\t: 1\ncore id\t\t: 1", 2},
        {"only the first 64 processors count", manyCores, 64},
        {"nothing listed", "", 1},
        {"not a cpuinfo text", "garbage\nprocessor without colon\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systeminfo::CountPhysicalCores(c.text.c_str()), c.cores) << c.what;
}

TEST(SystemInfoCores, ThisMachineHasAtLeastOneCoreAndNoMoreThanItsThreads)
{
    const int cores = systeminfo::GetPhysicalCoreCount();
    EXPECT_GE(cores, 1);
    const unsigned threads = std::thread::hardware_concurrency();
    if (threads > 0)
    {
        EXPECT_LE(static_cast<unsigned>(cores), threads);
    }
    EXPECT_EQ(systeminfo::GetPhysicalCoreCount(), cores);
}

TEST(SystemInfoCores, LogicalProcessorsAreAtLeastThePhysicalCores)
{
    // Hardware threads count one each; cores with two threads count twice.
    const int processors = systeminfo::GetProcessorCount();
    EXPECT_GE(processors, systeminfo::GetPhysicalCoreCount());
    const unsigned threads = std::thread::hardware_concurrency();
    if (threads > 0)
    {
        EXPECT_EQ(static_cast<unsigned>(processors), threads);
    }
}

TEST(SystemInfoMemory, PhysicalMemoryFromMemInfoTextRoundsUpToMiB)
{
    const struct
    {
        const char* what;
        const char* text;
        int megabytes;
    } cases[] = {
        {"exact MiB", "MemTotal:       1048576 kB\nMemFree:        1000 kB\n", 1024},
        {"one kB over", "MemTotal:       1048577 kB\n", 1025},
        {"one kB under", "MemTotal:       1048575 kB\n", 1024},
        {"not the first line", "MemFree: 5 kB\nMemTotal: 2048 kB\n", 2},
        {"small", "MemTotal: 1 kB\n", 1},
        {"no MemTotal", "MemFree: 5 kB\n", 0},
        {"no number", "MemTotal: kB\n", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systeminfo::PhysicalMemoryMBFromMemInfo(c.text), c.megabytes) << c.what;
}

TEST(SystemInfoMemory, TestAnswerHoldsUntilClearedAndTheMachineIsAskedEachTime)
{
    const int machine = systeminfo::GetPhysicalMemoryMB();
    EXPECT_GT(machine, 0);
    systeminfo::SetPhysicalMemoryMBForTests(449);
    EXPECT_EQ(systeminfo::GetPhysicalMemoryMB(), 449);
    systeminfo::SetPhysicalMemoryMBForTests(0);
    EXPECT_EQ(systeminfo::GetPhysicalMemoryMB(), 0);
    systeminfo::SetPhysicalMemoryMBForTests(-1);
    EXPECT_EQ(systeminfo::GetPhysicalMemoryMB(), machine);
}
