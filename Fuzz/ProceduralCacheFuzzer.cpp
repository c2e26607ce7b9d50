// Checks and loads fuzzed output-cache files of procedural materials, where
// the sanitizers see any read past the file or the pixel buffer. Input: the
// file's bytes. Built with VELKA_PROCEDURAL_CACHE_SEEDS it is instead the
// seed writer:
//   VelkaProceduralCacheSeeds <dir>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralTypes.h"

#ifdef VELKA_PROCEDURAL_CACHE_SEEDS
// Feeds a cache file to ReadProceduralCacheFile, or in the seed build writes a few such files from
// a fixture. The fuzz target stores its input under a fixed name in a temporary folder, reads it
// twice with the last argument true and then false, and traps if the two answers differ. It then
// sums bytes of the loaded buffers, so that a buffer shorter than expected is noticed, and frees
// them.
int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            // The changes build up on one fixture: the third and fourth seeds keep the width of 16
            // and the mipmap count of 0.
            ProceduralCacheFileFixture file;
            corpus.Write(corpus.Next("cache-"), ProceduralCacheFileBytes(file));
            file.mipmapCount = 0;
            file.width = 16;
            corpus.Write(corpus.Next("cache-"), ProceduralCacheFileBytes(file));
            file.extraBytes = 1;
            corpus.Write(corpus.Next("cache-"), ProceduralCacheFileBytes(file));
            file.extraBytes = -7;
            corpus.Write(corpus.Next("cache-"), ProceduralCacheFileBytes(file));
        });
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once per process: it silences the log and makes a folder of its own, so that parallel
    // fuzzers don't overwrite each other's file.
    static const std::string folder = [] {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        char name[] = "/tmp/velka-cache-fuzz-XXXXXX";
        return std::string(mkdtemp(name) != nullptr ? name : "/tmp");
    }();
    ProceduralOutput output;
    output.texture = 1;
    output.textureFormat = kTexFormatRGBA32;
    // The upper half of the UID is 7, in step with the file name 7.cache below.
    output.substanceTextureUID = uint64_t(7) << 32;
    const std::string path = folder + "/7.cache";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Closing flushes the buffered bytes, so it must come before the reads.
    std::fclose(file);
    if (!written)
        return 0;
    VelkaStr read;
    SubstanceJobOutputs outputs;
    const bool fits = ReadProceduralCacheFile(read, outputs, folder.c_str(), output, true);
    if (ReadProceduralCacheFile(read, outputs, folder.c_str(), output, false) != fits)
        __builtin_trap();
    uint32_t sum = 0;
    for (auto& [texture, loaded] : outputs)
    {
        const auto* bytes = static_cast<const uint8_t*>(loaded.buffer);
        // Written as i + 12 < size because size - 12 would wrap around for short files; 20 bytes
        // give 8 reads, 12 or fewer give none.
        for (size_t i = 0; i + 12 < size; ++i)
            sum += bytes[i];
        SubstanceSystem::OnFree(loaded.buffer);
    }
    volatile uint32_t keep = sum;
    (void)keep;
    return 0;
}
#endif
