// Writes the seed corpus of the fuzz targets with the fixture writer:
//   VelkaFuzzSeeds <seed-root>
#include <cstdio>
#include <string>

#include <cerrno>
#include <sys/stat.h>

#include "Fuzz/FuzzClasses.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/Fixtures/CorvexFixtures.h"

namespace
{
FuzzTarget MakeTarget()
{
    FuzzTarget t;
    t.m_Name = "seed";
    t.m_Count = 3;
    t.m_Scale = 1.25;
    t.m_Enabled = true;
    t.m_Items = {{1, "one", {0.5f, 1.5f}}, {2, "two", {}}};
    t.m_Shorts = {1, 2, 3};
    t.m_Table = {{1, "a"}, {2, "bb"}};
    t.m_Pair = {7, -9};
    t.m_Image = {1, 2, 3, 4, 5};
    return t;
}

// Fills a different set of members from MakeTarget: m_IsEnabled where that one fills m_Enabled,
// m_Removed besides, and no shorts, table, pair or image. Main turns both objects into tree seeds
// and object seeds, so the corpus holds two layouts.
FuzzTargetOld MakeOld()
{
    FuzzTargetOld t;
    t.m_Name = "old";
    t.m_Count = -4;
    t.m_Scale = 0.5f;
    t.m_IsEnabled = 1;
    t.m_Removed = 11;
    t.m_Items = {{5, "five", {2.0f}}};
    return t;
}

// Lays a seed out as a four-byte tree size, the type tree, then the object bytes. The swap flag
// reaches only the object bytes; the tree itself is written unswapped.
template<class T>
SerializeByteArray SafeSeed(T value, bool swap)
{
    SerializedFixture fixture;
    MakeFixture(value, fixture, swap);
    SerializeByteArray tree;
    WriteTypeTree(fixture.tree, tree, kFuzzTreeVersion, false);
    // An odd tree size tells the fuzzer the object bytes are swapped.
    if ((tree.size() & 1) != static_cast<size_t>(swap))
        tree.push_back(0);
    // Taken after the padding, so the stored size counts the extra byte and keeps its parity: a
    // 200-byte tree for swapped data is recorded as 201.
    UInt32 treeSize = static_cast<UInt32>(tree.size());
    SerializeByteArray out(4);
    memcpy(out.data(), &treeSize, 4);
    out.insert(out.end(), tree.begin(), tree.end());
    out.insert(out.end(), fixture.data.begin(), fixture.data.end());
    return out;
}
// An existing path counts as success, so the writer can run again over an old corpus. mkdir
// creates one level only, so the parent must already be there.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }
} // namespace

int main(int argc, char** argv)
{
    // One folder per fuzz target below <root>, named as the target.
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <seed-root>\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    std::string treeDir = root + "/VelkaTypeTreeFuzzer", safeDir = root + "/VelkaSafeBinaryReadFuzzer";
    // The root comes first because the other two lie inside it.
    bool ok = MakeFolder(root) && MakeFolder(treeDir) && MakeFolder(safeDir);

    FuzzTarget target = MakeTarget();
    FuzzTargetOld old = MakeOld();
    TypeTree trees[2];
    GenerateTypeTree(target, trees[0]);
    GenerateTypeTree(old, trees[1]);
    // The type-tree fuzzer's first byte: version index (low 7 bits), swap (bit 7).
    const int versions[] = {2, 3, 5, 9, 10, 11, 12, 15, 17, 22};
    int n = 0;
    // Two trees, ten versions and two byte orders give 40 files; tree-27 is the old layout,
    // version index 3, swapped. The loop bound of ten must follow the length of the versions
    // array.
    for (const TypeTree& tree : trees)
        for (int vi = 0; vi < 10; ++vi)
            for (int swap = 0; swap < 2; ++swap)
            {
                // Holds the index, not the version: index 3 swapped gives 0x83, and the tree is
                // then written as version 9.
                SerializeByteArray bytes(1, static_cast<UInt8>(vi | (swap ? 0x80 : 0)));
                WriteTypeTree(tree, bytes, versions[vi], swap != 0);
                // A failed write clears ok but the remaining seeds are still tried; the failure
                // shows in the exit code.
                ok &= WriteSeedFile(treeDir, "tree-" + std::to_string(n++), bytes);
            }

    ok &= WriteSeedFile(safeDir, "current", SafeSeed(target, false));
    ok &= WriteSeedFile(safeDir, "current-swapped", SafeSeed(target, true));
    ok &= WriteSeedFile(safeDir, "old", SafeSeed(old, false));
    ok &= WriteSeedFile(safeDir, "old-swapped", SafeSeed(old, true));

    std::string shaderDir = root + "/VelkaShaderTextFuzzer";
    ok &= MakeFolder(shaderDir);
    for (const CorvexFixture& f : GetCorvexFixtures())
        ok &= WriteSeedFile(shaderDir, f.name, f.text);
    ok &= WriteSeedFile(shaderDir, "Generated", MakeLargeCorvexText(16 * 1024, 1));
    return ok ? 0 : 1;
}
