// Linking of procedural snapshots through the layer's linker: the channel
// arrangement per usage mode and texture format, one linked substance for
// the snapshots of one package, a prototype used twice pushed twice, a
// renderer copy reusing the linked data its package stored, and a package
// the linker refuses breaking its material with both messages.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "Runtime/Procedural/LinkedSubstance.h"
#include "Runtime/Procedural/ProceduralLinking.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Builds snapshots by hand around one shared package, hands them to PackSubstances and reads back
// what it wrote into them: the linked substance, the flags, the UIDs and the input indices. SetUp
// recreates the substance system and fills m_Package with freshly written sample bytes; a test
// then adds entries with Snapshot, gathers pointers with List and packs them. The arrangement test
// stands apart: it is a plain TEST that calls SubstanceArrangementFor and SubstanceLinkerFormatFor
// on local values, without the system or a package.
class ProceduralLinkingTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        ProceduralTest::SetUp();
        DestroySubstanceSystem();
        CreateSubstanceSystem({});
        const std::vector<uint8_t> bytes = WriteSubstancePackage(SampleSubstancePackage());
        m_Package = CountedRef<SubstancePackageData>::Adopt(SubstancePackageData::Create());
        m_Package->m_PackageData.assign(bytes.begin(), bytes.end());
    }
    void TearDown() override
    {
        // Snapshots hold counted references to the package and to linked substances, so they go
        // first. The fixture's own package reference follows, and the system is destroyed after
        // both.
        m_Snapshots.clear();
        m_Package.Reset(nullptr);
        DestroySubstanceSystem();
        ProceduralTest::TearDown();
    }
    // A snapshot of prototype name with the "Tint" input and RGBA32 outputs for the authored UIDs.
    ProceduralMaterialData& Snapshot(const char* prototype, std::vector<uint32_t> uids, uint32_t flags = 0)
    {
        ProceduralMaterialData& s = m_Snapshots.emplace_back();
        // The size is read after the insertion, so IDs start at 1, and start at 1 again once a
        // test clears m_Snapshots.
        s.materialID = int(m_Snapshots.size());
        s.packageData = m_Package;
        s.m_PrototypeName = prototype;
        s.m_Flags = flags;
        SubstanceInput tint;
        tint.name = "Tint";
        tint.internalType = kSubstanceInputFloat4;
        // The comparison goes through std::string because prototype is a plain pointer and must be
        // compared by content. Any name other than "Metal" gets 0x103.
        tint.internalIdentifier = std::string(prototype) == "Metal" ? 0x301 : 0x103;
        s.m_Inputs.push_back(tint);
        for (uint32_t uid : uids)
        {
            ProceduralOutput o;
            o.textureFormat = 4;
            // The authored UID sits in the high 32 bits and the low half starts at zero: 0x202
            // becomes 0x20200000000. The cast must come before the shift, since shifting a 32-bit
            // value by 32 is undefined.
            o.substanceTextureUID = uint64_t(uid) << 32;
            s.outputs.push_back(o);
        }
        return s;
    }
    std::vector<ProceduralMaterialData*> List()
    {
        // The pointers aim into m_Snapshots in insertion order. They dangle after a clear, so a
        // test that clears has to build the list again.
        std::vector<ProceduralMaterialData*> list;
        for (ProceduralMaterialData& s : m_Snapshots)
            list.push_back(&s);
        return list;
    }

    CountedRef<SubstancePackageData> m_Package;
    // A deque keeps references to its elements valid while it grows at the end. Tests rely on
    // this, since they hold the result of one Snapshot call while making the next; a vector could
    // move the elements.
    std::deque<ProceduralMaterialData> m_Snapshots;
};

