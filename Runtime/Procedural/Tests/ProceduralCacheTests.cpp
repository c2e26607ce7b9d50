// The output cache of procedural materials: folder names from the hash,
// cache files checked against their length and the output's format, bad
// files deleted and dropped from the folder's index, generated outputs
// written once per state, a full cache leaving outputs unwritten, and whole
// generations through the worker that write the cache and, in a fresh
// system, are served from it without starting the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/CacheInfo.h"
#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralGeneration.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"

namespace
{
// The bundle cache keeps times of use as 32-bit seconds.
int64_t FixedClock() { return 1798761600; }

// Yields an empty vector when the file can't be opened, so a check that indexes the result, such
// as byte 12 below, needs the file to be there.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the names in the folder's index, in the order stored. They come from the index and not
// from a directory scan, so a name whose file is gone is still listed, and an unreadable index
// gives the same empty list as an index without names.
std::vector<std::string> Listed(const VelkaStr& folder)
{
    std::vector<VelkaStr> names;
    std::vector<std::string> out;
    if (ReadEntryInfo(folder, nullptr, &names))
        for (const VelkaStr& name : names)
            out.emplace_back(name.c_str());
    return out;
}

// Each test runs against a cache below its own temporary folder, with a fixed clock and a running
// SubstanceSystem that uses the real job steps. Materials are built in memory by MakeMaterial
// instead of being loaded from a file, and m_Objects records what must be destroyed.
class ProceduralCacheTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        ProceduralTest::SetUp();
        // The root and the clock are replaced before the current cache is asked for, so the tests
        // work below the temporary folder and can compare times of use exactly.
        SetCacheRootOverride(m_Folder.PathOf("cache").c_str());
        SetCacheClockForTests(&FixedClock);
        ASSERT_NE(GetCachingManager().GetCurrentCache(), nullptr);
        // The tests read and write the folder straight away, so setup ends only when the cache
        // reports that it is ready.
        GetCachingManager().GetCurrentCache()->WaitUntilReady();
        CreateSubstanceSystem(ProceduralJobSteps());
        const std::vector<uint8_t> bytes = WriteSubstancePackage(SampleSubstancePackage());
        m_Package = CountedRef<SubstancePackageData>::Adopt(SubstancePackageData::Create());
        m_Package->m_PackageData.assign(bytes.begin(), bytes.end());
    }
    // The objects go first, while the system they may have queued work on still exists. The system
    // goes before the package reference and the caching manager that its jobs use, and the clock
    // and root are put back last.
    void TearDown() override
    {
        DestroyObjects();
        DestroySubstanceSystem();
        SetScriptedSubstanceEngine(nullptr);
        m_Package.Reset(nullptr);
        DestroyCachingManager();
        SetCacheClockForTests(nullptr);
        SetCacheRootOverride(VelkaStr());
        ProceduralTest::TearDown();
    }
    // Clearing the list makes a second call do nothing. The fresh-system test depends on that: it
    // destroys its objects halfway through, and TearDown calls this again.
    void DestroyObjects()
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        m_Objects.clear();
    }
    // A readable "Bricks" material with outputs 0x201 (gradient) and 0x202
    // (solid), both RAW RGBA32 8 x 8, and the "Tint" input altering both.
    ProceduralMaterial* MakeMaterial(int behavior)
    {
        auto* material =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        material->SetName("Bricks");
        SubstanceInput tint;
        tint.name = "Tint";
        tint.type = 6;
        tint.internalType = kSubstanceInputFloat4;
        tint.internalIdentifier = 0x103;
        tint.alteredTexturesUID = {0x201, 0x202};
        // The hash is the same for each material made here, and the cache folder is named from it.
        // A second material therefore finds the files that the first one wrote, which the
        // fresh-system test needs.
        material->SetStoredData("Bricks", kProceduralReadable, behavior, {tint}, Hash128(7, 8, 9, 10));
        ProceduralMaterialData& data = material->GetData();
        // No file is read, so the instance ID and the package reference that loading would set are
        // filled in by hand.
        data.materialID = material->GetInstanceID();
        data.packageData = m_Package;
        for (uint32_t uid : {0x201u, 0x202u})
        {
            auto* texture =
                static_cast<ProceduralTexture*>(Object::Produce(CLASS_ID(ProceduralTexture), 0, kMemBaseObject, kObjectCreationLocked));
            ProceduralOutput output;
            output.format = 1;
            // The UID goes into the high 32 bits, and cache files are named from that half in
            // decimal: 0x201 gives "513.cache" and 0x202 gives "514.cache". The low half stays 0.
            output.substanceTextureUID = uint64_t(uid) << 32;
            texture->SetStoredOutput(output);
            texture->SetSubstanceMaterial(material);
            // ComputeFormat derives the texture format from format 1, so the description is read
            // back afterwards. Pushing the local output unchanged would leave the material's copy
            // without that format.
            texture->ComputeFormat();
            output = texture->GetOutput();
            // The instance ID is the key under which job outputs and cached pixels are stored, so
            // it has to be set before the description is added to the material.
            output.texture = texture->GetInstanceID();
            data.outputs.push_back(output);
            m_Objects.push_back(texture);
        }
        // Put in front of its textures, so DestroyObjects destroys the material before them.
        m_Objects.insert(m_Objects.begin(), material);
        return material;
    }
    // The index follows MakeMaterial's order: 0 is output 0x201 and 1 is output 0x202.
    ProceduralTexture* TextureOf(ProceduralMaterial* material, size_t i)
    {
        return PPtr<ProceduralTexture>(material->GetData().outputs[i].texture);
    }
    // Generated pixels as the engine hands them over, owned by the map.
    static SubstanceTexture Generated(uint16_t size, uint8_t fill)
    {
        SubstanceTexture data;
        data.level0Width = data.level0Height = size;
        data.mipmapCount = 1;
        data.pixelFormat = kSubstancePixelRGBA8;
        data.channelsOrder = 0x1B;
        // Allocated with the engine's allocation callback because the buffer is later released
        // with OnFree; memory from another allocator must not end up in this map. A size of 8
        // takes 8 * 8 * 4 = 256 bytes.
        data.buffer = SubstanceSystem::OnMalloc(size_t(size) * size * 4, 16);
        std::memset(data.buffer, fill, size_t(size) * size * 4);
        return data;
    }
    // For outputs that a test keeps itself instead of passing them to the system. The map is
    // cleared too, so it holds no freed pointers and can be filled again.
    static void Free(SubstanceJobOutputs& outputs)
    {
        for (auto& [texture, data] : outputs)
            SubstanceSystem::OnFree(data.buffer);
        outputs.clear();
    }

    // The fixture's own reference. Each material takes another, so the package outlives the
    // materials until TearDown resets this one.
    CountedRef<SubstancePackageData> m_Package;
    std::vector<Object*> m_Objects;
};

