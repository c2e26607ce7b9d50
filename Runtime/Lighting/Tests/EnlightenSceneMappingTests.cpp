/*
 * Checks how a scene mapping answers lookups for renderers, systems, atlases and terrain chunks,
 * and how it stays consistent when the data of several scenes are joined and taken apart. Records
 * refer to each other by index: a system to its first renderer record and its atlas, a renderer
 * record to its system, an atlas or a terrain group to its first system. Append therefore has to
 * shift the indices of what it adds, and RemoveSceneRange those of what follows the gap. The last
 * test covers a separate calculation, the realtime lightmap scale and offset of one renderer.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// A renderer with no materials that draws nothing. The static batch index is the one thing that
// varies, because CalculateRendererDynamicLightmapST gives a different answer for a batched
// renderer.
class MappingTestRenderer : public BaseRenderer
{
public:
    explicit MappingTestRenderer(int staticBatchIndex) : BaseRenderer(kRendererMesh), m_StaticBatchIndex(staticBatchIndex) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Velka::Material> GetMaterial(int) const override { return PPtr<Velka::Material>(); }
    int GetStaticBatchIndex() const override { return m_StaticBatchIndex; }
    void UpdateTransformInfo() override {}

private:
    // Zero stands for a renderer outside any static batch; the batching test uses 3 for one
    // inside.
    int m_StaticBatchIndex;
};

// Different arguments give different hashes, and the fixed last word keeps even H(0) from being
// all zeros.
Hash128 H(uint32_t a) { return Hash128(a, 0, 0, 7); }

// Scene k's mapping: systems and atlases as given, renderers from 100 k.
EnlightenSceneMapping SceneMapping(int k, int systems, int atlases) { return MakeFixtureSceneMapping(k, systems, atlases, 100 * k); }
} // namespace

TEST(EnlightenSceneMapping, AnEmptyMappingReportsAbsenceEverywhere)
{
    EnlightenSceneMapping m;
    EXPECT_EQ(m.GetRenderer(5), nullptr);
    EXPECT_FALSE(m.GetRendererInstanceHash(5).IsValid());
    EXPECT_FALSE(m.GetInputSystemHash(5).IsValid());
    EXPECT_FALSE(m.GetTerrainInstanceHash(5).IsValid());
    EXPECT_EQ(m.GetSystemIndex(H(1)), -1);
    EXPECT_EQ(m.GetSystem(H(1)), nullptr);
    EXPECT_EQ(m.GetSystemRenderers(0), nullptr);
    EXPECT_EQ(m.GetSystemRendererCount(0), 0);
    EXPECT_EQ(m.GetSystemAtlas(H(1)), nullptr);
    int first = 9, nx = 9, ny = 9;
    EXPECT_FALSE(m.GetTerrainChunks(5, first, &nx, &ny));
    Vector4f st(9, 9, 9, 9);
    EXPECT_FALSE(m.GetTerrainChunkScaleOffset(st, 5, H(1)));
    EXPECT_FALSE(m.GetTerrainChunkCounts(H(1), nx, ny));
    // The list starts with three entries, so the empty result shows that the call replaces its
    // content and does not append.
    std::vector<Hash128> hashes(3);
    m.GetRadiositySystemHashes(hashes);
    EXPECT_TRUE(hashes.empty());
    // The pair (-1, 0) means that no atlas index moved; here there is not even a range 0 to
    // remove.
    EXPECT_EQ(m.RemoveSceneRange(0), std::make_pair(-1, 0));
}

TEST(EnlightenSceneMapping, RendererAndSystemLookups)
{
    // Three systems in one atlas; renderer 300 has a record in system 0 and
    // a later one in system 2: the lower record answers.
    const EnlightenSceneMapping m = SceneMapping(3, 3, 1);
    // Four records for three systems: systems 0 and 1 hold one each, system 2 holds two, at 2 and
    // 3.
    ASSERT_EQ(m.GetRenderers().size(), 4u);
    const EnlightenRendererInformation* first = m.GetRenderer(300);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, &m.GetRenderers()[0]);
    EXPECT_EQ(m.GetRendererInstanceHash(300), m.GetRenderers()[0].instanceHash);
    // The two records of renderer 300 have different instance hashes, so this proves which of them
    // answered.
    EXPECT_NE(m.GetRendererInstanceHash(300), m.GetRenderers()[3].instanceHash);
    // The lookup goes from the renderer to its record and by the record's systemId to the system:
    // 302 leads to system 1.
    EXPECT_EQ(m.GetInputSystemHash(302), m.GetSystems()[1].inputSystemHash);
    EXPECT_EQ(m.GetRenderer(301), nullptr);
    EXPECT_FALSE(m.GetInputSystemHash(301).IsValid());

    const Hash128 second = m.GetSystems()[1].inputSystemHash;
    EXPECT_EQ(m.GetSystemIndex(second), 1);
    EXPECT_EQ(m.GetSystem(second), &m.GetSystems()[1]);
    // Systems are addressed by index here. Indices outside 0 to 2, negative ones included, must
    // give null and a count of 0 and not read past the arrays.
    const struct
    {
        int system;
        const EnlightenRendererInformation* renderers;
        int count;
    } rows[] = {
        {-1, nullptr, 0}, {0, &m.GetRenderers()[0], 1}, {2, &m.GetRenderers()[2], 2}, {3, nullptr, 0}, {99, nullptr, 0},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(m.GetSystemRenderers(row.system), row.renderers) << row.system;
        EXPECT_EQ(m.GetSystemRendererCount(row.system), row.count) << row.system;
    }
    EXPECT_EQ(m.GetSystemAtlas(second), &m.GetSystemAtlases()[0]);
    // The cast picks the overload that takes a system record; a null record has no atlas.
    EXPECT_EQ(m.GetSystemAtlas(static_cast<const EnlightenSystemInformation*>(nullptr)), nullptr);
    std::vector<Hash128> hashes;
    m.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(hashes[i], m.GetSystems()[i].radiositySystemHash);
}

TEST(EnlightenSceneMapping, AppendShiftsOnlyTheAppendedRecordsAndRemovingAMiddleSceneRenumbersTheRest)
{
    // Scenes 1 (2 systems, 1 atlas), 2 (2 systems, 2 atlases), 3 (1, 1).
    EnlightenSceneMapping m = SceneMapping(1, 2, 1);
    // Puts all systems present into one range, {11, 0, 2}, so that the next Append starts its
    // range at system 2.
    m.ResetSceneRanges(11);
    m.Append(12, SceneMapping(2, 2, 2));
    const EnlightenSceneMapping before = m;
    m.Append(13, SceneMapping(3, 1, 1));
    // A range is the scene's id, its first system and its number of systems, so each start is the
    // sum of the counts before it: 0, 2, 2 + 2 = 4.
    EXPECT_EQ(m.GetSceneRanges(), (SceneDataRanges{{11, 0, 2}, {12, 2, 2}, {13, 4, 1}}));
    ASSERT_EQ(m.GetSystems().size(), 5u);
    // The records already there are untouched.
    for (size_t i = 0; i < before.GetSystems().size(); ++i)
    {
        EXPECT_EQ(m.GetSystems()[i].rendererIndex, before.GetSystems()[i].rendererIndex);
        EXPECT_EQ(m.GetSystems()[i].atlasIndex, before.GetSystems()[i].atlasIndex);
    }
    // Scene 3's system: its renderers after the six earlier records, its
    // atlas after the three earlier atlases.
    EXPECT_EQ(m.GetSystems()[4].rendererIndex, 6u);
    EXPECT_EQ(m.GetSystems()[4].atlasIndex, 3);
    EXPECT_EQ(m.GetSystemAtlases()[3].firstSystemId, 4);
    // Renderer records are shifted as well: scene 3's system 0 became system 4, after the four
    // systems of scenes 1 and 2.
    EXPECT_EQ(m.GetRenderer(300)->systemId, 4);
    EXPECT_EQ(m.GetRenderer(200)->systemId, 2);

    // Removing scene 2 removes its two atlases: atlases from 3 on (old
    // numbering) move down by 2.
    EXPECT_EQ(m.RemoveSceneRange(1), std::make_pair(3, -2));
    // The argument of RemoveSceneRange is a position in this list, not a scene id: 1 took out the
    // range with id 12, and the start of the range after it dropped from 4 to 2.
    EXPECT_EQ(m.GetSceneRanges(), (SceneDataRanges{{11, 0, 2}, {13, 2, 1}}));
    ASSERT_EQ(m.GetSystems().size(), 3u);
    ASSERT_EQ(m.GetSystemAtlases().size(), 2u);
    EXPECT_EQ(m.GetRenderer(200), nullptr);
    const EnlightenRendererInformation* third = m.GetRenderer(300);
    ASSERT_NE(third, nullptr);
    // Each index of scene 3 drops by what scene 2 held: system 4 - 2 = 2, renderer record 6 - 3 =
    // 3, atlas 3 - 2 = 1.
    EXPECT_EQ(third->systemId, 2);
    EXPECT_EQ(m.GetSystems()[2].rendererIndex, 3u);
    EXPECT_EQ(m.GetSystems()[2].atlasIndex, 1);
    EXPECT_EQ(m.GetSystemAtlases()[1].firstSystemId, 2);
    EXPECT_EQ(m.GetSystemRenderers(2), third);
    EXPECT_EQ(m.GetInputSystemHash(300), m.GetSystems()[2].inputSystemHash);

    // The last range, and a range of no systems, shift nothing.
    EnlightenSceneMapping::AddSceneRange(m.GetSceneRanges(), 14, 3, 0);
    // Position 2 is the empty range just added, so the three systems stay. The next call removes
    // scene 3, now last, with its system and atlas; no atlas comes after it, so again no shift is
    // reported.
    EXPECT_EQ(m.RemoveSceneRange(2), std::make_pair(-1, 0));
    EXPECT_EQ(m.GetSystems().size(), 3u);
    EXPECT_EQ(m.RemoveSceneRange(1), std::make_pair(-1, 0));
    EXPECT_EQ(m.GetSceneRanges(), (SceneDataRanges{{11, 0, 2}}));
    EXPECT_EQ(m.GetSystems().size(), 2u);
    EXPECT_EQ(m.GetRenderer(300), nullptr);
    // FindSceneRange turns a scene id into the position that RemoveSceneRange takes, or -1 once
    // the scene is gone.
    EXPECT_EQ(EnlightenSceneMapping::FindSceneRange(m.GetSceneRanges(), 11), 0);
    EXPECT_EQ(EnlightenSceneMapping::FindSceneRange(m.GetSceneRanges(), 13), -1);
}

TEST(EnlightenSceneMapping, TerrainChunksGiveScaleAndOffsetPerChunk)
{
    // A terrain (instance 500) of 2 x 2 chunk systems after one other system.
    EnlightenSceneMapping::Renderers renderers;
    EnlightenSceneMapping::Systems systems;
    // System s has exactly one renderer record, also at index s. System 0 belongs to renderer 77,
    // systems 1 to 4 to the terrain 500; input hashes are H(10) to H(14), instance hashes H(40) to
    // H(44).
    for (int s = 0; s < 5; ++s)
    {
        EnlightenRendererInformation info;
        info.renderer.SetInstanceID(s == 0 ? 77 : 500);
        info.systemId = s;
        info.instanceHash = H(40 + uint32_t(s));
        renderers.push_back(info);
        EnlightenSystemInformation system;
        system.rendererIndex = unsigned(s);
        system.rendererSize = 1;
        system.inputSystemHash = H(10 + uint32_t(s));
        systems.push_back(system);
    }
    EnlightenSceneMapping m;
    // The group {1, 2, 2} begins at system 1 and has 2 chunks in x and 2 in y.
    m.SetData(renderers, systems, {EnlightenSystemAtlasInformation{}}, {EnlightenTerrainChunksInformation{1, 2, 2}});

    // A chunk's number is its system index less the group's first, counted along x first. H(13) is
    // system 3, so chunk 2: x = 2 % 2 = 0, y = 2 / 2 = 1, offset (0, 0.5), with scale 1/2 each
    // way. H(10) is a system outside the group.
    const struct
    {
        uint32_t hash;
        bool found;
        Vector4f st;
    } rows[] = {
        {11, true, Vector4f(0.5f, 0.5f, 0.0f, 0.0f)},
        {12, true, Vector4f(0.5f, 0.5f, 0.5f, 0.0f)},
        {13, true, Vector4f(0.5f, 0.5f, 0.0f, 0.5f)},
        {14, true, Vector4f(0.5f, 0.5f, 0.5f, 0.5f)},
        {10, false, Vector4f()},
    };
    for (const auto& row : rows)
    {
        Vector4f st(-1, -1, -1, -1);
        EXPECT_EQ(m.GetTerrainChunkScaleOffset(st, 500, H(row.hash)), row.found) << row.hash;
        if (row.found)
        {
            EXPECT_EQ(st, row.st) << row.hash;
        }
    }
    Vector4f st;
    // H(11) is a chunk, but renderer 77 has no chunk group, so both the renderer and the hash must
    // fit.
    EXPECT_FALSE(m.GetTerrainChunkScaleOffset(st, 77, H(11)));
    int first = -1, nx = 0, ny = 0;
    EXPECT_TRUE(m.GetTerrainChunks(500, first, &nx, &ny));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(nx, 2);
    EXPECT_EQ(ny, 2);
    // The two count outputs may be left out.
    EXPECT_TRUE(m.GetTerrainChunks(500, first));
    EXPECT_FALSE(m.GetTerrainChunks(77, first));
    EXPECT_TRUE(m.GetTerrainChunkCounts(H(11), nx, ny));
    // Counts are found by the hash of the group's first chunk alone; H(12) is its second chunk.
    EXPECT_FALSE(m.GetTerrainChunkCounts(H(12), nx, ny));
    // The terrain's hash is its first chunk's record; other renderers go by
    // their own record.
    EXPECT_EQ(m.GetTerrainInstanceHash(500), H(41));
    EXPECT_EQ(m.GetTerrainInstanceHash(77), H(40));

    // Three-way chunk rows: the reciprocals round once to single precision.
    m.SetData(renderers, systems, {EnlightenSystemAtlasInformation{}}, {EnlightenTerrainChunksInformation{1, 3, 1}});
    // System 3 is chunk 2 in a row of three, so the x offset is twice the rounded third. Doubling
    // a float is exact, which lets the test ask for equality.
    ASSERT_TRUE(m.GetTerrainChunkScaleOffset(st, 500, H(13)));
    EXPECT_EQ(st, Vector4f(float(1.0 / 3.0), 1.0f, float(2.0 * double(float(1.0 / 3.0))), 0.0f));

    // Removing the range that holds the chunk systems drops the group.
    m.ResetSceneRanges(1);
    // A copy serves as the source, so Append does not read from the mapping it is growing.
    EnlightenSceneMapping other = m;
    m.Append(2, other);
    ASSERT_EQ(m.GetTerrainChunkGroups().size(), 2u);
    // The appended group starts after the five systems already there: 1 + 5 = 6. Removing those
    // five brings it back to 1.
    EXPECT_EQ(m.GetTerrainChunkGroups()[1].firstSystemId, 6);
    EXPECT_EQ(m.RemoveSceneRange(0), std::make_pair(1, -1));
    ASSERT_EQ(m.GetTerrainChunkGroups().size(), 1u);
    EXPECT_EQ(m.GetTerrainChunkGroups()[0].firstSystemId, 1);
}

TEST(EnlightenSceneMapping, StaticallyBatchedRenderersUndoTheirOwnRealtimeTiling)
{
    EnlightenRendererInformation info;
    info.dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
    MappingTestRenderer batched(3), single(0);
    batched.SetLightmapSTNoDirty(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), kDynamicLightmap);
    single.SetLightmapSTNoDirty(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), kDynamicLightmap);
    // The renderer's own tiling is divided out: scale 1 / 0.5 = 2, then offset 0 - 0.25 * 2 = -0.5
    // in x. An unbatched or null renderer gets the system's values unchanged.
    EXPECT_EQ(EnlightenSceneMapping::CalculateRendererDynamicLightmapST(&batched, info), Vector4f(2, 2, -0.5f, 0));
    EXPECT_EQ(EnlightenSceneMapping::CalculateRendererDynamicLightmapST(&single, info), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(EnlightenSceneMapping::CalculateRendererDynamicLightmapST(nullptr, info), Vector4f(1, 1, 0, 0));
    info.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.5f);
    batched.SetLightmapSTNoDirty(Vector4f(2.0f, 4.0f, 0.5f, 1.0f), kDynamicLightmap);
    // With uneven values: scales 0.5 / 2 = 0.25 and 0.25 / 4 = 0.0625, offsets 0.125 - 0.5 * 0.25
    // = 0 and 0.5 - 1 * 0.0625 = 0.4375. The offset uses the new scale, so the scale has to come
    // first.
    EXPECT_EQ(EnlightenSceneMapping::CalculateRendererDynamicLightmapST(&batched, info), Vector4f(0.25f, 0.0625f, 0.0f, 0.4375f));
}
