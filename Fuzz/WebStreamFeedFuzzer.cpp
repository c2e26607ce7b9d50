// Feeds a fuzzed legacy stream into a memory stream in pieces chosen by the
// input's first byte, waits for its thread and checks what was written:
// only below the stream's "mem:/" folder, and nothing left once the stream
// is released. Built with VELKA_WEB_STREAM_FEED_SEEDS it is instead the
// seed writer:  VelkaWebStreamFeedSeeds <dir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"

#ifdef VELKA_WEB_STREAM_FEED_SEEDS
#include "Runtime/Files/Fixtures/ArchiveWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    using Files = std::vector<std::pair<std::string, std::string>>;
    const std::vector<Files> contents = {
        {{"CAB-a", archivefixtures::MakeCompressibleBytes(3000, 1)}, {"sub/CAB-a.resS", "defg"}, {"empty", ""}},
        {{"level0", "x"}},
        {{"../x", "bad"}},
        // Dots inside one name are no parent step: "mem:/CAB-.." stays a folder of its own.
        {{"CAB-..", "dots"}, {"CAB-../a..b", "more"}},
    };
    bool ok = true;
    int n = 0;
    for (const Files& files : contents)
        for (bool compressed : {true, false})
            for (uint32_t version : {1u, 3u, 4u})
            {
                archivefixtures::LegacyOptions options;
                options.compressed = compressed;
                options.version = version;
                // The first byte picks the piece size.
                const std::string stream = std::string(1, char(n * 37)) + archivefixtures::WriteLegacy(files, options);
                ok &= WriteSeedFile(argv[1], "feed-" + std::to_string(n++), stream);
            }
    return ok ? 0 : 1;
}
#else
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/WebStreams/WebStreamHandlers.h"

namespace
{
bool Quiet(LogType, const char*, va_list) { return true; }

// True when one of the path's '/'-separated names is "..": a step out of the
// folder. Dots inside a longer name ("CAB-..") stay inside.
bool HasParentStep(const VelkaStr& path)
{
    size_t begin = 0;
    while (begin <= path.size())
    {
        size_t end = path.find('/', begin);
        if (end == VelkaStr::npos)
            end = path.size();
        if (end - begin == 2 && path.compare(begin, 2, "..") == 0)
            return true;
        begin = end + 1;
    }
    return false;
}

// Decoded sizes the input may claim; larger claims are skipped so a run
// stays small (the stream itself would decode them).
constexpr uint64_t kMaxDecoded = 8u << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        AddLogCallback(Quiet);
        CreateFileSystem();
        GetFileSystem()->MountMemoryFileSystem();
        return true;
    }();
    (void)started;
    if (size < 1)
        return 0;
    const size_t piece = 1 + size_t(data[0]) * 97;
    ++data;
    --size;
    WebStreamHeader header;
    if (LegacyWebStream::ParseHeader(header, data, size) == 0)
    {
        if (header.fields.GetUncompressedEnd() > kMaxDecoded || header.fields.fileSize > kMaxDecoded)
            return 0;
        const size_t at = header.fields.headerSize;
        if (header.compressed && size >= at + 13)
        {
            uint64_t claimed = 0;
            for (int i = 0; i < 8; ++i)
                claimed |= uint64_t(data[at + 5 + i]) << (8 * i);
            if (uint32_t(claimed) > kMaxDecoded)
                return 0;
        }
    }
    WebStreamCreateInfo info;
    LegacyWebStream* stream = new LegacyWebStream(info);
    for (size_t at = 0; at < size; at += piece)
    {
        const size_t count = std::min(piece, size - at);
        stream->Feed(data + at, count, at + count == size);
    }
    if (size == 0)
        stream->Feed(nullptr, 0, true);
    stream->WaitAndUpdate();
    const VelkaStr folder = stream->GetOutputHandler() != nullptr ? stream->GetOutputHandler()->GetOutputFolder() : VelkaStr();
    if (!folder.empty() && (folder.compare(0, 5, "mem:/") != 0 || HasParentStep(folder)))
        abort();
    if (stream->GetOutputHandler() != nullptr)
        for (const WebStreamFileEntry& entry : stream->GetOutputHandler()->GetFileTable())
            if (!entry.writtenPath.empty() &&
                (entry.writtenPath.compare(0, folder.size() + 1, folder + "/") != 0 || HasParentStep(entry.writtenPath)))
                abort();
    stream->Release();
    if (!folder.empty() && IsFileOrDirectoryCreated(folder.c_str()))
        abort();
    // Nothing else appeared below "mem:/".
    FilePathSet left;
    GetFolderContentsAtPath("mem:/", left);
    if (!left.empty())
        abort();
    return 0;
}
#endif
