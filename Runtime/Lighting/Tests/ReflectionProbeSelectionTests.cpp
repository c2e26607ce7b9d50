// Reflection-probe selection: the overlap and blend arithmetic, the two
// slots a renderer's bounds get from the manager's cube arrays (table), the
// anchor on a probe's own game object, and the script query of the probes
// affecting a renderer, over real probes registered with the manager.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Camera/ReflectionProbeShaderValues.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeSelection.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/BuiltinTextures.h"

namespace
{
// Comparisons with NaN are false, so a box holding one can slip through a check written as "reject
// if apart". The rows using it pin down that such boxes count as apart.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The renderer of every table row: the box -1..1 on each axis, volume 8.
const AABB kRendererBounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

// AABB takes a centre and half extents, while the table rows read more easily as corners. For
// example, -10 to -0.2 on an axis becomes centre -5.1 and extent 4.9.
AABB MinMax(const Vector3f& lo, const Vector3f& hi) { return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f); }

TEST(ReflectionProbeBoxes, IntersectionVolumeIsTheOverlapAtLeastATinyVolumeAndMinusOneWhenApart)
{
    struct Case
    {
        const char* what;
        AABB a, b;
        float volume;
    };
    // The corner row overlaps 0.5 in x, 1 in y and 1.5 in z, giving 0.75. Boxes that share just a
    // face have no volume, yet the result is 0.00001 and not 0, which keeps touching distinct from
    // the -1 of boxes that are apart. One separated axis is enough for -1: here z starts at 1.5,
    // beyond the renderer's 1.
    const Case cases[] = {
        {"inside", kRendererBounds, AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5)), 8.0f},
        {"overlapping a corner", kRendererBounds, MinMax(Vector3f(0.5f, 0, -2), Vector3f(3, 3, 0.5f)), 0.5f * 1 * 1.5f},
        {"touching a face", kRendererBounds, MinMax(Vector3f(1, -1, -1), Vector3f(2, 1, 1)), 0.00001f},
        {"apart on one axis", kRendererBounds, MinMax(Vector3f(-1, -1, 1.5f), Vector3f(1, 1, 2)), -1.0f},
        {"NaN extent", kRendererBounds, AABB(Vector3f(0, 0, 0), Vector3f(kNaN, 1, 1)), -1.0f},
        {"NaN centre", kRendererBounds, AABB(Vector3f(0, kNaN, 0), Vector3f(5, 5, 5)), -1.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(CalculateBoxIntersectionVolume(c.a, c.b), c.volume) << c.what;
        // The result must not depend on which box comes first, and that includes the NaN rows,
        // where the bad value then sits in the other argument.
        EXPECT_FLOAT_EQ(CalculateBoxIntersectionVolume(c.b, c.a), c.volume) << c.what << ", swapped";
    }
}

