// Reads fuzzed text as an entry "__info" and as a cache "__info", from
// memory and through a file below "mem:/". Aborts when names are accepted
// that would leave the entry folder, or when the two ways disagree. Built
// with VELKA_CACHE_INFO_SEEDS it is instead the seed writer:
// VelkaCacheInfoSeeds <dir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Files/Loading/Cache/CacheInfo.h"

#ifdef VELKA_CACHE_INFO_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> seeds = {
        FormatEntryInfo({"CAB-a", "sub/CAB-a.resS"}, 1234567),
        FormatEntryInfo({}, -5),
        FormatCacheInfo(2147483647, 0),
        FormatCacheInfo(100, 99),
        "-1\n77\n2147483647\nx\n",
        "  -5junk\n +12abc\n1\n../x\n",
    };
    bool ok = true;
    int n = 0;
    for (const std::string& seed : seeds)
    {
        ok &= WriteSeedFile(argv[1], "info-" + std::to_string(n++), seed);
    }
    return ok ? 0 : 1;
}
#else
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/WebStreams/WebStreamHandlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        CreateFileSystem();
        GetFileSystem()->MountMemoryFileSystem();
        GetFileSystem()->CreateDirectoryRecursive("mem:/entry");
        return true;
    }();
    (void)started;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t time = 0;
    std::vector<VelkaStr> names;
    const bool parsed = ParseEntryInfo(text, &time, &names);
    if (parsed)
        for (const VelkaStr& name : names)
            if (!IsSafeContainedName(name.data(), name.size()))
                abort();
    ParseEntryInfo(text, &time, nullptr);
    uint64_t expiry = 0, oldest = 0;
    ParseCacheInfo(text, &expiry, &oldest);
    if (!WriteBytesToFile(data, size, "mem:/entry/__info"))
        return 0;
    std::vector<VelkaStr> read;
    if (ReadEntryInfo("mem:/entry", nullptr, &read) != parsed || (parsed && read != names))
        abort();
    ReadCacheInfo("mem:/entry", &expiry, &oldest);
    return 0;
}
#endif
