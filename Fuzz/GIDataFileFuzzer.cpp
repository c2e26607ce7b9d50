// Runs fuzzed bytes as a realtime GI data file through the readers of the
// seven file kinds and through the page-cached GI file stream. The first
// byte picks the target: 0-6 one reader (input workspace, visibility, albedo
// workspace, system core, normal texture, chart map, probe-set core), 7 the
// stream. For a reader the rest is the file; it must be rejected or read
// whole, and a read block must stay within what the file holds. For the
// stream the next 32 bytes are eight reads (position and size, 16 bits each,
// little endian) over the rest as the file: a read that reports every
// element must give the file's bytes, and none may report more. Built with
// VELKA_GI_DATA_FILE_SEEDS it is instead the seed writer:
//   VelkaGIDataFileSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Fuzz/SeedFiles.h"

#ifdef VELKA_GI_DATA_FILE_SEEDS
#include "Runtime/GI/Enlighten/Fixtures/GIDataFixtures.h"

namespace
{
int SelectorOf(const std::string& name)
{
    const char* kinds[] = {".iws.sse", ".vis", ".taw", ".rsc.sse", ".rnt", ".ecm", ".rpc.sse"};
    for (int i = 0; i < 7; ++i)
        if (name.size() >= std::strlen(kinds[i]) && name.compare(name.size() - std::strlen(kinds[i]), std::string::npos, kinds[i]) == 0)
            return i;
    return 7;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    bool ok = true;
    int index = 0;
    for (bool shortNormals : {false, true})
        for (const auto& [name, bytes] : gifixtures::SceneFiles(shortNormals))
        {
            const int selector = SelectorOf(name);
            if (shortNormals && selector != 4)
                continue;
            ok &= WriteSeedFile(argv[1], "file-" + std::to_string(index++), std::string(1, char(selector)) + bytes);
        }
    // Stream reads: inside a page, across two pages, larger than a page, past the end.
    std::string reads(1, char(7));
    const uint16_t ops[16] = {0, 8, 4000, 200, 5000, 4, 100, 5000, 9990, 16, 20000, 4, 4090, 6, 8190, 4};
    for (uint16_t v : ops)
    {
        reads += char(v & 0xff);
        reads += char(v >> 8);
    }
    std::string file(10000, '\0');
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = char(i * 7);
    ok &= WriteSeedFile(argv[1], "stream", reads + file);
    return ok ? 0 : 1;
}
#else
#include <cstdlib>
#include <unistd.h>

#include "External/Enlighten/PrecomputedBlocks.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

namespace
{
const std::string& FilePath()
{
    static const std::string path = [] {
        const char* base = getenv("TMPDIR");
        return std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/velka-gi-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

bool PutFile(const uint8_t* data, size_t size)
{
    FILE* file = fopen(FilePath().c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckBlock(const Enlighten::RuntimeBlock* block, size_t fileSize)
{
    if (block != nullptr)
        Check(block->dataSize <= fileSize);
    Enlighten::ReleaseBlock(const_cast<Enlighten::RuntimeBlock*>(block));
}

void RunReader(int selector, GIFileStream& stream, size_t fileSize)
{
    switch (selector)
    {
    case 0: CheckBlock(Enlighten::ReadInputWorkspaceFromStream(stream, 4), fileSize); break;
    case 1: CheckBlock(Enlighten::ReadPrecomputedVisibilityFromStream(stream), fileSize); break;
    case 2: CheckBlock(Enlighten::ReadTextureAlbedoWorkspaceFromStream(stream, 1), fileSize); break;
    case 3: CheckBlock(Enlighten::ReadRadSystemCoreFromStream(stream, 0), fileSize); break;
    case 4:
        if (RadiosityNormalTexture* texture = ReadRadiosityNormalTexture(stream))
        {
            Check(uint64_t(texture->width) * uint64_t(texture->height) * 4 + 8 <= fileSize);
            ReleaseRadiosityNormalTexture(texture);
        }
        break;
    case 5:
        if (ChartMap* chartMap = ReadChartMap(stream))
        {
            Check(uint64_t(chartMap->width) * uint64_t(chartMap->height) * 4 + 8 <= fileSize);
            ReleaseChartMap(chartMap);
        }
        break;
    default: CheckBlock(Enlighten::ReadRadProbeSetCoreFromStream(stream, 255), fileSize); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    if (size < 1)
        return 0;
    const int selector = data[0] % 8;
    const uint8_t* ops = data + 1;
    const size_t opBytes = selector == 7 ? 32 : 0;
    if (size < 1 + opBytes)
        return 0;
    const uint8_t* file = data + 1 + opBytes;
    const size_t fileSize = size - 1 - opBytes;
    if (!PutFile(file, fileSize))
        return 0;
    FileAccessor accessor;
    FileEntryData entry(FilePath().c_str());
    if (!accessor.Open(entry, kFileOpenRead, 3))
        return 0;
    {
        GIFileStream stream(accessor);
        if (selector < 7)
            RunReader(selector, stream, fileSize);
        else
        {
            uint8_t buffer[65536];
            for (int i = 0; i < 8; ++i)
            {
                const uint16_t position = uint16_t(ops[i * 4] | ops[i * 4 + 1] << 8);
                const uint16_t length = uint16_t(ops[i * 4 + 2] | ops[i * 4 + 3] << 8);
                stream.SetPosition(position);
                const size_t got = stream.Read(buffer, 1, length);
                Check(got <= length);
                if (length != 0 && got == length)
                    Check(size_t(position) + length <= fileSize && std::memcmp(buffer, file + position, length) == 0);
            }
        }
    }
    accessor.Close();
    return 0;
}
#endif