TEST(ReflectionProbeBoxes, BlendFactorFollowsImportanceNestingAndUsage)
{
    const AABB big(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    // It spans -1 to -0.5 in x and covers the renderer in y and z, so the overlap is 0.5 * 2 * 2 =
    // 2, a quarter of the renderer's volume of 8.
    const AABB small(Vector3f(-0.75f, 0, 0), Vector3f(0.25f, 5, 5)); // inside big, overlap 2 with the renderer
    const AABB side(Vector3f(5, 0, 0), Vector3f(5, 5, 5));           // beside small, neither inside the other
    struct Case
    {
        const char* what;
        // Overlap volumes are passed in, not measured by the functions under test. The last row
        // relies on this: it gives 6 for the side box, whose real overlap with the renderer would
        // be 4.
        float w0;
        int i0;
        float w1;
        int i1;
        int usage;
        AABB b0, b1;
        float blend;
    };
    // Volumes become shares of the renderer's 8. A single probe weighs 1, except under usage 2,
    // where it weighs its coverage: 3.2 / 8 = 0.4, capped at 1. With two probes, the more
    // important or the inner one keeps its own coverage and the other gets the rest, so 2 / 8
    // gives 0.25 when it is first and 1 - 0.25 = 0.75 when it is second. Side by side, the volumes
    // are compared with each other: 2 / (2 + 6) = 0.25.
    const Case cases[] = {
        {"one probe, usage 1", 8, 1, 0, -1, 1, big, AABB(), 1.0f},
        {"one probe, usage 3", 3.2f, 1, 0, -1, 3, big, AABB(), 1.0f},
        {"one probe over 40 %, usage 2", 3.2f, 1, 0, -1, 2, big, AABB(), 0.4f},
        {"usage 2 is clamped to 1", 9, 1, 0, -1, 2, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), AABB(), 1.0f},
        {"second less important", 2, 2, 8, 1, 1, small, big, 0.25f},
        {"second more important", 8, 1, 2, 2, 1, big, small, 0.75f},
        {"first inside second", 2, 1, 8, 1, 1, small, big, 0.25f},
        {"second inside first", 8, 1, 2, 1, 1, big, small, 0.75f},
        {"side by side", 2, 1, 6, 1, 1, small, side, 0.25f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(ComputeProbeBlendFactor(kRendererBounds, c.w0, c.i0, c.w1, c.i1, c.usage, c.b0, c.b1), c.blend) << c.what;
        // Both functions must give the same weight for slot 0, but they order their parameters
        // differently: this one takes the second probe's importance and box before the first
        // probe's values.
        EXPECT_FLOAT_EQ(CalculateProbeBlendWeight(kRendererBounds, c.i1, c.b1, c.b0, c.w0, c.i0, c.w1, c.usage), c.blend) << c.what;
    }
}

// One cube probe of the arrays: its box, texture ID and importance, with
// the decode values and position derived from the ID.
struct TableProbe
{
    AABB box;
    TextureID texture;
    int importance = 1;
    bool boxProjection = false;
};

// Owns the arrays behind one table row. Entry i of the boxes and entry i of the data describe the
// same probe, so both are filled in the same loop.
struct TableArrays
{
    std::vector<AABB> boxes;
    std::vector<CubeProbeData> data;
    ReflectionProbeBlendData defaults;

    explicit TableArrays(const std::vector<TableProbe>& probes)
    {
        // Default slots get texture 99, which no table probe uses, and an infinite extent, so a
        // slot left on the default can be told from one filled by a probe.
        for (ReflectionProbeSlotData& slot : defaults.probes)
        {
            slot.bounds = AABB(Vector3f(0, 0, 0), Vector3f::infinityVec);
            slot.texture = 99;
            slot.hdrDecode = Vector4f(1, 1, 0, 0);
        }
        for (const TableProbe& p : probes)
        {
            boxes.push_back(p.box);
            CubeProbeData d;
            d.texture = p.texture;
            // Writing the texture ID into the decode values and the position lets the test notice
            // a slot that mixes one probe's texture with another's data: a slot showing texture 11
            // must also carry 11 in both vectors.
            d.hdrDecode = Vector4f(float(p.texture), 1, 0, 0);
            d.positionAndBoxProjection = Vector4f(float(p.texture), 0, 0, p.boxProjection ? 1.0f : 0.0f);
            d.importance = p.importance;
            data.push_back(d);
        }
    }
    // The view keeps a pointer to the defaults, so it must not outlive this object.
    ReflectionProbeArrays View() const { return ReflectionProbeArrays{boxes, data, &defaults}; }
};

TEST(ReflectionProbeBlendTable, TwoSlotsAndTheirBlendForTheRenderersBounds)
{
    const AABB everywhere(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    const AABB farAway(Vector3f(50, 0, 0), Vector3f(5, 5, 5));
    // Within the renderer it covers x from -1 to -0.2, which is 0.8 of 2 units, or 40 %. The
    // quarter box below covers 0.5 of 2 units.
    const AABB fortyPercent = MinMax(Vector3f(-10, -10, -10), Vector3f(-0.2f, 10, 10));
    const AABB quarter = MinMax(Vector3f(-1, -5, -5), Vector3f(-0.5f, 5, 5));
    constexpr TextureID kDefault = 99;
    struct Case
    {
        const char* what;
        std::vector<TableProbe> probes;
        int usage;
        TextureID slot0, slot1;
        float blend;
    };
    // Rows list their probes in array order, and several put the expected winner second, so that
    // order alone cannot produce the right answer. Under usage 3 the second slot is still filled,
    // but a blend of 1 leaves it without weight. The empty box sits at the renderer's own centre
    // and is still not chosen. In the last row both boxes hold the whole renderer, so the blend is
    // 8 / (8 + 8) = 0.5, and centre distance 2 beats 3.
    const Case cases[] = {
        {"no probe at all", {}, 1, kDefault, kDefault, 0.0f},
        {"no probe reaches", {{farAway, 11}}, 1, kDefault, kDefault, 0.0f},
        {"one probe, usage 1", {{everywhere, 11}}, 1, 11, kDefault, 1.0f},
        {"one probe over 40 %, usage 2", {{fortyPercent, 11}}, 2, 11, kDefault, 0.4f},
        // The larger overlap goes first; the small box inside it keeps its share.
        {"nested boxes of equal importance", {{quarter, 12}, {everywhere, 11}}, 1, 11, 12, 0.75f},
        {"importance beats overlap", {{everywhere, 11, 1}, {quarter, 12, 2}}, 1, 12, 11, 0.25f},
        {"usage 3 takes the best alone", {{quarter, 12}, {everywhere, 11}}, 3, 11, 12, 1.0f},
        {"a NaN box reaches nothing", {{AABB(Vector3f(0, 0, 0), Vector3f(kNaN, 5, 5)), 11}}, 1, kDefault, kDefault, 0.0f},
        {"a probe's empty box reaches nothing", {{AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 11}}, 1, kDefault, kDefault, 0.0f},
        // Equal importance and overlap: the box centre nearer the renderer's goes first.
        {"equal overlap, nearer centre first",
         {{AABB(Vector3f(3, 0, 0), Vector3f(5, 5, 5)), 11}, {AABB(Vector3f(-2, 0, 0), Vector3f(5, 5, 5)), 12}},
         1,
         12,
         11,
         0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TableArrays arrays(c.probes);
        ReflectionProbeBlendData out;
        // An impossible starting value shows that the blend is written even when no probe reaches
        // and the expected result is 0.
        out.blend = -7.0f;
        GetReflectionProbeBlendData(arrays.View(), kRendererBounds, nullptr, c.usage, out);
        EXPECT_EQ(out.probes[0].texture, c.slot0);
        EXPECT_EQ(out.probes[1].texture, c.slot1);
        EXPECT_FLOAT_EQ(out.blend, c.blend);
        for (int s = 0; s < 2; ++s)
        {
            // Each slot carries its own probe's values, or the default's whole.
            const ReflectionProbeSlotData& slot = out.probes[s];
            if (slot.texture == kDefault)
            {
                EXPECT_EQ(slot.bounds.GetExtent(), Vector3f::infinityVec) << "slot " << s;
                EXPECT_EQ(slot.hdrDecode, Vector4f(1, 1, 0, 0)) << "slot " << s;
            }
            else
            {
                EXPECT_EQ(slot.hdrDecode.x, float(slot.texture)) << "slot " << s;
                EXPECT_EQ(slot.positionAndBoxProjection.x, float(slot.texture)) << "slot " << s;
            }
        }
    }
}

// A box-projected slot gets the union of its own box and the renderer's. In x, -0.5 to 3 joined
// with -1 to 1 gives -1 to 3; in y and z, -0.5 to 0.5 grows to -1 to 1. The second probe lacks the
// flag, so its box must come through unchanged although it does not hold the renderer either.
TEST(ReflectionProbeBlendTable, BoxProjectedSlotsGrowToHoldTheRenderer)
{
    const AABB smallBox = MinMax(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(3, 0.5f, 0.5f));
    const AABB plainBox = MinMax(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 3));
    const TableArrays arrays({{smallBox, 11, 2, true}, {plainBox, 12, 1, false}});
    ReflectionProbeBlendData out;
    GetReflectionProbeBlendData(arrays.View(), kRendererBounds, nullptr, 1, out);
    // Importance 2 puts the projected probe in slot 0. The bounds checks below go by slot number,
    // so they mean nothing if this fails.
    ASSERT_EQ(out.probes[0].texture, 11u);
    const AABB grown = MinMax(Vector3f(-1, -1, -1), Vector3f(3, 1, 1));
    EXPECT_EQ(out.probes[0].bounds.GetCenter(), grown.GetCenter());
    EXPECT_EQ(out.probes[0].bounds.GetExtent(), grown.GetExtent());
    EXPECT_EQ(out.probes[1].bounds.GetCenter(), plainBox.GetCenter()) << "without box projection the box stays";
    EXPECT_EQ(out.probes[1].bounds.GetExtent(), plainBox.GetExtent());
}

// Passed to the scene starter as a function pointer. The probe class has to be registered before
// the tests can add it to a game object by class ID.
void RegisterProbeSelectionClasses()
{
    RegisterLightingTestClasses();
    RegisterClass_ReflectionProbe();
}

// Real probes on game objects, registered with the manager.
class ReflectionProbeSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterProbeSelectionClasses);
        BuiltinTextures::Create();
        CreateRendererScene();
        CreateReflectionProbes();
    }
    void TearDown() override
    {
        // The probe manager goes after the scene has been reset, so it is still there while the
        // probes' game objects are cleared.
        DestroyRendererScene();
        ResetScene();
        DestroyReflectionProbes();
        Texture::CleanupClass();
        StopLightingTestScene();
    }
    // Rebuilds the manager's arrays once the probe has its final type, size and importance, so a
    // query may follow at once. A later call rebuilds them again, so read array indexes and cube
    // data after the last probe has been made.
    static ReflectionProbe* NewProbe(const Vector3f& position, const Vector3f& size, int importance = 1,
                                     int type = kReflectionProbeTypeCube)
    {
        Velka::GameObject* go = CreateGameObject("probe", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* probe = static_cast<ReflectionProbe*>(AddComponentWithRequirements(*go, CLASS_ID(ReflectionProbe), nullptr, &error));
        EXPECT_NE(probe, nullptr) << error.c_str();
        if (probe == nullptr)
            return nullptr;
        probe->SetType(type);
        probe->SetSize(size);
        probe->SetImportance(importance);
        GetReflectionProbes().RebuildArrays();
        return probe;
    }
    // Turns the result into strings such as "big 0.900", so that order, identity and weight are
    // compared together and a failure prints readably. Three decimals hide float noise. A probe
    // missing from the names becomes "?", so an unexpected one still breaks the comparison.
    static std::vector<std::string> Describe(const std::vector<ReflectionProbeWeight>& list,
                                             const std::vector<std::pair<ReflectionProbe*, const char*>>& names)
    {
        std::vector<std::string> out;
        for (const ReflectionProbeWeight& entry : list)
        {
            std::string name = "?";
            for (const auto& [probe, label] : names)
                if (probe == entry.first)
                    name = label;
            char weight[32];
            std::snprintf(weight, sizeof(weight), "%.3f", entry.second);
            out.push_back(name + " " + weight);
        }
        return out;
    }

    // A fixture member, so it stays alive until TearDown has shut down the scene that was started
    // with it.
    RecordingGfxDevice m_Device;
};