// The bytes are written one after another without padding or separator: 1, 23, 0, 255 give
// "1230255", and the twelve remaining zero bytes add one "0" each. Padding the numbers would
// change the folder names and lose existing caches.
TEST_F(ProceduralCacheTest, FoldersAreNamedByTheHashBytesInDecimal)
{
    Hash128 hash;
    hash.hashData.bytes[0] = 1;
    hash.hashData.bytes[1] = 23;
    hash.hashData.bytes[2] = 0;
    hash.hashData.bytes[3] = 255;
    EXPECT_EQ(std::string(ProceduralCacheFolderName(hash).c_str()), "1230255000000000000");
    // The longest possible name: sixteen bytes of three digits, 48 characters.
    std::string all255;
    for (int i = 0; i < 16; ++i)
        all255 += "255";
    EXPECT_EQ(std::string(ProceduralCacheFolderName(Hash128(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu)).c_str()), all255);
    ProceduralMaterialData data;
    data.m_Hash = hash;
    EXPECT_EQ(GetProceduralCacheFolder(data), GetCachingManager().GetCurrentCache()->GetFolder() + "/1230255000000000000");
    // Without a caching manager there is no folder, and the empty path is how the caller learns
    // it.
    DestroyCachingManager();
    EXPECT_TRUE(GetProceduralCacheFolder(data).empty());
}

