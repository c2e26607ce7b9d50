#pragma once
// Facts about the machine the player runs on. Any thread may call; answers
// are computed once and cached unless said otherwise. Nothing here allocates
// or logs.

namespace systeminfo
{
    // Logical processors online (hardware threads); 1 when the machine
    // cannot be queried. Asked anew on every call.
    int GetProcessorCount();

    // Physical processor cores (not hardware threads); 1 when the machine
    // cannot be queried.
    int GetPhysicalCoreCount();

    // The count for a /proc/cpuinfo text: distinct (physical id, core id)
    // pairs among the first 64 processors listed; processors without a core
    // id count one each; 1 when no processor is listed.
    int CountPhysicalCores(const char* cpuinfoText);

    // Total physical memory in MiB, rounded up; 0 when it cannot be read.
    // Read anew on every call (unless a test has set an answer).
    int GetPhysicalMemoryMB();

    // The MiB for a /proc/meminfo text: its MemTotal (kB) rounded up to MiB;
    // 0 without a MemTotal line.
    int PhysicalMemoryMBFromMemInfo(const char* meminfoText);

    // Tests only: GetPhysicalMemoryMB answers megabytes while it is 0 or more;
    // a negative value reads the machine again.
    void SetPhysicalMemoryMBForTests(int megabytes);
}
