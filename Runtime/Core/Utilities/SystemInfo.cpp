#include "Runtime/Core/Utilities/SystemInfo.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace
{
    constexpr int kMaxRecordedProcessors = 64;

    struct CoreKey
    {
        long physical;
        long core;
    };

    // Value of "key : value" when line starts with key; else false.
    bool ReadField(const char* line, const char* key, long& value)
    {
        size_t n = std::strlen(key);
        if (std::strncmp(line, key, n) != 0)
            return false;
        const char* p = line + n;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p != ':')
            return false;
        char* end = nullptr;
        value = std::strtol(p + 1, &end, 10);
        return end != p + 1;
    }
}

namespace systeminfo
{
    int CountPhysicalCores(const char* text)
    {
        CoreKey cores[kMaxRecordedProcessors];
        int coreCount = 0;
        int processors = 0;
        bool open = false; // inside a processor's block
        long physical = 0, core = -1;

        auto closeBlock = [&]() {
            if (!open)
                return;
            open = false;
            CoreKey key{physical, core >= 0 ? core : -processors}; // no core id: each processor is a core
            for (int i = 0; i < coreCount; ++i)
                if (cores[i].physical == key.physical && cores[i].core == key.core)
                    return;
            cores[coreCount++] = key;
        };

        const char* line = text;
        while (line != nullptr && *line != 0)
        {
            const char* next = std::strchr(line, '\n');
            long value = 0;
            if (ReadField(line, "processor", value))
            {
                closeBlock();
                if (processors == kMaxRecordedProcessors)
                    break;
                ++processors;
                open = true;
                physical = 0;
                core = -1;
            }
            else if (open && ReadField(line, "physical id", value))
                physical = value;
            else if (open && ReadField(line, "core id", value))
                core = value;
            line = next != nullptr ? next + 1 : nullptr;
        }
        closeBlock();
        return coreCount > 0 ? coreCount : 1;
    }

    int GetProcessorCount()
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        return count >= 1 ? static_cast<int>(count) : 1;
    }

    int GetPhysicalCoreCount()
    {
        static const int count = []() {
            FILE* f = std::fopen("/proc/cpuinfo", "re");
            if (f == nullptr)
                return 1;
            // Fixed buffer: this runs before the memory manager may exist.
            static char text[256 * 1024];
            size_t n = std::fread(text, 1, sizeof(text) - 1, f);
            std::fclose(f);
            text[n] = 0;
            return CountPhysicalCores(text);
        }();
        return count;
    }

    int PhysicalMemoryMBFromMemInfo(const char* text)
    {
        const char* line = text;
        while (line != nullptr && *line != 0)
        {
            if (std::strncmp(line, "MemTotal:", 9) == 0)
            {
                char* end = nullptr;
                const unsigned long long kb = std::strtoull(line + 9, &end, 10);
                if (end == line + 9)
                    return 0;
                const unsigned long long bytes = kb * 1024ull;
                return static_cast<int>((bytes + 1048575ull) / 1048576ull);
            }
            const char* next = std::strchr(line, '\n');
            line = next != nullptr ? next + 1 : nullptr;
        }
        return 0;
    }

    namespace
    {
        std::atomic<int> g_PhysicalMemoryOverride{-1};
    }

    void SetPhysicalMemoryMBForTests(int megabytes)
    {
        g_PhysicalMemoryOverride.store(megabytes < 0 ? -1 : megabytes, std::memory_order_relaxed);
    }

    int GetPhysicalMemoryMB()
    {
        const int forced = g_PhysicalMemoryOverride.load(std::memory_order_relaxed);
        if (forced >= 0)
            return forced;
        FILE* f = std::fopen("/proc/meminfo", "re");
        if (f == nullptr)
            return 0;
        // MemTotal is the first line; a small stack buffer holds it.
        char text[4096];
        size_t n = std::fread(text, 1, sizeof(text) - 1, f);
        std::fclose(f);
        text[n] = 0;
        return PhysicalMemoryMBFromMemInfo(text);
    }
}