// A file is accepted only if its length matches its header and its data size is what the output's
// format needs for that width, height and mip count. Each case changes one thing in a valid 4 x 4
// RGBA32 file.
TEST_F(ProceduralCacheTest, CacheFilesMustFitTheirLengthAndTheOutputsFormat)
{
    ProceduralOutput output;
    // Only the map key matters here, so 42 needs no texture object behind it. The UID's high half,
    // 77, gives the file name "77.cache".
    output.texture = 42;
    output.textureFormat = kTexFormatRGBA32;
    output.substanceTextureUID = uint64_t(77) << 32;
    struct Case
    {
        const char* what;
        ProceduralCacheFileFixture file;
        bool valid;
    };
    ProceduralCacheFileFixture base;
    base.pixelFormat = 0x00;
    base.channelsOrder = 0x1B;
    auto with = [&](auto change) {
        ProceduralCacheFileFixture f = base;
        change(f);
        return f;
    };
    // The valid file has 12 header bytes and 4 * 4 * 4 = 64 pixel bytes, 76 in all. Removing 68
    // leaves 8, less than a header. A mip count of 0 means the full chain, 64 + 16 + 4 = 84 bytes,
    // while 4 is refused because a 4 x 4 image has only three levels.
    const Case cases[] = {
        {"valid", base, true},
        {"full chain", with([](auto& f) { f.mipmapCount = 0; }), true},
        {"one byte too long", with([](auto& f) { f.extraBytes = 1; }), false},
        {"one byte short", with([](auto& f) { f.extraBytes = -1; }), false},
        {"header cut", with([](auto& f) { f.extraBytes = -64 - 4; }), false},
        // The length fits, but the upload would read 64 bytes.
        {"data size the format does not need", with([](auto& f) { f.dataSize = 60; }), false},
        {"data size of another format", with([](auto& f) { f.textureFormat = kTexFormatRGB24; }), false},
        {"no pixels", with([](auto& f) { f.width = 0; }), false},
        {"more mips than the chain", with([](auto& f) { f.mipmapCount = 4; }), false},
    };
    const VelkaStr folder = m_Folder.PathOf("files").c_str();
    for (const Case& c : cases)
    {
        // Written anew for each case, so no case can pass on the file left by the one before.
        ASSERT_TRUE(WriteProceduralCacheFolder(folder.c_str(), {{"77.cache", ProceduralCacheFileBytes(c.file)}}, {"77.cache"}, 1));
        VelkaStr path;
        SubstanceJobOutputs outputs;
        // With true as the last argument the file is only checked: the answer is the same as for a
        // load, but no pixels are put into the map.
        EXPECT_EQ(ReadProceduralCacheFile(path, outputs, folder, output, true), c.valid) << c.what;
        // The path is filled in for refused files as well, so a caller can tell which file was
        // bad.
        EXPECT_EQ(path, folder + "/77.cache") << c.what;
        EXPECT_TRUE(outputs.empty()) << c.what;
        EXPECT_EQ(ReadProceduralCacheFile(path, outputs, folder, output, false), c.valid) << c.what;
        // A refused file leaves no entry at all, not one with an empty buffer.
        ASSERT_EQ(outputs.count(42), c.valid ? 1u : 0u) << c.what;
        if (c.valid)
        {
            const SubstanceTexture& loaded = outputs[42];
            EXPECT_EQ(loaded.level0Width, 4);
            EXPECT_EQ(loaded.level0Height, 4);
            EXPECT_EQ(loaded.pixelFormat, 0x00);
            EXPECT_EQ(loaded.channelsOrder, 0x1B);
            // The count is kept as stored, so the full-chain case comes back as 0 and is not
            // turned into 3.
            EXPECT_EQ(loaded.mipmapCount, c.file.mipmapCount);
            // The same 16-byte alignment that Generated asks for, so cached and generated buffers
            // can be treated alike.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded.buffer) % 16, 0u);
            const std::vector<uint8_t> bytes = ProceduralCacheFileBytes(c.file);
            // Pixels start right after the 12-byte header and run to the end of the file, mips
            // included.
            EXPECT_EQ(std::memcmp(loaded.buffer, bytes.data() + 12, bytes.size() - 12), 0) << c.what;
        }
        Free(outputs);
    }
    VelkaStr path;
    SubstanceJobOutputs outputs;
    std::filesystem::remove(std::string((folder + "/77.cache").c_str()));
    EXPECT_FALSE(ReadProceduralCacheFile(path, outputs, folder, output, true));
    EXPECT_FALSE(ReadProceduralCacheFile(path, outputs, folder, output, false));
}

