// The wind asset's stored form: field offsets and the 1,376-byte total,
// both byte orders, the type tree, the tolerant reader's defaults, the
// round trip of fields nothing reads, and the asset's registration hooks.
#include <cstring>
#include <functional>

#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"
#include "Runtime/Terrain/Wind/Fixtures/WindFixtures.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

namespace
{
// Pins down the stored bytes of the wind parameters by writing a wind whose floats all differ and
// comparing raw offsets, byte orders and type tree nodes with fixed numbers. The first tests need
// only a bare wind and the transfer helpers. The asset tests at the end add a fixture with a live
// manager, because an asset's awake registers its wind there and its destruction takes it out
// again. Existing data depends on these numbers, so a field that is moved, inserted or padded
// fails here first.
float FloatAt(const SerializeByteArray& bytes, size_t offset, bool swapped = false)
{
    // The bytes are copied out rather than read through a float pointer, since the offset need not
    // be aligned for a float. Nothing checks the range: the caller must know that offset + 4 lies
    // within the array.
    unsigned char b[4];
    std::memcpy(b, bytes.data() + offset, 4);
    if (swapped)
    {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
    float f;
    std::memcpy(&f, b, 4);
    return f;
}

// Bit n of the mask turns on switch n. The default 0x0AAAAAAA sets the odd bits 1, 3, ... 27, so
// neighbouring switches always differ and a shift by one byte shows up.
SpeedTreeWind DistinctWind(uint32_t switchMask = 0x0AAAAAAAu)
{
    SpeedTreeWind wind;
    wind.GetParameters() = MakeDistinctWindParameters(switchMask);
    return wind;
}

// Field → offset from the start of m_Wind, as the stored layout fixes them.
struct OffsetRow
{
    const char* name;
    size_t offset;
    // Reads the same field from the parameters in memory, so a row ties a member name to a byte
    // position without repeating the expected value.
    std::function<float(const SpeedTreeWindParameters&)> field;
};
// The sums follow the nesting. Oscillation sample [k][i] lies at 16 + 40k + 4i, so [3][7] is at
// 164. A branch level takes 33 floats or 132 bytes (504 to 636 to 768), a leaf group 56 floats or
// 224 bytes (768 to 992 to 1216). The parameters end at 1332, and the four floats behind them
// bring the switches to 1348.
const OffsetRow kOffsets[] = {
    {"m_fStrengthResponse", 0, [](const auto& p) { return p.m_sParams.m_fStrengthResponse; }},
    {"m_fAnchorDistanceScale", 12, [](const auto& p) { return p.m_sParams.m_fAnchorDistanceScale; }},
    {"Oscillation0_0", 16, [](const auto& p) { return p.m_sParams.m_afOscillation[0][0]; }},
    {"Oscillation3_7", 16 + 40 * 3 + 4 * 7, [](const auto& p) { return p.m_sParams.m_afOscillation[3][7]; }},
    {"Oscillation9_9", 412, [](const auto& p) { return p.m_sParams.m_afOscillation[9][9]; }},
    {"m_fGlobalHeight", 416, [](const auto& p) { return p.m_sParams.m_fGlobalHeight; }},
    {"m_fGlobalHeightExponent", 420, [](const auto& p) { return p.m_sParams.m_fGlobalHeightExponent; }},
    {"m_afGlobalDistance_0", 424, [](const auto& p) { return p.m_sParams.m_afGlobalDistance[0]; }},
    {"m_afGlobalDirectionAdherence_9", 464 + 36, [](const auto& p) { return p.m_sParams.m_afGlobalDirectionAdherence[9]; }},
    {"BranchLevel1.m_afDistance_0", 504, [](const auto& p) { return p.m_sParams.BranchLevel1.m_afDistance[0]; }},
    {"BranchLevel1.m_afWhip_2", 504 + 88, [](const auto& p) { return p.m_sParams.BranchLevel1.m_afWhip[2]; }},
    {"BranchLevel1.m_fTwitchFreqScale", 504 + 128, [](const auto& p) { return p.m_sParams.BranchLevel1.m_fTwitchFreqScale; }},
    {"BranchLevel2.m_fTurbulence", 636 + 120, [](const auto& p) { return p.m_sParams.BranchLevel2.m_fTurbulence; }},
    {"LeafGroup1.m_afTumbleFlip_0", 768 + 40, [](const auto& p) { return p.m_sParams.LeafGroup1.m_afTumbleFlip[0]; }},
    {"LeafGroup1.m_fTwitchSharpness", 768 + 200, [](const auto& p) { return p.m_sParams.LeafGroup1.m_fTwitchSharpness; }},
    {"LeafGroup2.m_afTwitchThrow_9", 992 + 196, [](const auto& p) { return p.m_sParams.LeafGroup2.m_afTwitchThrow[9]; }},
    {"LeafGroup2.m_fLeewardScalar", 992 + 220, [](const auto& p) { return p.m_sParams.LeafGroup2.m_fLeewardScalar; }},
    {"m_afFrondRippleDistance_0", 1216, [](const auto& p) { return p.m_sParams.m_afFrondRippleDistance[0]; }},
    {"m_fFrondRippleTile", 1256, [](const auto& p) { return p.m_sParams.m_fFrondRippleTile; }},
    {"m_fRollingNoiseSize", 1264, [](const auto& p) { return p.m_sParams.m_fRollingNoiseSize; }},
    {"m_fRollingLeafTumbleMin", 1300, [](const auto& p) { return p.m_sParams.m_fRollingLeafTumbleMin; }},
    {"m_fGustFrequency", 1304, [](const auto& p) { return p.m_sParams.m_fGustFrequency; }},
    {"m_fGustFallScalar", 1328, [](const auto& p) { return p.m_sParams.m_fGustFallScalar; }},
    {"BranchWindAnchor0", 1332, [](const auto& p) { return p.BranchWindAnchor0; }},
    {"BranchWindAnchor2", 1340, [](const auto& p) { return p.BranchWindAnchor2; }},
    {"m_fMaxBranchLevel1Length", 1344, [](const auto& p) { return p.m_fMaxBranchLevel1Length; }},
};
} // namespace

// These values matter beyond a new wind: the tolerant reader leaves them in place for a field the
// stored tree lacks, so changing a default also changes how such data loads.
TEST(SpeedTreeWindFormat, DefaultsAreThoseOfTheStoredLayout)
{
    const SpeedTreeWind wind;
    const SpeedTreeWindParameters& p = wind.GetParameters();
    const SParams& s = p.m_sParams;
    struct Row
    {
        const char* name;
        float value, expected;
    } rows[] = {
        {"strength response", s.m_fStrengthResponse, 5.0f},
        {"direction response", s.m_fDirectionResponse, 2.5f},
        {"anchor distance scale", s.m_fAnchorDistanceScale, 1.0f},
        {"global height", s.m_fGlobalHeight, 50.0f},
        {"global height exponent", s.m_fGlobalHeightExponent, 2.0f},
        {"branch turbulence", s.BranchLevel2.m_fTurbulence, 0.3f},
        {"branch twitch", s.BranchLevel1.m_fTwitch, 0.75f},
        {"twitch frequency scale", s.BranchLevel2.m_fTwitchFreqScale, 0.3f},
        {"twitch sharpness", s.LeafGroup2.m_fTwitchSharpness, 20.0f},
        {"roll speed", s.LeafGroup1.m_fRollSpeed, 0.3f},
        {"roll separation", s.LeafGroup1.m_fRollSeparation, 0.005f},
        {"frond ripple tile", s.m_fFrondRippleTile, 10.0f},
        {"frond lighting scalar", s.m_fFrondRippleLightingScalar, 1.0f},
        {"rolling noise turbulence", s.m_fRollingNoiseTurbulence, 32.0f},
        {"rolling branch vertical offset", s.m_fRollingBranchVerticalOffset, -0.5f},
        {"gust duration max", s.m_fGustDurationMax, 4.0f},
        {"oscillation curve", s.m_afOscillation[4][4], 0.0f},
        {"max branch length", p.m_fMaxBranchLevel1Length, 0.0f},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.name;
    for (bool option : p.m_abOptions)
        EXPECT_FALSE(option);
    EXPECT_EQ(wind.GetCurrentDirection(), Vector3f(1, 0, 0));
    EXPECT_EQ(wind.GetLastTime(), -1.0);
}

TEST(SpeedTreeWindFormat, EveryFieldSitsAtItsOffsetAndTheWindTakes1376Bytes)
{
    SpeedTreeWind wind = DistinctWind();
    SerializeByteArray bytes;
    // This must stop the test on failure, because the loops below index the array up to byte 1375
    // without checking its size.
    ASSERT_EQ(WriteToBytes(wind, bytes), 1376u);
    for (const OffsetRow& row : kOffsets)
        EXPECT_EQ(FloatAt(bytes, row.offset), row.field(wind.GetParameters())) << row.name;
    // The 337 floats run without a gap: float i is 1000 + i + 0.25.
    for (size_t i = 0; i < 337; ++i)
        ASSERT_EQ(FloatAt(bytes, 4 * i), 1000.0f + float(i) + 0.25f) << i;

    // Each switch is its own byte, in table order.
    for (int n = 0; n < kWindOptionCount; ++n)
    {
        SCOPED_TRACE(GetWindOptionName(n));
        // Just one switch is on per round, so two exchanged switches are caught, which a fixed
        // pattern could hide. For n = 27 the single 1 must be at byte 1375.
        SpeedTreeWind one = DistinctWind(1u << n);
        SerializeByteArray b;
        WriteToBytes(one, b);
        for (int m = 0; m < kWindOptionCount; ++m)
            EXPECT_EQ(b[1348 + m], m == n ? 1 : 0) << m;
    }
}

TEST(SpeedTreeWindFormat, TheNextFieldStartsRightAfterTheLastSwitch)
{
    StoredWindAsset<SpeedTreeWind> stored;
    stored.name = "wind";
    // With the last switch on, the final byte of the wind is 1, so it can be told from padding or
    // from the start of the trailer.
    stored.wind = DistinctWind(1u << 27); // ROLLING, the last switch
    stored.withTrailer = true;
    SerializeByteArray bytes;
    WriteToBytes(stored, bytes);
    // "wind": a 4-byte length and four characters, already aligned.
    const size_t windStart = 8;
    // The total is 8 + 1376 + 4 = 1388. As 1376 is a multiple of 4, the integer behind the wind is
    // aligned without any filler.
    ASSERT_EQ(bytes.size(), windStart + 1376 + 4);
    EXPECT_EQ(bytes[windStart + 1375], 1);
    int32_t trailer;
    std::memcpy(&trailer, bytes.data() + windStart + 1376, 4);
    EXPECT_EQ(trailer, 0x7E57AB1E);
}

TEST(SpeedTreeWindFormat, TheByteSwappedFormReversesEveryFloatAndNoSwitch)
{
    SpeedTreeWind wind = DistinctWind(0x05555555u);
    SerializeByteArray little, big;
    WriteToBytes(wind, little);
    WriteToBytes(wind, big, true);
    ASSERT_EQ(big.size(), 1376u);
    // Float 0 is 1000.25, or 0x447A1000: the little form stores 00 10 7A 44 and the big form 44 7A
    // 10 00. Byte b of one is therefore byte 3 - b of the other.
    for (size_t i = 0; i < 337; ++i)
        for (size_t b = 0; b < 4; ++b)
            ASSERT_EQ(big[4 * i + b], little[4 * i + 3 - b]) << i;
    for (size_t n = 1348; n < 1376; ++n)
        EXPECT_EQ(big[n], little[n]) << n;

    SpeedTreeWind read;
    // The swap has to be requested on reading as well; the bytes themselves do not tell their
    // order.
    ReadFromBytes(read, big, true, UInt32(kTransferSwapBytes));
    // A bytewise comparison covers all floats and switches at once, but would also see any
    // padding, so it relies on the structure having none that differs.
    EXPECT_EQ(std::memcmp(&read.GetParameters(), &wind.GetParameters(), sizeof(SpeedTreeWindParameters)), 0);
}

TEST(SpeedTreeWindFormat, TheTypeTreeNamesEveryGroupFloatAndSwitch)
{
    SpeedTreeWind wind;
    TypeTree tree;
    GenerateTypeTree(wind, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "SpeedTreeWind");
    TypeTreeIterator field = root.Children();
    EXPECT_STREQ(field.Name(), "m_sParams");
    EXPECT_STREQ(field.Type(), "SParams");
    int params = 0, groups = 0;
    // Walks the direct children only: plain floats are counted as they are, while each of the four
    // groups counts as one child and has its own floats counted in the inner loop.
    for (TypeTreeIterator c = field.Children(); !c.IsNull(); c = c.Next())
    {
        ++params;
        if (std::strcmp(c.Type(), "float") == 0)
        {
            EXPECT_EQ(c.GetNode().m_ByteSize, 4) << c.Name();
            continue;
        }
        ++groups;
        // Eleven characters are the length of "BranchLevel", so levels 1 and 2 both match and
        // whatever else is not a float must be a leaf group.
        const bool branch = std::strncmp(c.Name(), "BranchLevel", 11) == 0;
        EXPECT_STREQ(c.Type(), branch ? "SBranchWindLevel" : "SWindGroup") << c.Name();
        int floats = 0;
        for (TypeTreeIterator g = c.Children(); !g.IsNull(); g = g.Next(), ++floats)
            EXPECT_STREQ(g.Type(), "float");
        EXPECT_EQ(floats, branch ? 33 : 56) << c.Name();
    }
    EXPECT_EQ(groups, 4);
    // Of the 333 floats, 66 belong to the branch levels and 112 to the leaf groups. That leaves
    // 155 direct floats, and with the four group nodes 159 children.
    EXPECT_EQ(params, 333 - 2 * 33 - 2 * 56 + 4);
    int floats = 0, switches = 0;
    for (field = field.Next(); !field.IsNull(); field = field.Next())
    {
        if (std::strcmp(field.Type(), "bool") == 0)
        {
            EXPECT_EQ(field.GetNode().m_ByteSize, 1);
            // The running count is the expected index, so this checks the order of the switches as
            // well as their names. It has to be read before the increment.
            EXPECT_STREQ(field.Name(), GetWindOptionName(switches));
            ++switches;
        }
        else
        {
            EXPECT_STREQ(field.Type(), "float");
            ++floats;
        }
        // An align flag on a switch would make the transfer pad behind it, and the switches would
        // no longer be consecutive bytes.
        EXPECT_EQ(field.GetNode().m_MetaFlag & kAlignAfterField, 0u) << field.Name();
    }
    EXPECT_EQ(floats, 4);
    EXPECT_EQ(switches, 28);
}

TEST(SpeedTreeWindFormat, TheTolerantReaderKeepsTheDefaultOfAFieldTheTreeLacks)
{
    // One case of each kind: a single float, a whole nested structure and a switch. The fields
    // behind the gap must still arrive, since they are matched through the tree and not by
    // position.
    const char* lacking[] = {"BranchWindAnchor1", "m_sParams", "BRANCH_DIRECTIONAL_2"};
    for (const char* skip : lacking)
        for (bool swap : {false, true})
        {
            SCOPED_TRACE(FixtureFormName(skip, swap, true));
            StoredWindWithout stored;
            // All 28 switches are on, because the default is off: a switch that reads as false was
            // not filled from the data.
            stored.wind = DistinctWind(0x0FFFFFFFu);
            stored.skip = skip;
            SerializedFixture fixture;
            MakeFixture(stored, fixture, swap);
            SpeedTreeWind read;
            SafeReadFixture(read, fixture);
            const SpeedTreeWindParameters& p = read.GetParameters();
            const SpeedTreeWindParameters& written = stored.wind.GetParameters();
            const SpeedTreeWindParameters defaults;
            const bool noParams = std::strcmp(skip, "m_sParams") == 0;
            EXPECT_EQ(std::memcmp(&p.m_sParams, noParams ? &defaults.m_sParams : &written.m_sParams, sizeof(SParams)), 0);
            EXPECT_EQ(p.BranchWindAnchor1, std::strcmp(skip, "BranchWindAnchor1") == 0 ? 0.0f : written.BranchWindAnchor1);
            EXPECT_EQ(p.BranchWindAnchor2, written.BranchWindAnchor2);
            EXPECT_EQ(p.m_fMaxBranchLevel1Length, written.m_fMaxBranchLevel1Length);
            // Only the switch named by skip may be false. When a float or the structure is left
            // out, no name matches and all of them must be true.
            for (int n = 0; n < kWindOptionCount; ++n)
                EXPECT_EQ(p.m_abOptions[n], std::strcmp(skip, GetWindOptionName(n)) != 0) << GetWindOptionName(n);
        }
}

namespace
{
class SpeedTreeWindAssetTest : public SceneTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the class, which must be known before an asset can be
        // produced, then the manager that the asset's awake registers with. The tear-down runs in
        // the opposite order.
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_SpeedTreeWindAsset});
        CreateSpeedTreeWindManager();
    }
    void TearDown() override
    {
        DestroySpeedTreeWindManager();
        SceneTest::TearDown();
    }
    // The asset comes back reset but not awake, so it is not registered until a test calls
    // AwakeFromLoad. The caller has to destroy it before the manager goes.
    static SpeedTreeWindAsset* NewAsset()
    {
        auto* asset =
            static_cast<SpeedTreeWindAsset*>(Object::Produce(CLASS_ID(SpeedTreeWindAsset), 0, kMemBaseObject, kObjectCreationLocked));
        asset->Reset();
        return asset;
    }
};
} // namespace