TEST_F(ReflectionProbeSelectionTest, AnAnchorWithACubeProbeUsesThatProbeAloneAndACardProbeIsAnOrdinaryAnchor)
{
    // This probe holds the renderer and has the highest importance here, so it would win any
    // ordinary selection. The anchor's probe is 100 units away and must be chosen regardless.
    ReflectionProbe* reaching = NewProbe(Vector3f(0, 0, 0), Vector3f(20, 20, 20), 5);
    ReflectionProbe* anchorProbe = NewProbe(Vector3f(100, 0, 0), Vector3f(2, 2, 2));
    ReflectionProbe* card = NewProbe(Vector3f(-100, 0, 0), Vector3f(2, 2, 2), 1, kReflectionProbeTypeCard);
    ASSERT_TRUE(reaching != nullptr && anchorProbe != nullptr && card != nullptr);
    const Transform* cubeAnchor = anchorProbe->GetGameObject().QueryComponentTransform();
    const Transform* cardAnchor = card->GetGameObject().QueryComponentTransform();

    ReflectionProbeBlendData out;
    GetReflectionProbeBlendData(kRendererBounds, cubeAnchor, 1, out);
    // None of these probes has a texture, so texture IDs would not tell them apart. The position
    // stored in the cube data does.
    const CubeProbeData& anchorData = GetReflectionProbes().GetCubeData()[size_t(anchorProbe->GetArrayIndex())];
    EXPECT_EQ(out.probes[0].positionAndBoxProjection, anchorData.positionAndBoxProjection) << "the anchor's probe, far from the bounds";
    EXPECT_FLOAT_EQ(out.blend, 1.0f);
    std::vector<ReflectionProbeWeight> closest;
    GetClosestReflectionProbes(kRendererBounds, cubeAnchor, 1, closest);
    // The other probe is left out of the names on purpose: if it were in the list it would show up
    // as an extra "?" entry.
    EXPECT_EQ(Describe(closest, {{anchorProbe, "anchor"}}), std::vector<std::string>{"anchor 1.000"});

    // The card's game object moves the bounds to x = -100, where no cube probe reaches.
    GetReflectionProbeBlendData(kRendererBounds, cardAnchor, 1, out);
    // The card probe is not among the cube probes that fill the blend slots, so both the weight
    // and the texture fall back to the default. The output still held a blend of 1 from the query
    // above, so the 0 was really written.
    EXPECT_FLOAT_EQ(out.blend, 0.0f);
    EXPECT_EQ(out.probes[0].texture, GetReflectionProbes().GetDefaultReflectionData().probes[0].texture);
    // This list, unlike the blend slots, can contain card probes. The card's box has edge length 2
    // and the moved bounds reach 1 unit each way, so it covers them fully and weighs 1. The vector
    // is reused, which also shows that earlier entries are replaced.
    GetClosestReflectionProbes(kRendererBounds, cardAnchor, 1, closest);
    EXPECT_EQ(Describe(closest, {{card, "card"}}), std::vector<std::string>{"card 1.000"}) << "the card's own box holds the bounds";
}

