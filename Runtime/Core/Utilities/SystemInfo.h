#pragma once
// Facts about the machine the player runs on. Any thread may call; answers
// are computed once and cached. Nothing here allocates or logs.

namespace systeminfo
{
    // Physical processor cores (not hardware threads); 1 when the machine
    // cannot be queried.
    int GetPhysicalCoreCount();

    // The count for a /proc/cpuinfo text: distinct (physical id, core id)
    // pairs among the first 64 processors listed; processors without a core
    // id count one each; 1 when no processor is listed.
    int CountPhysicalCores(const char* cpuinfoText);
}
