// Runs the version-resource reader over a fuzzed PE image: the headers, the
// section table, the resource tree and the version block are all outside
// data. Bad offsets, sizes and links must give "no version resource"; a block
// that is read must answer its queries with pointers and lengths inside it.
// Built with VELKA_FILE_VERSION_SEEDS it is instead the seed writer, which
// writes images with the fixture writer:  VelkaFileVersionSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "External/Win32/Version.h"
#include "Fuzz/SeedFiles.h"

#ifdef VELKA_FILE_VERSION_SEEDS
#include "Runtime/Serialize/Fixtures/PEImageWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    std::vector<PEVersionFixture> fixtures;
    PEVersionFixture full;
    full.fileVersion[0] = 6;
    full.fileVersion[1] = 1;
    full.fileVersion[2] = 7601;
    full.fileVersion[3] = 17514;
    full.strings = {{u"CompanyName", u"Example"}, {u"FileDescription", u"Driver \u00e9"}, {u"ProductName", u"Product \U0001F600"}};
    fixtures.push_back(full);
    PEVersionFixture narrow = full;
    narrow.pe32Plus = false;
    fixtures.push_back(narrow);
    PEVersionFixture noStrings = full;
    noStrings.withStrings = false;
    fixtures.push_back(noStrings);
    PEVersionFixture noTranslation = full;
    noTranslation.withTranslation = false;
    fixtures.push_back(noTranslation);
    for (PEImageDamage damage : {PEImageDamage::kLanguageLinksToName, PEImageDamage::kDataPastSection,
                                 PEImageDamage::kBlockLongerThanResource, PEImageDamage::kTruncated})
    {
        PEVersionFixture damaged = full;
        damaged.damage = damage;
        fixtures.push_back(damaged);
    }
    bool ok = true;
    int n = 0;
    for (const PEVersionFixture& fixture : fixtures)
    {
        std::vector<uint8_t> image = WritePEImage(fixture);
        ok &= WriteSeedFile(argv[1], "image" + std::to_string(n++) + ".dll", image);
    }
    return ok ? 0 : 1;
}
#else
namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

// A query's answer lies inside the block.
void Query(std::vector<unsigned char>& block, const char* path)
{
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), path, &value, &length))
        return;
    const unsigned char* p = static_cast<const unsigned char*>(value);
    Check(p >= block.data() && p + length <= block.data() + block.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> block;
    if (Win32VersionInfoFromImage(data, size, block) != ERROR_SUCCESS)
        return 0;
    Check(block.size() >= 6);
    Query(block, "\\");
    Query(block, "\\VarFileInfo\\Translation");
    void* translation = nullptr;
    UINT length = 0;
    char path[96] = "\\StringFileInfo\\040904b0\\";
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) && length >= 4)
    {
        uint16_t pair[2];
        memcpy(pair, translation, sizeof(pair));
        snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\", pair[0], pair[1]);
    }
    for (const char* name : {"CompanyName", "FileDescription", "ProductName", ""})
        Query(block, (std::string(path) + name).c_str());
    return 0;
}
#endif