TEST_F(ReflectionProbeSelectionTest, ClosestProbesComeMostImportantFirstWithTheirWeights)
{
    ReflectionProbe* big = NewProbe(Vector3f(0, 0, 0), Vector3f(20, 20, 20));
    ReflectionProbe* quarter = NewProbe(Vector3f(-0.75f, 0, 0), Vector3f(0.5f, 10, 10));
    // Spans 0.8 to 1.0 in x, so it overlaps 0.2 * 2 * 2 = 0.8 of the renderer's 8, which is the
    // tenth expected below.
    ReflectionProbe* important = NewProbe(Vector3f(0.9f, 0, 0), Vector3f(0.2f, 10, 10), 3);
    // Too far away to reach the renderer and deliberately unnamed, so it would appear as "?" if it
    // were returned.
    NewProbe(Vector3f(40, 0, 0), Vector3f(2, 2, 2));
    // Has the highest importance of all, so it would head the list if its NaN box were taken as
    // overlapping.
    ReflectionProbe* nanProbe = NewProbe(Vector3f(0, 0, 0), Vector3f(kNaN, 4, 4), 9);
    const std::vector<std::pair<ReflectionProbe*, const char*>> names = {
        {big, "big"}, {quarter, "quarter"}, {important, "important"}, {nanProbe, "nan"}};
    struct Case
    {
        int usage;
        std::vector<std::string> expected;
    };
    // The important one covers a tenth, so it weighs 0.1 against the big one.
    const Case cases[] = {
        {1, {"important 0.100", "big 0.900", "quarter 0.000"}},
        {2, {"important 0.100", "big 0.900", "quarter 0.000"}},
        {3, {"important 1.000", "big 0.000", "quarter 0.000"}},
    };
    for (const Case& c : cases)
    {
        std::vector<ReflectionProbeWeight> closest;
        GetClosestReflectionProbes(kRendererBounds, nullptr, c.usage, closest);
        EXPECT_EQ(Describe(closest, names), c.expected) << "usage " << c.usage;
    }
    // Starts with an entry because an empty list could not show whether the call cleared it or
    // left it alone.
    std::vector<ReflectionProbeWeight> kept = {{big, 0.5f}};
    GetClosestReflectionProbes(kRendererBounds, nullptr, 0, kept);
    EXPECT_EQ(Describe(kept, names), std::vector<std::string>{"big 0.500"}) << "usage 0 leaves the list alone";
}