TEST(ProceduralArrangementTest, ChannelsFollowUsageModeAndFormat)
{
    struct Channel
    {
        uint32_t uid;
        int32_t channel;
        // The pair 0, 1 marks a channel taken as it is and 1, 0 a reversed one. In the table useAB
        // is 1 exactly in the rows that have a reversed slot.
        float a, b;
    };
    struct Case
    {
        const char* what;
        int textureFormat, usageMode, alphaSource;
        // The low half has to be non-zero for the alpha source to count: 0x22 is used as the
        // fourth slot's source, while 0x5500000000 has a zero low half and falls back to the
        // output's own channel 3.
        uint64_t alphaUID;
        uint8_t grey, inverted;
        Channel expected[4];
        int32_t useAB;
    };
    const uint32_t src = 0x11, alpha = 0x22;
    // Format 5 rotates the slots by one: channels 0, 1, 2, 3 of "colour alpha" become 3, 0, 1, 2
    // in "ARGB32", and in the usage 3 rows the slot reading channel 0 moves from last to first.
    // The grey flag picks channel 0 instead of 3 for alpha in "plain", but usage 4 keeps channel 3
    // although grey is set.
    const Case cases[] = {
        {"plain", 4, 0, 0, 0, 1, 0, {{src, 0, 0, 1}, {src, 1, 0, 1}, {src, 2, 0, 1}, {src, 0, 0, 1}}, 0},
        {"colour alpha", 4, 0, 0, 0, 0, 0, {{src, 0, 0, 1}, {src, 1, 0, 1}, {src, 2, 0, 1}, {src, 3, 0, 1}}, 0},
        {"alpha source", 4, 0, 2, alpha, 1, 0, {{src, 0, 0, 1}, {src, 1, 0, 1}, {src, 2, 0, 1}, {alpha, 0, 0, 1}}, 0},
        {"alpha source unresolved", 4, 0, 2, 0x5500000000ull, 0, 0, {{src, 0, 0, 1}, {src, 1, 0, 1}, {src, 2, 0, 1}, {src, 3, 0, 1}}, 0},
        {"inverted", 4, 0, 0, 0, 1, 1, {{src, 0, 0, 1}, {src, 1, 0, 1}, {src, 2, 0, 1}, {src, 0, 1, 0}}, 1},
        {"ARGB32", 5, 0, 0, 0, 0, 0, {{src, 3, 0, 1}, {src, 0, 0, 1}, {src, 1, 0, 1}, {src, 2, 0, 1}}, 0},
        {"usage 4", 4, 4, 0, 0, 1, 0, {{src, 0, 0, 1}, {src, 1, 1, 0}, {src, 2, 0, 1}, {src, 3, 0, 1}}, 1},
        {"usage 3", 4, 3, 0, 0, 1, 0, {{src, 1, 1, 0}, {src, 1, 1, 0}, {src, 1, 1, 0}, {src, 0, 0, 1}}, 1},
        {"usage 3 ARGB32", 5, 3, 0, 0, 1, 0, {{src, 0, 0, 1}, {src, 1, 1, 0}, {src, 1, 1, 0}, {src, 1, 1, 0}}, 1},
    };
    for (const Case& c : cases)
    {
        ProceduralOutput o;
        o.textureFormat = c.textureFormat;
        o.usageMode = c.usageMode;
        o.alphaSource = c.alphaSource;
        o.alphaSourceUID = c.alphaUID;
        o.alphaSourceIsGrayscale = c.grey;
        o.alphaSourceIsInverted = c.inverted;
        // The two halves differ on purpose: channels must name the low half, 0x11, so an
        // arrangement built from the high half, 0x99, would fail.
        o.substanceTextureUID = (uint64_t(0x99) << 32) | src;
        const SubstanceLinkerArrangement got = SubstanceArrangementFor(o);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(got.channels[i].outputUID, c.expected[i].uid) << c.what << " slot " << i;
            EXPECT_EQ(got.channels[i].channel, c.expected[i].channel) << c.what << " slot " << i;
            EXPECT_EQ(got.channels[i].a, c.expected[i].a) << c.what << " slot " << i;
            EXPECT_EQ(got.channels[i].b, c.expected[i].b) << c.what << " slot " << i;
        }
        EXPECT_EQ(got.useAB, c.useAB) << c.what;
    }
    // Formats 4 and 5 both map to 0, so the slot order checked above is what tells them apart
    // here.
    const std::pair<int, uint32_t> formats[] = {{10, 1}, {12, 0x11}, {32, 7}, {33, 7}, {34, 0xB}, {4, 0}, {5, 0}, {13, 0}};
    for (const auto& [format, expected] : formats)
        EXPECT_EQ(SubstanceLinkerFormatFor(format), expected) << format;
}

TEST_F(ProceduralLinkingTest, SnapshotsOfOnePassShareOneLinkedSubstance)
{
    ProceduralMaterialData& bricks = Snapshot("Bricks", {0x201, 0x202});
    ProceduralMaterialData& metal = Snapshot("Metal", {0x401});
    ProceduralMaterialData& baked = Snapshot("Bricks", {0x201});
    baked.m_LoadingBehavior = kProceduralLoadBaked;
    std::vector<ProceduralMaterialData*> list = List();
    LogCapture log;
    PackSubstances(list);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());

    ASSERT_TRUE(bricks.linkedSubstance);
    EXPECT_EQ(bricks.linkedSubstance.Get(), metal.linkedSubstance.Get());
    EXPECT_NE(bricks.linkedSubstance->handle, nullptr);
    // Two, not three: the baked snapshot was in the list but is not counted.
    EXPECT_EQ(bricks.linkedSubstance->GetPendingMaterials(), 2);
    EXPECT_FALSE(bricks.linkedSubstance->dataNotOwned);
    EXPECT_NE(bricks.m_Flags & kProceduralPendingInLinkedSubstance, 0u);
    // Behaviour 3 is never linked.
    EXPECT_FALSE(baked.linkedSubstance);
    // Being passed over is not a failure, so the broken flag must stay clear.
    EXPECT_EQ(baked.m_Flags & kProceduralBroken, 0u);
    // Every output became a re-arranged one the engine knows; inputs found by UID.
    SubstanceHandle* handle = bricks.linkedSubstance->handle;
    uint32_t count = 0;
    ASSERT_EQ(substanceHandleGetOutputCount(handle, &count), 0u);
    std::set<uint32_t> engineOutputs;
    for (uint32_t i = 0; i < count; ++i)
    {
        SubstanceOutputDesc desc;
        ASSERT_EQ(substanceHandleGetOutputDesc(handle, i, &desc), 0u);
        engineOutputs.insert(desc.outputId);
    }
    for (ProceduralMaterialData* s : {&bricks, &metal})
    {
        for (const ProceduralOutput& o : s->outputs)
        {
            EXPECT_EQ(o.shuffledUID, o.LinkedUID());
            EXPECT_EQ(engineOutputs.count(o.LinkedUID()), 1u) << std::hex << o.AuthoredUID();
        }
        SubstanceInputDesc desc;
        // internalIndex is a position in the engine's input list. Asking the engine for that
        // position must return the linked UID, or values set through the index would reach another
        // input.
        ASSERT_EQ(substanceHandleGetInputDesc(handle, s->m_Inputs[0].internalIndex, &desc), 0u);
        EXPECT_EQ(desc.inputId, s->m_Inputs[0].linkedUID);
    }
    // The package outlives the pass, so its per-pass marks must be clear again when PackSubstances
    // returns.
    EXPECT_FALSE(m_Package->pushed);
    EXPECT_TRUE(m_Package->passNames.empty());
}

