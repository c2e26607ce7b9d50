// Opens a fuzzed archive container (any of the four signatures) from a file
// below "mem:/", delivers a legacy stream's directory by reading from the
// start, lists the nodes, mounts the reader in an archive file system and
// reads every node through it in pieces, seeking back and forth. Aborts on a
// result code outside 0, 1 and -1. Built with VELKA_ARCHIVE_SEEDS it is
// instead the seed writer:  VelkaArchiveSeeds <dir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "Runtime/Files/MemoryFileSystem.h"

#ifdef VELKA_ARCHIVE_SEEDS
namespace
{
using namespace archivefixtures;

// Two entries share the folder "a/", which the fuzz run later lists by that prefix; the third sits
// at the top and holds four bytes.
std::vector<std::pair<std::string, std::string>> SeedFiles()
{
    return {{"a/one", MakeCompressibleBytes(300, 1)}, {"a/two", MakeCompressibleBytes(700, 2)}, {"b", "tiny"}};
}

// Gives 25 containers: 16 from the flag grid, one with other block settings, two in the archive
// format and six legacy ones.
std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    Stream stream = MakeStream(SeedFiles());
    // The placement uses high bits and the info type low ones, so OR combines them without
    // overlap: 0x40 and 2 give 0x42.
    for (uint32_t placement : {0x00u, 0x40u, 0x80u, 0xC0u})
        for (uint32_t infoType : {0u, 1u, 2u, 3u})
        {
            FSOptions options;
            options.flags = placement | infoType;
            options.blocks = {{200, 0}, {300, 1}, {200, 2}, {200, 3}, {0, 1, true}};
            seeds.push_back(WriteVelkaFS(stream, options));
        }
    FSOptions odd;
    odd.blocks = {{250, 4}, {250, 1, false, true}, {0, 2}};
    seeds.push_back(WriteVelkaFS(stream, odd));
    ArchiveOptions archive;
    seeds.push_back(WriteVelkaArchive(stream, archive));
    archive.blocks = {{400, 1}, {300, 2, false}, {0, 0}};
    seeds.push_back(WriteVelkaArchive(stream, archive));
    for (bool compressed : {true, false})
        for (uint32_t version : {1u, 3u, 4u})
        {
            LegacyOptions legacy;
            legacy.compressed = compressed;
            legacy.version = version;
            seeds.push_back(WriteLegacy(SeedFiles(), legacy));
        }
    return seeds;
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    bool ok = true;
    int n = 0;
    // Seeds are named by position, archive-0 to archive-24, so inserting one in the middle renames
    // those after it.
    for (const std::string& seed : Seeds())
    {
        ok &= WriteSeedFile(argv[1], "archive-" + std::to_string(n++), seed);
    }
    return ok ? 0 : 1;
}
#else
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
bool Quiet(LogType, const char*, va_list) { return true; }

// Work per input stays bounded whatever sizes the input claims.
constexpr uint64_t kMaxBytesPerNode = 1 << 20;
// Together with the limit per node this bounds the sequential reading at 512 * 1 MiB for one
// input.
constexpr size_t kMaxNodes = 512;

// Drives one node through the file system, which acts as both handlers of the entry. A failed open
// returns early, with nothing to close.
void ReadNode(ArchiveFileSystem& archives, const char* path)
{
    FileEntryData entry;
    entry.StorePath(path);
    entry.SetHandlers(&archives, &archives);
    archives.Exists(entry);
    archives.IsDirectory(entry);
    if (!archives.Open(entry, kFileOpenRead, 0))
        return;
    static char buffer[65536];
    uint64_t size = archives.Size(entry);
    uint64_t done = 0, count = 0;
    // The size is the container's claim, so the loop also ends at the cap, on a failed read, or on
    // one that succeeds with no bytes and would otherwise repeat for ever.
    while (done < size && done < kMaxBytesPerNode && archives.Read(entry, sizeof(buffer), buffer, &count) && count > 0)
        done += count;
    if (size > 0)
    {
        archives.Seek(entry, 1, kFileSeekEnd);
        archives.Read(entry, 100, buffer, &count);
        archives.Seek(entry, 0, kFileSeekBegin);
        // Starts in the middle and may ask for more than is left: in a node of 300 bytes it starts
        // at 150 and requests 5000.
        archives.ReadAt(entry, size / 2, 5000, buffer, &count);
    }
    archives.Close(entry);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The initialiser of a static runs once, so the file system is created and mounted for the
    // first input alone.
    static bool started = [] {
        AddLogCallback(Quiet);
        CreateFileSystem();
        GetFileSystem()->MountMemoryFileSystem();
        return true;
    }();
    (void)started;
    MemoryFileSystem* memory = GetFileSystem()->GetMemoryFileSystem();
    // The reader never writes: the input is only pointed at.
    if (!memory->SetFileData("mem:/fuzz", const_cast<uint8_t*>(data), size, false))
        return 0;

    ArchiveStorageReader reader;
    int result = reader.Open("mem:/fuzz");
    if (result != 0 && result != 1 && result != -1)
        abort();
    if (result != 0)
        return 0;
    static char buffer[4096];
    uint64_t count = 0;
    // Moves on by what was actually read. The break on an empty read is needed because the
    // position would no longer advance.
    for (uint64_t at = 0; !reader.IsDirectoryComplete() && at < kMaxBytesPerNode; at += count)
        if (!reader.Read(at, sizeof(buffer), buffer, &count) || count == 0)
            break;

    FileEntryInfoArray listed;
    reader.FindFiles("", &listed, 0);
    reader.FindFiles("a/", &listed, kEnumerateSkipDotNames);
    reader.SetName("fuzz/");
    ArchiveFileSystem archives("archive:");
    // The file system is given the address of the local reader, hence the RemoveArchive call
    // before both go out of scope.
    archives.AddArchive(&reader);
    FileEntryData root;
    root.StorePath("archive:/fuzz");
    FileEntryInfoArray enumerated;
    archives.Enumerate(root, enumerated, true, nullptr, 0);
    size_t nodes = std::min(reader.GetNodes().size(), kMaxNodes);
    for (size_t i = 0; i < nodes; ++i)
    {
        // The path is built from the name stored in the container, so odd names reach the lookup
        // as well.
        std::string path = "archive:/fuzz/" + std::string(reader.GetNodes()[i].path.c_str());
        ReadNode(archives, path.c_str());
    }
    archives.RemoveArchive(&reader);
    return 0;
}
#endif