TEST_F(ReflectionProbeSelectionTest, ARendererThatUsesNoProbesGetsTheFallbackAndOthersTheirProbes)
{
    ReflectionProbe* probe = NewProbe(Vector3f(0, 0, 0), Vector3f(20, 20, 20));
    ASSERT_NE(probe, nullptr);
    // The helper returns a value, so it can use just EXPECT inside; the ASSERT after it stops the
    // test if the component was not created. The renderer has no mesh, since the bounds are passed
    // to each query by hand.
    VisibleRenderer visible = [] {
        Velka::GameObject* go = CreateGameObject("renderer", "Transform", nullptr);
        VelkaStr error;
        auto* renderer = static_cast<Renderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error.c_str();
        VisibleRenderer v;
        v.renderer = renderer;
        return v;
    }();
    ASSERT_NE(visible.renderer, nullptr);
    ReflectionProbeBlendData fallback;
    // A real selection would give blend 1 here, because the one probe holds the whole renderer.
    // Finding 0.5 and 77 in the output therefore means that the caller's fallback was used.
    fallback.blend = 0.5f;
    fallback.probes[0].texture = 77;
    for (const int usage : {0, -1})
    {
        visible.renderer->SetReflectionProbeUsage(usage);
        ReflectionProbeBlendData out;
        GetRendererReflectionProbeData(*visible.renderer, kRendererBounds, fallback, out);
        EXPECT_EQ(out.probes[0].texture, 77u) << "usage " << usage;
        EXPECT_FLOAT_EQ(out.blend, 0.5f) << "usage " << usage;
    }
    visible.renderer->SetReflectionProbeUsage(1);
    ReflectionProbeShaderValues values;
    // Fills the values meant for shaders and takes no fallback from the caller. With one probe
    // under usage 1, slot 0 carries that probe's data at full weight and slot 1 the manager's
    // default reflection.
    GetRendererReflectionProbeShaderValues(*visible.renderer, kRendererBounds, values);
    const CubeProbeData& data = GetReflectionProbes().GetCubeData()[size_t(probe->GetArrayIndex())];
    EXPECT_EQ(values.probes[0].texture, data.texture);
    EXPECT_EQ(values.probes[0].hdrDecode, data.hdrDecode);
    EXPECT_FLOAT_EQ(values.blend, 1.0f);
    EXPECT_EQ(values.probes[1].texture, GetReflectionProbes().GetDefaultReflectionData().probes[1].texture);
}
} // namespace