// Both snapshots ask for the same prototype and the same output. With one shared graph they would
// also share one Tint input, and neither could hold its own value.
TEST_F(ProceduralLinkingTest, APrototypeUsedTwiceGetsItsOwnCopyOfTheGraph)
{
    ProceduralMaterialData& first = Snapshot("Bricks", {0x202});
    ProceduralMaterialData& second = Snapshot("Bricks", {0x202});
    std::vector<ProceduralMaterialData*> list = List();
    PackSubstances(list);
    ASSERT_TRUE(first.linkedSubstance);
    ASSERT_TRUE(second.linkedSubstance);
    // The second push gave the graph fresh UIDs: the two inputs differ.
    EXPECT_EQ(first.m_Inputs[0].linkedUID, 0x103u);
    EXPECT_NE(second.m_Inputs[0].linkedUID, 0x103u);
    EXPECT_NE(first.m_Inputs[0].internalIndex, second.m_Inputs[0].internalIndex);
    EXPECT_NE(first.outputs[0].LinkedUID(), second.outputs[0].LinkedUID());
}

TEST_F(ProceduralLinkingTest, ARendererCopyLinkedAloneReusesTheStoredData)
{
    // The first pass has to produce the linked data and the second finds it already stored,
    // because m_Package survives while the snapshot is new. The same checks must hold both times.
    for (int pass = 0; pass < 2; ++pass)
    {
        m_Snapshots.clear();
        ProceduralMaterialData& copy = Snapshot("Bricks", {0x202}, kProceduralRendererClone);
        std::vector<ProceduralMaterialData*> list = List();
        PackSubstances(list);
        ASSERT_TRUE(copy.linkedSubstance) << pass;
        // The package owns the linked data here, so the substance must not free it; the substance
        // shared by several snapshots above has this flag false.
        EXPECT_TRUE(copy.linkedSubstance->dataNotOwned) << pass;
        ASSERT_TRUE(m_Package->HasLinkedData("Bricks"));
        EXPECT_EQ(copy.linkedSubstance->linkedData, m_Package->GetLinkedData("Bricks").data) << pass;
    }
}

TEST_F(ProceduralLinkingTest, APackageTheLinkerRefusesBreaksItsMaterial)
{
    const std::vector<uint8_t> foreign = ForeignSubstancePackageBytes(7, 512);
    m_Package->m_PackageData.assign(foreign.begin(), foreign.end());
    // The unsupported-package notice is logged once until reset. Without this call an earlier test
    // could have used it up, and pass 0 would miss its first message.
    ResetSubstancePackageNoticeForTests();
    for (int pass = 0; pass < 2; ++pass)
    {
        m_Snapshots.clear();
        ProceduralMaterialData& s = Snapshot("Bricks", {0x202});
        s.m_Inputs[0].internalIdentifier = 0x103;
        std::vector<ProceduralMaterialData*> list = List();
        LogCapture log;
        PackSubstances(list);
        EXPECT_NE(s.m_Flags & kProceduralBroken, 0u);
        EXPECT_FALSE(s.linkedSubstance);
        std::vector<std::string> expected;
        // Pass 0 expects the notice and then the push failure, in that order; pass 1 expects the
        // push failure alone.
        if (pass == 0)
            expected.push_back("Procedural materials: Substance packages are not supported by this player; procedural textures keep their "
                               "baked data.");
        expected.push_back("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)");
        // No log type is given, so an extra message of another type would also break the
        // comparison.
        std::vector<std::string> messages = log.Messages();
        EXPECT_EQ(messages, expected) << pass;
    }
}
} // namespace