// Reading goes output by output: a good file is loaded, a bad one is deleted and its name dropped
// from the index. The result is true only when every output was served, so one bad file makes the
// answer false although the other output is already loaded.
TEST_F(ProceduralCacheTest, ReadingServesValidFilesDeletesBadOnesAndRewritesTheIndex)
{
    ProceduralMaterial* material = MakeMaterial(kProceduralLoadCache);
    ProceduralMaterialData& data = material->GetData();
    const VelkaStr folder = GetProceduralCacheFolder(data);
    ProceduralCacheFileFixture good;
    good.width = good.height = 8;
    ProceduralCacheFileFixture tooLong = good;
    tooLong.extraBytes = 1;
    // Starts from an empty folder with one good file, one that is a byte too long and an index
    // name without a file. The stored time 100 differs from the fixed clock, so a rewritten index
    // can be told from an untouched one.
    auto writeFolder = [&] {
        std::filesystem::remove_all(folder.c_str());
        ASSERT_TRUE(WriteProceduralCacheFolder(
            folder.c_str(), {{"513.cache", ProceduralCacheFileBytes(good)}, {"514.cache", ProceduralCacheFileBytes(tooLong)}},
            {"513.cache", "514.cache", "999.cache"}, 100));
    };

    // Behaviours without the cache, or a stale state, read nothing.
    for (auto [behavior, flags] : {std::pair{1, 0u}, std::pair{2, 0u}, std::pair{4, uint32_t(kProceduralCacheStale)}})
    {
        writeFolder();
        data.m_LoadingBehavior = behavior;
        data.m_Flags = flags;
        SubstanceJobOutputs outputs;
        std::set<uint32_t> cached;
        EXPECT_FALSE(ReadProceduralOutputCache(data, outputs, cached)) << behavior;
        EXPECT_TRUE(outputs.empty());
        // The bad file and the three index names are still there, which shows that the read
        // stopped before it looked at the files.
        EXPECT_TRUE(std::filesystem::exists((folder + "/514.cache").c_str()));
        EXPECT_EQ(Listed(folder).size(), 3u);
    }

    for (int behavior : {kProceduralLoadCache, kProceduralLoadCacheNothing})
    {
        writeFolder();
        data.m_LoadingBehavior = behavior;
        data.m_Flags = 0;
        SubstanceJobOutputs outputs;
        std::set<uint32_t> cached;
        EXPECT_FALSE(ReadProceduralOutputCache(data, outputs, cached)) << behavior;
        // The set holds UIDs (the high half) while the outputs are keyed by texture instance ID.
        // The set is what later tells the writer which outputs it need not store.
        EXPECT_EQ(cached, (std::set<uint32_t>{0x201}));
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs.begin()->first, data.outputs[0].texture);
        // The bad file is gone; the index keeps what is left (a name no
        // output has stays) with the time of this read.
        EXPECT_FALSE(std::filesystem::exists((folder + "/514.cache").c_str()));
        EXPECT_EQ(Listed(folder), (std::vector<std::string>{"513.cache", "999.cache"}));
        int32_t time = 0;
        ASSERT_TRUE(ReadEntryInfo(folder, &time, nullptr));
        EXPECT_EQ(time, int32_t(FixedClock()));
        Free(outputs);
    }

    // Both good: everything is served.
    ASSERT_TRUE(WriteProceduralCacheFolder(folder.c_str(),
                                           {{"513.cache", ProceduralCacheFileBytes(good)}, {"514.cache", ProceduralCacheFileBytes(good)}},
                                           {"513.cache", "514.cache"}, 100));
    SubstanceJobOutputs outputs;
    std::set<uint32_t> cached;
    EXPECT_TRUE(ReadProceduralOutputCache(data, outputs, cached));
    EXPECT_EQ(outputs.size(), 2u);
    // Asks about the same files without loading pixels, so there is nothing more to free
    // afterwards.
    EXPECT_TRUE(IsProceduralCachedDataAvailable(data));
    EXPECT_TRUE(material->IsCachedDataAvailable());
    Free(outputs);

    // Only bad files: the emptied folder goes.
    std::filesystem::remove_all(folder.c_str());
    ASSERT_TRUE(WriteProceduralCacheFolder(folder.c_str(), {{"513.cache", ProceduralCacheFileBytes(tooLong)}}, {"513.cache"}, 100));
    EXPECT_FALSE(material->IsCachedDataAvailable());
    cached.clear();
    // The only listed file is deleted as bad. With no name left the folder itself is removed, so
    // no empty entry stays behind in the cache.
    EXPECT_FALSE(ReadProceduralOutputCache(data, outputs, cached));
    EXPECT_TRUE(outputs.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.c_str()));
    EXPECT_FALSE(material->IsCachedDataAvailable());
}