namespace
{
TEST_F(ReflectionProbeSelectionTest, TheDeferredPassTakesTheTextureOrTheBlackCubeWithScaledDecodeValues)
{
    auto* cube = static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
    cube->Reset();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0));
    // Made without a game object, because all that is needed is a live instance ID whose object is
    // not a texture.
    auto* notATexture = static_cast<ReflectionProbe*>(Object::Produce(CLASS_ID(ReflectionProbe), 0, kMemBaseObject, kObjectCreationLocked));
    struct Case
    {
        const char* what;
        int instanceID;
        TextureID expected;
        // Null means that the decode values are the ones computed without a texture, which is what
        // goes with the black cube.
        Texture* decodedFrom;
    };
    const Case cases[] = {
        {"a cubemap", cube->GetInstanceID(), cube->GetTextureID(), cube},
        {"no texture", 0, BuiltinTextures::GetBlackCubeTextureID(), nullptr},
        {"an object that is no texture", notATexture->GetInstanceID(), BuiltinTextures::GetBlackCubeTextureID(), nullptr},
        {"an ID that names nothing", 987654, BuiltinTextures::GetBlackCubeTextureID(), nullptr},
    };
    for (const Case& c : cases)
    {
        // Starts at -1 in all components, so that a path returning the black cube without setting
        // the decode values would be caught.
        Vector4f decode(-1, -1, -1, -1);
        EXPECT_EQ(GetReflectionTextureOrBlackCube(c.instanceID, 2.0f, decode), c.expected) << c.what;
        EXPECT_EQ(decode, GetProbeTextureDecodeValues(c.decodedFrom, 2.0f)) << c.what;
    }
    // If both IDs were equal, the first row could not tell the cubemap from the fallback.
    EXPECT_NE(cube->GetTextureID(), BuiltinTextures::GetBlackCubeTextureID());
    Vector4f once, twice;
    GetReflectionTextureOrBlackCube(cube->GetInstanceID(), 1.0f, once);
    GetReflectionTextureOrBlackCube(cube->GetInstanceID(), 2.0f, twice);
    EXPECT_FLOAT_EQ(twice.x, 2.0f * once.x) << "a texture's decode values scale with the intensity";
}
} // namespace