TEST_F(SpeedTreeWindAssetTest, EveryFormReadsBackAndWritesTheSameBytesWithTheUnreadFields)
{
    StoredWindAsset<SpeedTreeWind> stored;
    stored.name = "Oak_Wind";
    stored.wind = DistinctWind(0x0AAAAAAAu);
    for (bool swap : {false, true})
        for (bool tree : {true, false})
        {
            SCOPED_TRACE(FixtureFormName("wind asset", swap, tree));
            SerializedFixture fixture;
            MakeFixtureInForm(stored, fixture, swap, tree);
            SpeedTreeWindAsset* asset = NewAsset();
            // With a tree the fields are matched by name and type; without one the bytes are taken
            // strictly in layout order, so the byte order has to be passed in.
            if (tree)
                SafeReadFixture(*asset, fixture);
            else
                ReadFromBytes(*asset, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            EXPECT_STREQ(asset->GetName(), "Oak_Wind");
            const SpeedTreeWindParameters& p = asset->GetWind().GetParameters();
            EXPECT_EQ(std::memcmp(&p, &stored.wind.GetParameters(), sizeof(SpeedTreeWindParameters)), 0);
            // The run-time state keeps its constructed values.
            EXPECT_EQ(asset->GetWind().GetLastTime(), -1.0);
            // The asset is written back in the unswapped order, so its bytes can equal only the
            // unswapped fixture. Comparing the whole array also covers the fields that no code
            // reads.
            if (!swap)
            {
                SerializeByteArray written;
                WriteToBytes(*asset, written);
                EXPECT_EQ(written, fixture.data);
            }
            DestroySingleObject(asset);
        }
}

TEST_F(SpeedTreeWindAssetTest, AwakeRegistersOnceAndCleanupUnregisters)
{
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    SpeedTreeWindAsset* asset = NewAsset();
    asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(manager.GetRegisteredCount(), 1u);
    EXPECT_TRUE(manager.IsRegistered(asset->GetWind()));
    // A new registration writes the rest table at once.
    EXPECT_EQ(asset->GetWind().GetShaderTable()[2 * 4 + 0], 0.0f);
    // The index is row * 4 + component: element 6 is row 1, z, and element 8 is row 2, x. The 1
    // shows that the table was really written and not merely zeroed.
    EXPECT_EQ(asset->GetWind().GetShaderTable()[1 * 4 + 2], 1.0f);

    SpeedTreeWindAsset* other = NewAsset();
    other->AwakeFromLoad(kDefaultAwakeFromLoad);
    DestroySingleObject(asset);
    EXPECT_EQ(manager.GetRegisteredCount(), 1u);
    EXPECT_TRUE(manager.IsRegistered(other->GetWind()));
    // The frame after the destruction walks only the live asset.
    manager.Update(1.0f);
    EXPECT_EQ(other->GetWind().GetLastTime(), 1.0);
    DestroySingleObject(other);
    EXPECT_EQ(manager.GetRegisteredCount(), 0u);
}