// The writer skips a stale or already written state and outputs that came from the cache, and sets
// the written bit on success. That bit blocks the next call, so the test clears m_Flags before
// each further write.
TEST_F(ProceduralCacheTest, WritingStoresGeneratedOutputsOncePerState)
{
    ProceduralMaterial* material = MakeMaterial(kProceduralLoadCache);
    ProceduralMaterialData& data = material->GetData();
    const VelkaStr folder = GetProceduralCacheFolder(data);
    SubstanceJobOutputs outputs;
    // Different fill bytes, so the first pixel byte of a cache file shows which output it came
    // from.
    outputs[data.outputs[0].texture] = Generated(8, 0x11);
    outputs[data.outputs[1].texture] = Generated(8, 0x22);

    // Stale or already written states write nothing.
    for (uint32_t flags : {uint32_t(kProceduralCacheStale), uint32_t(kProceduralCacheWritten)})
    {
        data.m_Flags = flags;
        WriteProceduralOutputCache(data, outputs, {});
        EXPECT_FALSE(std::filesystem::exists(folder.c_str())) << flags;
    }
    // With the flags clear, only the loading behaviour can be what prevents the write.
    data.m_Flags = 0;
    data.m_LoadingBehavior = kProceduralLoadGenerate;
    WriteProceduralOutputCache(data, outputs, {});
    EXPECT_FALSE(std::filesystem::exists(folder.c_str()));

    // Outputs served from the cache are not written again.
    data.m_LoadingBehavior = kProceduralLoadCacheNothing;
    WriteProceduralOutputCache(data, outputs, {0x201});
    EXPECT_EQ(data.m_Flags, uint32_t(kProceduralCacheWritten));
    EXPECT_EQ(Listed(folder), (std::vector<std::string>{"514.cache"}));
    const std::vector<uint8_t> file = ReadFile((folder + "/514.cache").c_str());
    ASSERT_EQ(file.size(), 12u + 256u);
    // The header read byte by byte: width 8 and height 8 as little-endian 16-bit values, pixel
    // format 0, channel order 0x1B, mip count 1 at byte 6, and in the last four bytes the data
    // size 0x100 = 256.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 12), (std::vector<uint8_t>{8, 0, 8, 0, 0, 0x1B, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(file[12], 0x22);
    EXPECT_EQ(file.back(), 0x22);
    EXPECT_TRUE(std::filesystem::exists((folder + "/__info").c_str()));
    // Output 0x201 was taken as served but has no file, and the data counts as available only when
    // each output has one.
    EXPECT_FALSE(material->IsCachedDataAvailable());

    // An existing file is kept while its texture shows generated or baked
    // data; otherwise it is written again.
    data.m_Flags = 0;
    data.outputs[1].uploadState = kProceduralUploadGenerated;
    // New pixels in the buffer: if the file were written again its first pixel byte would be 0x33
    // and no longer 0x22.
    std::memset(outputs[data.outputs[1].texture].buffer, 0x33, 256);
    WriteProceduralOutputCache(data, outputs, {});
    EXPECT_EQ(ReadFile((folder + "/514.cache").c_str())[12], 0x22);
    // The index keeps the name it had and appends the new one, hence 514 before 513.
    EXPECT_EQ(Listed(folder), (std::vector<std::string>{"514.cache", "513.cache"}));
    EXPECT_TRUE(material->IsCachedDataAvailable());
    data.m_Flags = 0;
    data.outputs[1].uploadState = kProceduralUploadPlaceholder;
    WriteProceduralOutputCache(data, outputs, {});
    EXPECT_EQ(ReadFile((folder + "/514.cache").c_str())[12], 0x33);

    // A full cache leaves the outputs unwritten: their files and the folder go.
    GetCachingManager().GetCurrentCache()->SetMaximumDiskSpaceAvailable(100);
    data.m_Flags = 0;
    // Neither output may be kept on account of what its texture shows, so both need 12 + 256 = 268
    // bytes again, more than the 100 allowed.
    data.outputs[1].uploadState = kProceduralUploadNone;
    WriteProceduralOutputCache(data, outputs, {});
    // The written bit stays clear after a failed write, so a later generation of this state may
    // try again.
    EXPECT_EQ(data.m_Flags, 0u);
    EXPECT_FALSE(std::filesystem::exists(folder.c_str()));
    // The writer only reads the pixel buffers; they still belong to the test.
    Free(outputs);
}