// The deferred reflections pass gets every probe with its world box, blend
// distance, box projection, position, texture (0 without one) and decode
// values, and the default reflection for its sky.
TEST_F(ReflectionProbeSelectionTest, TheDeferredLoopGetsEveryProbeAndTheDefaultReflection)
{
    // Importance 2 serves as this probe's label: the other keeps the default of 1, so the checks
    // below can match entries to probes without assuming an order in the list.
    ReflectionProbe* plain = NewProbe(Vector3f(1, 2, 3), Vector3f(2, 4, 6), 2);
    ReflectionProbe* boxed = NewProbe(Vector3f(-5, 0, 0), Vector3f(1, 1, 1));
    ASSERT_TRUE(plain != nullptr && boxed != nullptr);
    boxed->SetBlendDistance(0.5f);
    boxed->SetBoxProjection(true);
    // The list starts with a leftover entry and the sky with a made-up texture, so the checks show
    // that the call overwrites both. Appending would give 3 entries instead of 2.
    std::vector<DeferredReflectionProbe> probes = {DeferredReflectionProbe{}};
    DeferredReflectionProbe sky;
    sky.texture = 12345;
    GetDeferredReflectionProbes(probes, sky);
    ASSERT_EQ(probes.size(), 2u) << "the list is replaced, one entry per probe";
    const ReflectionProbeSlotData& fallback = GetReflectionProbes().GetDefaultReflectionData().probes[0];
    EXPECT_EQ(sky.texture, fallback.texture);
    EXPECT_EQ(sky.decode, fallback.hdrDecode);
    for (const DeferredReflectionProbe& p : probes)
    {
        const ReflectionProbe* probe = p.importance == 2 ? plain : boxed;
        const AABB box = probe->GetGlobalAABB();
        EXPECT_EQ(p.center, box.GetCenter());
        EXPECT_EQ(p.extents, box.GetExtent());
        EXPECT_EQ(p.position, probe->GetPosition());
        EXPECT_EQ(p.decode, probe->GetHDRDecodeValues());
        EXPECT_EQ(p.texture, 0u) << "no probe here has a texture";
        EXPECT_TRUE(p.exists);
    }
    const DeferredReflectionProbe& first = probes[0].importance == 2 ? probes[0] : probes[1];
    const DeferredReflectionProbe& second = probes[0].importance == 2 ? probes[1] : probes[0];
    EXPECT_EQ(first.center, Vector3f(1, 2, 3));
    // Extents are half the size the probe was given: (2, 4, 6) becomes (1, 2, 3).
    EXPECT_EQ(first.extents, Vector3f(1, 2, 3));
    EXPECT_FALSE(first.boxProjection);
    EXPECT_EQ(second.importance, 1);
    EXPECT_EQ(second.blendDistance, 0.5f);
    EXPECT_TRUE(second.boxProjection);
}

namespace
{
// The terrain module as lighting sees it: bounds for a terrain, lightmap
// shifts recorded.
class RecordingTerrainManager final : public ITerrainManager
{
public:
    // Set by the test and returned for whichever terrain is asked about, so the answer does not
    // depend on the component's transform.
    AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    std::vector<std::string> calls;

