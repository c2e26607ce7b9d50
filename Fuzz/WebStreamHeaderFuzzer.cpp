// Parses a fuzzed legacy stream header from memory. Aborts on a result
// other than 0, 1 and 2, and on a parsed header whose payload would start
// past the bytes given or whose levels required exceed its levels. Built
// with VELKA_WEB_STREAM_HEADER_SEEDS it is instead the seed writer:
// VelkaWebStreamHeaderSeeds <dir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"

#ifdef VELKA_WEB_STREAM_HEADER_SEEDS
#include "Runtime/Files/Fixtures/ArchiveWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<std::string, std::string>> files = {{"CAB-a", "abc"}, {"CAB-a.resS", "defg"}};
    bool ok = true;
    int n = 0;
    for (bool compressed : {true, false})
        for (uint32_t version : {1u, 2u, 3u, 4u})
        {
            archivefixtures::LegacyOptions options;
            options.compressed = compressed;
            options.version = version;
            options.levelEnds = {8};
            options.levelsRequired = version % 3;
            const std::string stream = archivefixtures::WriteLegacy(files, options);
            ok &= WriteSeedFile(argv[1], "header-" + std::to_string(n++), stream);
        }
    return ok ? 0 : 1;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WebStreamHeader header;
    const int result = LegacyWebStream::ParseHeader(header, data, size);
    if (result != 0 && result != 1 && result != 2)
        abort();
    if (result == 0 && (header.fields.headerSize > size || header.fields.levelsRequired > header.fields.levelEnds.size() / 2))
        abort();
    return 0;
}
#endif