TEST_F(ProceduralCacheTest, AGenerationWritesTheCacheAndAFreshSystemIsServedWithoutTheEngine)
{
    ScriptedSubstanceEngine first;
    SetScriptedSubstanceEngine(&first);
    ProceduralMaterial* material = MakeMaterial(kProceduralLoadCache);
    material->RebuildTexturesImmediately();
    GetSubstanceSystem()->WaitForAll();
    ASSERT_FALSE(material->IsBroken());
    // (Budget updates start the handle too: generations are counted by the
    // outputs they select and fetch.)
    EXPECT_EQ(first.CallCount(SubstanceCall::GetOutputs), 2);
    // Kept for the comparison with what the second system loads from the cache.
    const std::vector<uint8_t> gradient = TextureOf(material, 0)->GetBakedData();
    ASSERT_EQ(gradient.size(), 8u * 8u * 4u);
    const VelkaStr folder = GetProceduralCacheFolder(material->GetData());
    EXPECT_EQ(Listed(folder).size(), 2u);
    EXPECT_NE(material->GetFlags() & kProceduralCacheWritten, 0u);
    EXPECT_TRUE(material->IsCachedDataAvailable());

    // A new system and material of the same state: every output comes from
    // the cache, the engine never starts and the inputs are clean.
    DestroyObjects();
    // The first system is shut down before its scripted engine is taken away, so its worker is no
    // longer running when the engine changes.
    DestroySubstanceSystem();
    SetScriptedSubstanceEngine(nullptr);
    CreateSubstanceSystem(ProceduralJobSteps());
    ScriptedSubstanceEngine second;
    SetScriptedSubstanceEngine(&second);
    material = MakeMaterial(kProceduralLoadCache);
    material->RebuildTexturesImmediately();
    GetSubstanceSystem()->WaitForAll();
    // Selecting and fetching outputs happen only in a real generation, so zero calls of both show
    // that the cache alone served the job.
    EXPECT_EQ(second.CallCount(SubstanceCall::SelectOutputs), 0);
    EXPECT_EQ(second.CallCount(SubstanceCall::GetOutputs), 0);
    EXPECT_EQ(material->GetPendingCount(), 0);
    EXPECT_TRUE(TextureOf(material, 0)->HasBeenGenerated());
    EXPECT_TRUE(TextureOf(material, 1)->HasBeenGenerated());
    EXPECT_EQ(TextureOf(material, 0)->GetBakedData(), gradient);
    // The dirty bit goes although the engine never received the value: the cached pixels already
    // belong to this input state.
    EXPECT_EQ(material->FindInput("Tint")->flags & kSubstanceInputDirty, 0u);

    // A changed input makes the state stale: the engine runs and the cache
    // is neither read nor written.
    const float tint[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The folder is named from the stored hash, so its files belong to the stored input values.
    // The stale bit keeps pixels of other values from being read from it or written to it.
    material->SetVector("Tint", tint);
    EXPECT_NE(material->GetFlags() & kProceduralCacheStale, 0u);
    // With the folder gone, a write by the next generation would show as a new folder.
    std::filesystem::remove_all(folder.c_str());
    material->RebuildTexturesImmediately();
    GetSubstanceSystem()->WaitForAll();
    // The count was 0 after the cached run, so both fetches belong to this generation, one for
    // each output.
    EXPECT_EQ(second.CallCount(SubstanceCall::GetOutputs), 2);
    EXPECT_FALSE(std::filesystem::exists(folder.c_str()));
}
} // namespace