    // Most overrides exist because the interface needs them, and they return null, false or
    // nothing. Bounds queries and lightmap shifts are the calls that leave a record.
    physx::PxHeightField* GetPhysicsHeightField(Heightmap&) override { return nullptr; }
    Vector3f GetTerrainSize(Vector3f& out, const Heightmap&) override { return out; }
    bool GetInterpolatedHeight(const Object*, const Vector3f&, const Vector3f&, float&) override { return false; }
    void CullAllTerrains(Camera&, const SceneCullingParameters&) override {}
    void ResetAllTerrainLightmaps() override {}
    void AddTerrain(Terrain&) override {}
    void RemoveTerrain(Terrain&) override {}
    Terrain* GetActiveTerrain() override { return nullptr; }
    const dynamic_array<Terrain*>& GetActiveTerrains() override { return m_None; }
    void UnloadTerrainsFromGfxDevice() override {}
    void ReloadTerrainsToGfxDevice() override {}
    Velka::Material* GetTerrainBasemapMaterial(Velka::Component&) override { return nullptr; }
    Corvex::FastPropertyName GetMainTexPropertyName() override { return Corvex::FastPropertyName(); }
    AABB GetTerrainWorldBounds(AABB& out, Velka::Component& terrain) override
    {
        // Logs the class ID of the component, which proves that lighting passed the terrain itself
        // and not some other component of the anchor's game object.
        calls.push_back("bounds " + std::to_string(terrain.GetClassID()));
        out = bounds;
        return out;
    }
    // Forwards to the world bounds, so both queries leave the same "bounds" entry and the log does
    // not tell them apart.
    AABB GetTerrainBoundsForGI(AABB& out, Velka::Component& terrain) override { return GetTerrainWorldBounds(out, terrain); }
    Mesh* GetTerrainQuadMesh(Velka::Component&) override { return nullptr; }
    void CollectTreeCullingData(Camera&, dynamic_array<AABB>&, dynamic_array<SceneNode>&) override {}
    void SetTreeLODData(Camera&, const CullingParameters&, LODDataArray*, int) override {}
    void ShiftLightmapIndices(int a, int b, int c, int d) override
    {
        calls.push_back("shift " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
    }
    void OffsetSceneTerrainLightmapIndices(AwakeFromLoadQueue&, int, int) override {}
    Velka::GameObject* CreateTerrainGameObject(TerrainData*) override { return nullptr; }
    void ReregisterTerrains() override {}

private:
    // An empty member is needed because GetActiveTerrains returns a reference, which has to refer
    // to something that outlives the call.
    dynamic_array<Terrain*> m_None;
};
} // namespace

TEST_F(ReflectionProbeSelectionTest, ATerrainAnchorIsLookedUpByTheBoundsTheTerrainModuleGives)
{
    // A stand-in of the terrain component: lighting only asks its class.
    AddObjectModelClasses({[] { RegisterSceneTestClass(CLASS_ID(Terrain), &TestBehaviour<218>::Produce); }});
    // Runs after the extra class has been registered, so that the class is part of the derivation
    // order before a component of it is created.
    Velka::DerivationOrder::Build();
    // Spans 190 to 210 in x, so it can be found just through the bounds the terrain manager
    // reports, never from the renderer's own place at the origin.
    ReflectionProbe* far = NewProbe(Vector3f(200, 0, 0), Vector3f(20, 20, 20));
    ASSERT_NE(far, nullptr);
    Velka::GameObject* go = CreateGameObject("terrain", "Transform", nullptr);
    VelkaStr error;
    ASSERT_NE(AddComponentWithRequirements(*go, CLASS_ID(Terrain), nullptr, &error), nullptr) << error.c_str();
    const Transform* anchor = go->QueryComponentTransform();

    // Without the module the anchor's position moves the bounds: no probe there.
    AABB query = kRendererBounds;
    // The query box is changed in place, and null means that the anchor carries no cube probe to
    // use alone. The anchor sits at the origin, so the moved centre is still 0.
    EXPECT_EQ(GetReflectionProbeAnchor(anchor, query), nullptr);
    EXPECT_EQ(query.GetCenter(), Vector3f(0, 0, 0));

    RecordingTerrainManager terrains;
    terrains.bounds = AABB(Vector3f(200, 0, 0), Vector3f(4, 4, 4));
    SetITerrainManager(&terrains);
    // Reset because the call may replace the box. This time the whole box is replaced, extents
    // included, and not just its centre.
    query = kRendererBounds;
    EXPECT_EQ(GetReflectionProbeAnchor(anchor, query), nullptr);
    EXPECT_EQ(query, terrains.bounds);
    EXPECT_EQ(terrains.calls, std::vector<std::string>{"bounds 218"});
    std::vector<ReflectionProbeWeight> closest;
    GetClosestReflectionProbes(kRendererBounds, anchor, 1, closest);
    // The bounds passed in lie at the origin, but the terrain's box from 196 to 204 is looked up
    // instead. The far probe holds it fully, hence weight 1.
    EXPECT_EQ(Describe(closest, {{far, "far"}}), std::vector<std::string>{"far 1.000"});

    // Lightmap shifts reach the terrains after the renderers.
    terrains.calls.clear();
    ShiftLightmapIndices(2, 3, 1, 4);
    EXPECT_EQ(terrains.calls, std::vector<std::string>{"shift 2 3 1 4"});
    // The manager is a local variable behind a global pointer, so the pointer must be cleared
    // before the test returns. Keep the checks after SetITerrainManager as EXPECT, because a
    // failing ASSERT would return early and skip this line.
    SetITerrainManager(nullptr);
}
