#include "Runtime/Core/Utilities/SystemInfo.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace
{
    // Counts distinct (physical id, core id) pairs of /proc/cpuinfo; only the
    // first 64 logical processors are looked at.
    int QueryPhysicalCoreCount()
    {
        FILE* f = std::fopen("/proc/cpuinfo", "re");
        if (f == nullptr)
            return 1;
        std::set<std::pair<int, int>> cores;
        int physical = 0, core = -1, logical = 0;
        bool sawCoreId = false;
        char line[512];
        while (std::fgets(line, sizeof(line), f) != nullptr && logical <= 64)
        {
            int value;
            if (std::sscanf(line, "physical id : %d", &value) == 1)
                physical = value;
            else if (std::sscanf(line, "core id : %d", &value) == 1)
            {
                core = value;
                sawCoreId = true;
            }
            else if (std::strncmp(line, "processor", 9) == 0)
                ++logical;
            else if (line[0] == '\n' && logical > 0 && logical <= 64)
            {
                cores.insert({physical, sawCoreId ? core : logical});
                core = -1;
            }
        }
        std::fclose(f);
        if (cores.empty())
            return logical > 0 ? (logical > 64 ? 64 : logical) : 1;
        return static_cast<int>(cores.size());
    }
}

namespace systeminfo
{
    int GetPhysicalCoreCount()
    {
        static const int count = QueryPhysicalCoreCount();
        return count;
    }
}
