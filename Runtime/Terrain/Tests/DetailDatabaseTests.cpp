// The detail database: the resolution rule, count rectangles across patch
// edges, layer clamps and removal, the quad prototype and its atlas uvs, and
// the patch meshes' instance counts, placement, colours and vertex limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Terrain/Fixtures/TerrainFixtures.h"
#include "Runtime/Terrain/TerrainData.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Compared as a whole string, so it has to match the database's warning to the letter.
const char* const kLimitWarning = "The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try "
                                  "decreasing detail density or detail resolution per patch.";

// A terrain of 64 x 20 x 64 units on a recording device. The fixture owns the meshes and textures
// its helpers make, so a test just calls the helpers and leaves the destruction to TearDown.
class DetailDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are global, so they are saved here and put back in TearDown to keep
        // these limits out of other tests.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        // The device is set before the first object is produced and taken away only after the last
        // one is destroyed.
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Mesh, &RegisterClass_TerrainData});
        Object::CallInitializeClass();
        m_Device.BeginFrame();
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        m_Data->GetHeightmap().SetResolution(33);
        m_Data->GetHeightmap().SetSize(Vector3f(64, 20, 64));
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        // The database lives inside the terrain data, so its cleanup has to come before that
        // object is destroyed. The textures go last, since the prototypes refer to them.
        Details().Cleanup();
        DestroySingleObject(m_Data);
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // The reference is into m_Data and is good only while that object lives.
    DetailDatabase& Details() { return m_Data->GetDetailDatabase(); }

    // Makes a square texture without setting its texels, since the tests look at sizes and uvs.
    // The fixture keeps the pointer and destroys it in TearDown.
    Texture2D* MakeTexture(int side)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->InitTexture(side, side, kTexFormatARGB32, 0);
        m_Textures.push_back(t);
        return t;
    }
    // Quad prototypes of the given render modes, each with its own texture.
    void SetQuadPrototypes(std::vector<int> modes, int side = 8)
    {
        // The position in the list is the layer number the counts use, so modes {2, 0} make layer
        // 0 mode 2 and layer 1 mode 0.
        std::vector<DetailPrototype> prototypes(modes.size());
        for (size_t i = 0; i < modes.size(); ++i)
        {
            prototypes[i].renderMode = modes[i];
            prototypes[i].prototypeTexture = MakeTexture(side);
        }
        Details().SetDetailPrototypes(prototypes.data(), int(prototypes.size()));
    }
    // Fills the whole first patch of layer with one count.
    void FillPatch(int layer, int count)
    {
        // The patch side comes from the database, so SetDetailResolution must have run first. With
        // 8 samples a side, 64 counts are written.
        const int S = Details().GetPatchSamples();
        std::vector<int> counts(size_t(S) * S, count);
        Details().SetLayers(0, 0, S, S, layer, counts.data());
    }
    // Here x and z are patch coordinates, not samples. The result is null when the patch has
    // nothing to draw in that mode, so callers check it before use; a mesh that was built is
    // remembered for TearDown.
    Mesh* Build(int mode, float density, int x = 0, int z = 0)
    {
        Mesh* mesh = Details().BuildPatchMesh(x, z, m_Data->GetHeightmap().GetSize(), mode, density);
        if (mesh != nullptr)
            m_Meshes.push_back(mesh);
        return mesh;
    }
    static std::vector<Vector3f> Positions(const Mesh& mesh)
    {
        std::vector<Vector3f> out(mesh.GetVertexCount());
        mesh.ExtractVertexArray(out.data());
        return out;
    }
    // Reads two floats per vertex. The mesh must have at least one vertex, because the address of
    // the first element is taken.
    static std::vector<Vector2f> Uv(const Mesh& mesh, int set)
    {
        std::vector<Vector2f> out(mesh.GetVertexCount());
        mesh.ExtractUvArray(set, &out[0].x, 2);
        return out;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    TerrainData* m_Data = nullptr;
    std::vector<Texture2D*> m_Textures;
    std::vector<Mesh*> m_Meshes;
};
} // namespace

// The patch count divides by the samples asked for, before they are limited to 8 ... 1000. So 1024
// with 4 gives 256 patches of 8 samples, not 128. Negative quotients and a zero divisor give no
// patches, and 100 / 2000 rounds down to none.
TEST_F(DetailDatabaseTest, ResolutionRule)
{
    struct Case
    {
        int resolution, perPatch, patches, samples;
    } cases[] = {{1024, 16, 64, 16}, {1024, 4, 256, 8}, {1024, 0, 0, 8}, {1024, -4, 0, 8}, {100, 2000, 0, 1000}, {-64, 8, 0, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.resolution << ", " << c.perPatch);
        Details().SetDetailResolution(c.resolution, c.perPatch);
        EXPECT_EQ(Details().GetPatchCount(), c.patches);
        EXPECT_EQ(Details().GetPatchSamples(), c.samples);
        // The patch list is always the full square of the count: 64 patches a side means 4096
        // entries, and a count of 0 empties it.
        EXPECT_EQ(Details().GetPatches().size(), size_t(c.patches) * c.patches);
    }
}

TEST_F(DetailDatabaseTest, LayersAcrossPatchEdgesClampAndLeaveWhenZero)
{
    SetQuadPrototypes({2, 2, 2});
    Details().SetDetailResolution(32, 8); // 4 x 4 patches of 8 samples
    // A 4 x 3 block straddling patches (0, 0), (1, 0), (0, 1), (1, 1).
    const int w = 4, h = 3, x0 = 6, z0 = 7;
    // The block covers x 6 ... 9 and z 7 ... 9, so it crosses the patch edge at 8 on both axes.
    std::vector<int> input(w * h);
    for (int i = 0; i < w * h; ++i)
        input[i] = i * 40 - 20; // -20 ... 420: both clamps
    Details().SetLayers(x0, z0, w, h, 2, input.data());
    std::vector<int> output(w * h, -1);
    Details().GetLayer(x0, z0, w, h, 2, output.data());
    for (int i = 0; i < w * h; ++i)
        EXPECT_EQ(output[i], std::clamp(input[i], 0, 255)) << i;
    // The first value, -20, is stored as 0, so patch (0, 0) holds the layer only through its other
    // sample, at (7, 7). Patches in column or row 2 and beyond were never reached and must stay
    // empty.
    for (int pz = 0; pz < 4; ++pz)
        for (int px = 0; px < 4; ++px)
            EXPECT_EQ(Details().IsPatchEmpty(px, pz), px > 1 || pz > 1) << px << "," << pz;

    // Layer 0 in one patch only: the supported layers of a rectangle are
    // those of the patches it touches, ascending.
    const int one = 5;
    // Layer 0 is written after layer 2, so the ascending answer below does not simply follow the
    // order of the writes.
    Details().SetLayers(1, 1, 1, 1, 0, &one);
    int layers[3] = {-1, -1, -1};
    EXPECT_EQ(Details().GetSupportedLayers(0, 0, 32, 32, layers), 2);
    EXPECT_EQ(layers[0], 0);
    EXPECT_EQ(layers[1], 2);
    // This rectangle is exactly patch (2, 2), which no write has touched.
    EXPECT_EQ(Details().GetSupportedLayers(16, 16, 8, 8, layers), 0);

    // Zeroing the block removes the layer; patch (1, 1) held nothing else.
    std::vector<int> zeros(w * h, 0);
    Details().SetLayers(x0, z0, w, h, 2, zeros.data());
    EXPECT_TRUE(Details().IsPatchEmpty(1, 1));
    EXPECT_FALSE(Details().IsPatchEmpty(0, 0));
    // Patch (0, 0) keeps layer 0 alone. Its count array must shrink along with the layer list, to
    // one block of 8 x 8 = 64.
    EXPECT_EQ(Details().GetPatches()[0].layerIndices.size(), 1u);
    EXPECT_EQ(Details().GetPatches()[0].numberOfObjects.size(), 64u);
    // Neither adding nor removing a layer through SetLayers has left the patch marked dirty.
    EXPECT_FALSE(Details().IsPatchDirty(0, 0));
}

// A column past the edge must not be taken for a patch in the next row. On this 2 x 2 grid x = 16
// is patch column 2, and the index 2 + 0 x 2 would name patch (0, 1).
TEST_F(DetailDatabaseTest, RectanglesPastTheGridsFarEdgesTouchNothing)
{
    SetQuadPrototypes({2});
    Details().SetDetailResolution(16, 8); // 2 x 2 patches of 8 samples
    std::vector<int> full(16 * 16, 7);
    Details().SetLayers(0, 0, 16, 16, 0, full.data());
    // Blocks starting on or beyond the far edges, read into a buffer with
    // guards on both sides.
    const int blocks[][2] = {{16, 0}, {0, 16}, {20, 3}, {16, 16}};
    for (const auto& block : blocks)
    {
        // The four values asked for would land at 30 ... 33. The whole buffer is expected to stay
        // -1, so GetLayer leaves the output unwritten here rather than filling in zeros.
        std::vector<int> guarded(64, -1);
        Details().GetLayer(block[0], block[1], 2, 2, 0, guarded.data() + 30);
        EXPECT_EQ(guarded, std::vector<int>(64, -1)) << block[0] << "," << block[1];
        // The grid is full of 7, so a stray write would show as a 1 in the read after the loop.
        const int ones[4] = {1, 1, 1, 1};
        Details().SetLayers(block[0], block[1], 2, 2, 0, ones);
    }
    std::vector<int> after(16 * 16, -1);
    Details().GetLayer(0, 0, 16, 16, 0, after.data());
    EXPECT_EQ(after, full);
}

// Covers two refusals: a database without a resolution, and a layer number outside the prototype
// list.
TEST_F(DetailDatabaseTest, LayerErrorsChangeNothing)
{
    SetQuadPrototypes({2});
    const int value = 3;
    {
        // The inner scope ends this capture before the second half starts, so each half counts
        // only its own messages. SetLayers and GetSupportedLayers report the same error, hence two
        // copies.
        LogCapture log;
        Details().SetLayers(0, 0, 1, 1, 0, &value);
        int layers[1];
        EXPECT_EQ(Details().GetSupportedLayers(0, 0, 1, 1, layers), 0);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(2, "Terrain has zero detail resolution"));
    }
    Details().SetDetailResolution(16, 8);
    LogCapture log;
    // With one prototype, only layer 0 is valid; these are the nearest numbers on either side.
    for (int layer : {-1, 1})
        Details().SetLayers(0, 0, 1, 1, layer, &value);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(2, "Detail index out of bounds in DetailDatabase.SetLayers"));
    EXPECT_TRUE(Details().IsPatchEmpty(0, 0));
}

TEST_F(DetailDatabaseTest, LayersWithoutPrototypeGoWithOneErrorEachAscending)
{
    SetQuadPrototypes({2, 2});
    Details().SetDetailResolution(16, 8);
    // The patches are filled by hand, because SetLayers refuses a layer without a prototype.
    auto& patches = Details().GetPatches();
    // One layer's counts for a patch of 8 x 8 samples, all the same value, so each block can be
    // recognised after a removal.
    const auto block = [](UInt8 v) { return std::vector<UInt8>(64, v); };
    // Patch 0: layers 5, 1, 2; patch 1: 5, 0.
    patches[0].layerIndices = {5, 1, 2};
    patches[1].layerIndices = {5, 0};
    // Block k in numberOfObjects belongs to layerIndices[k], so the blocks are appended in the
    // same order as the layers. In patch 0, layer 5 holds 9s, layer 1 holds 1s and layer 2 holds
    // 8s.
    for (auto [patch, values] : {std::pair{0, std::vector<UInt8>{9, 1, 8}}, std::pair{1, std::vector<UInt8>{9, 3}}})
        for (UInt8 v : values)
        {
            auto b = block(v);
            patches[patch].numberOfObjects.insert(patches[patch].numberOfObjects.end(), b.begin(), b.end());
        }
    LogCapture log;
    Details().RemoveLayersWithoutPrototype();
    // Layer 5 is in both patches but is reported once, and layer 2 comes before it although patch
    // 0 lists 5 first.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Detail removed: invalid detail layer 2", "Detail removed: invalid detail layer 5"}));
    ASSERT_EQ(patches[0].layerIndices.size(), 1u);
    EXPECT_EQ(patches[0].layerIndices[0], 1);
    // The survivor was the middle block of three. Its counts have to move to the front with it, or
    // layer 1 would end up with another layer's numbers.
    EXPECT_EQ(std::vector<UInt8>(patches[0].numberOfObjects.begin(), patches[0].numberOfObjects.end()), block(1));
    ASSERT_EQ(patches[1].layerIndices.size(), 1u);
    EXPECT_EQ(std::vector<UInt8>(patches[1].numberOfObjects.begin(), patches[1].numberOfObjects.end()), block(3));
}

TEST_F(DetailDatabaseTest, QuadPrototypeTakesItsAtlasRectangle)
{
    SetQuadPrototypes({2, 0}, 16);
    // A copy of the list as the database holds it, so that a third prototype with nothing to draw
    // can be added and all three set again.
    std::vector<DetailPrototype> withMissing(Details().GetDetailPrototypes().begin(), Details().GetDetailPrototypes().end());
    withMissing.push_back(DetailPrototype{}); // neither texture nor mesh
    withMissing.back().usePrototypeMesh = 0;
    Details().SetDetailPrototypes(withMissing.data(), int(withMissing.size()));
    const auto& prototypes = Details().GetDetailPrototypes();
    Texture2D* atlas = Details().GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetHideFlags(), 61);
    EXPECT_EQ(atlas->GetWrapMode(), kTexWrapClamp);
    // The prototype without a source keeps its slot but gets no geometry, so the layer numbers of
    // the others do not shift.
    EXPECT_TRUE(prototypes[2].vertices.empty());
    for (int i = 0; i < 2; ++i)
    {
        const DetailPrototype& p = prototypes[i];
        ASSERT_EQ(p.vertices.size(), 4u);
        // Vertex 0 is a bottom corner, 1 the top corner above it and 2 the top corner diagonally
        // opposite 0. The bottom has grey 160 and alpha 0, the top alpha 255.
        EXPECT_EQ(p.vertices[1], Vector3f(-0.5f, 1, 0));
        EXPECT_EQ(p.colors[0].r, 160);
        EXPECT_EQ(p.colors[0].a, 0);
        EXPECT_EQ(p.colors[2].a, 255);
        EXPECT_EQ(std::vector<UInt16>(p.triangles.begin(), p.triangles.end()), (std::vector<UInt16>{0, 1, 2, 2, 3, 0}));
        // Two 16-texel images side by side in a 32 x 16 atlas (or stacked):
        // each quad's uvs span half of one axis.
        const float du = p.uvs[2].x - p.uvs[0].x, dv = p.uvs[2].y - p.uvs[0].y;
        // Multiplying the two spans makes the check independent of how the atlas was laid out: 0.5
        // x 1 side by side and 1 x 0.5 stacked give the same result.
        EXPECT_FLOAT_EQ(du * dv, 0.5f) << i;
    }
    // The spans alone would also fit two quads sharing one rectangle, so the corners have to
    // differ.
    EXPECT_NE(prototypes[0].uvs[0], prototypes[1].uvs[0]);
    // The atlas has room for the two images and nothing else, 512 texels in all. The prototype
    // without a texture takes up no space in it.
    EXPECT_EQ(atlas->GetDataWidth() * atlas->GetDataHeight(), 2 * 16 * 16);
}

// Count 1 everywhere: density 1 gives one instance per sample, 0 none, and
// 0.5 exactly the samples whose dither value is 33 or more.
TEST_F(DetailDatabaseTest, DensityPicksSamplesByDither)
{
    // One prototype and one instance per sample, so the vertex count divided by four is the number
    // of samples picked.
    SetQuadPrototypes({2});
    Details().SetDetailResolution(64, 8);
    FillPatch(0, 1);
    // A patch with counts but no chosen instance gives no mesh at all, not an empty one.
    EXPECT_EQ(Build(kDetailMeshGrass, 0.0f), nullptr);
    Mesh* full = Build(kDetailMeshGrass, 1.0f);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetVertexCount(), 64u * 4);
    EXPECT_EQ(full->GetHideFlags(), 61);
    Mesh* half = Build(kDetailMeshGrass, 0.5f);
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(half->GetVertexCount(), 32u * 4);
    // The second uv is the instance's place on the terrain: its sample.
    std::vector<bool> seen(64, false);
    const std::vector<Vector2f> places = Uv(*half, 1);
    // The four vertices of a quad share one place, so only the first of each four is read.
    for (size_t i = 0; i < places.size(); i += 4)
    {
        // The grid has 64 samples a side and an instance lies somewhere inside its sample, so
        // truncating recovers the number: a place between 3/64 and 4/64 gives 3.
        const int x = int(places[i].x * 64), z = int(places[i].y * 64);
        ASSERT_TRUE(x >= 0 && x < 8 && z >= 0 && z < 8);
        seen[size_t(z * 8 + x)] = true;
    }
    // The dither table is indexed [x][z], while the seen flags run row by row as z x 8 + x.
    // Swapping one of them would test the transposed pattern.
    for (int z = 0; z < 8; ++z)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(seen[size_t(z * 8 + x)], kDetailDitherTable[x][z] >= 33) << x << "," << z;
}

TEST_F(DetailDatabaseTest, SamePatchBuildsTheSameMeshAndOtherModesStayOut)
{
    // Layer 0 is grass and layer 1 is billboards, both in the same patch, so a build has to pick
    // by render mode.
    SetQuadPrototypes({2, 0});
    Details().SetDetailResolution(64, 8);
    FillPatch(0, 3);
    FillPatch(1, 2);
    // Three instances at density 0.7 come to 2.1 a sample, a fraction, so the dither takes part as
    // well as the random placement. Equal meshes show that a build carries no random state over to
    // the next.
    Mesh* a = Build(kDetailMeshGrass, 0.7f);
    Mesh* b = Build(kDetailMeshGrass, 0.7f);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Positions(*a), Positions(*b));
    EXPECT_EQ(Uv(*a, 0), Uv(*b, 0));
    std::vector<ColorRGBA32> ca(a->GetVertexCount()), cb(b->GetVertexCount());
    a->ExtractColorArray(ca.data());
    b->ExtractColorArray(cb.data());
    EXPECT_EQ(0, std::memcmp(ca.data(), cb.data(), ca.size() * sizeof(ColorRGBA32)));
    // No prototype has this mode, so there is no mesh even though the patch holds counts.
    EXPECT_EQ(Build(kDetailMeshLit, 1.0f), nullptr);
    Mesh* billboards = Build(kDetailBillboard, 1.0f);
    ASSERT_NE(billboards, nullptr);
    // Two instances a sample is layer 1's count, not layer 0's 3, so the grass has stayed out: 64
    // x 2 x 4 = 512 vertices.
    EXPECT_EQ(billboards->GetVertexCount(), 64u * 2 * 4);
    // The vertex layout depends on the mode: billboards carry tangents and grass does not.
    EXPECT_TRUE(billboards->HasChannel(kShaderChannelTangent));
    EXPECT_FALSE(a->HasChannel(kShaderChannelTangent));
}

// The first instance of sample (0, 0) of patch (1, 2) worked out from the
// seed, the generator and the noise, then checked against the mesh.
TEST_F(DetailDatabaseTest, FirstInstanceFollowsSeedNoiseAndColours)
{
    SetQuadPrototypes({2});
    DetailPrototype p = Details().GetDetailPrototypes()[0];
    // The width is fixed and the height runs from 1 to 3, so the height of the quad reveals the
    // health value.
    p.minWidth = p.maxWidth = 1.0f;
    p.minHeight = 1.0f;
    p.maxHeight = 3.0f;
    p.noiseSpread = 0.3f;
    Details().SetDetailPrototypes(&p, 1);
    Details().SetDetailResolution(32, 8); // N = 4
    const int one = 1;
    // Sample (8, 16) on the whole grid is sample (0, 0) of patch (1, 2) with 8 samples a patch.
    Details().SetLayers(8, 16, 1, 1, 0, &one);
    Mesh* mesh = Build(kDetailMeshGrass, 1.0f, 1, 2);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);

    // Seed (N x px + pz) x 1013 + sample index, expanded as the generator does.
    uint32_t s[4];
    // The sample index is 0 here and adds nothing, so the seed is 6 x 1013 = 6078. The other three
    // words are derived from it in unsigned arithmetic, which wraps as intended.
    s[0] = (4 * 1 + 2) * 1013;
    for (int i = 1; i < 4; ++i)
        s[i] = s[i - 1] * 1812433253u + 1u;
    auto next = [&]() {
        // The oldest word must be read before the state shifts down, since the next line
        // overwrites it.
        const uint32_t t = s[0] ^ (s[0] << 11);
        s[0] = s[1];
        s[1] = s[2];
        s[2] = s[3];
        s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
        // The low 23 bits divided by 2 to the 23rd give a value from 0 up to, but not including,
        // 1.
        return float(s[3] & 0x7FFFFF) / 8388608.0f;
    };
    // The first draw is x and the second is z, and swapping them would move the instance. One
    // sample is 1/32 of the terrain; patch 1 of 4 starts at 0.25 and patch 2 at 0.5.
    const float u = next() / 32.0f + 0.25f, w = next() / 32.0f + 0.5f;
    const Vector3f size = m_Data->GetHeightmap().GetSize();
    const float px = size.x * u, pz = size.z * w;
    // The noise is sampled in world units times the spread, then rescaled: -0.69 becomes 0 and
    // 0.793 becomes 1.
    const float t = (PerlinNoise2D(px * 0.3f, pz * 0.3f) + 0.69f) / 1.483f;
    const Vector2f place = Uv(*mesh, 1)[0];
    EXPECT_FLOAT_EQ(place.x, u);
    EXPECT_FLOAT_EQ(place.y, w);

    // Blends from the dry to the healthy colour, clamps, then rounds to the nearest byte: 0.5
    // gives 127.5 + 0.5, so 128.
    const auto byte = [&](float dry, float healthy) {
        return int(std::floor(std::clamp(dry * (1 - t) + healthy * t, 0.0f, 1.0f) * 255.0f + 0.5f));
    };
    std::vector<ColorRGBA32> colors(4);
    mesh->ExtractColorArray(colors.data());
    // Top vertex: white prototype colour, so (255 x (c + 1)) >> 8 = c.
    EXPECT_EQ(colors[1].r, byte(p.dryColor.r, p.healthyColor.r));
    EXPECT_EQ(colors[1].g, byte(p.dryColor.g, p.healthyColor.g));
    EXPECT_EQ(colors[1].b, byte(p.dryColor.b, p.healthyColor.b));
    // Bottom vertex: grey 160.
    EXPECT_EQ(colors[0].g, (160 * (byte(p.dryColor.g, p.healthyColor.g) + 1)) >> 8);
    // The height follows the same health value; the bottom sits on the terrain.
    const std::vector<Vector3f> positions = Positions(*mesh);
    // Health 0 gives the minimum height of 1 and health 1 the maximum of 3. Taking the difference
    // of two vertices removes the terrain's own height.
    EXPECT_NEAR((positions[1] - positions[0]).y, 1.0f + 2.0f * t, 1e-4f);
    EXPECT_NEAR(positions[0].y, m_Data->GetHeightmap().GetInterpolatedHeight(u, w), 1e-4f);
    // Mode 2 takes the terrain's normal.
    std::vector<Vector3f> normals(4);
    mesh->ExtractNormalArray(normals.data());
    const Vector3f n = m_Data->GetHeightmap().GetInterpolatedNormal(u, w);
    EXPECT_NEAR(normals[2].y, n.y, 1e-5f);
}

// 16250 four-vertex instances fill a patch to 65000 vertices; one more warns
// and is dropped, and a second layer then gets nothing.
TEST_F(DetailDatabaseTest, VertexLimitCutsTheLayer)
{
    SetQuadPrototypes({2, 2});
    Details().SetDetailResolution(64, 8);
    std::vector<int> counts(64, 255);
    // 63 samples of 255 make 16065 instances, which leaves 185 for the last one.
    counts[63] = 16250 - 63 * 255;
    Details().SetLayers(0, 0, 8, 8, 0, counts.data());
    {
        // Landing exactly on the limit is allowed and must not warn. The scope closes this capture
        // before the overfull build below.
        LogCapture log;
        Mesh* mesh = Build(kDetailMeshGrass, 1.0f);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetVertexCount(), 65000u);
        EXPECT_TRUE(log.Messages(LogType_Warning).empty());
    }
    // 186 is still under the 255 a sample can hold, so the extra instance really is stored. It
    // would bring the patch to 65004 vertices.
    counts[63] += 1;
    Details().SetLayers(0, 0, 8, 8, 0, counts.data());
    FillPatch(1, 40);
    LogCapture log;
    Mesh* mesh = Build(kDetailMeshGrass, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 65000u);
    std::vector<uint32_t> indices;
    mesh->GetTriangles(indices);
    // Six indices per quad, so the indices have to be cut together with the vertices. None may
    // point past the last vertex, 64999.
    EXPECT_EQ(indices.size(), 16250u * 6);
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 64999u);
    // One warning for each layer that was cut: layer 0 lost a single instance, layer 1 all 64 x 40
    // of its own.
    EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>(2, kLimitWarning));
}

// Here the call only logs an error, and the prototype list has to come through unchanged.
TEST_F(DetailDatabaseTest, RemovingAPrototypeIsEditorOnly)
{
    SetQuadPrototypes({2});
    LogCapture log;
    Details().RemoveDetailPrototype(0);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"only implemented in editor"});
    EXPECT_EQ(Details().GetDetailPrototypes().size(), 1u);
}

// Stored grids that disagree with their patch lists shrink to what the file
// holds; short count blocks drop their layer, long ones are trimmed.
TEST_F(DetailDatabaseTest, ConsistencyCheckMakesStoredGridsSafe)
{
    // Two prototypes, so layers 0 and 1 are both valid and only the size of their count blocks
    // decides what stays in the second half.
    SetQuadPrototypes({2, 2});
    struct Case
    {
        int storedCount, storedSamples;
        size_t patches;
        int count, samples;
    } cases[] = {{5, 8, 4, 2, 8}, {2, 0, 4, 2, 8}, {3, 2000, 10, 3, 1000}, {-3, 8, 0, 0, 8}, {100000, 8, 1, 1, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.storedCount << " " << c.storedSamples);
        StoredTerrainData stored;
        stored.patchCount = c.storedCount;
        stored.patchSamples = c.storedSamples;
        stored.patches.resize(c.patches);
        stored.detailPrototypes.resize(2);
        FillHillsHeightmap(stored, 1, Vector3f(1, 10, 1));
        SerializedFixture fixture;
        MakeFixture(stored, fixture);
        // The bad values come in through a read, as from a file, because SetDetailResolution would
        // limit them itself.
        SafeReadFixture(*m_Data, fixture);
        auto& patches = Details().GetPatches();
        Details().CheckConsistency();
        EXPECT_EQ(Details().GetPatchCount(), c.count);
        EXPECT_EQ(Details().GetPatchSamples(), c.samples);
        EXPECT_EQ(patches.size(), size_t(c.count) * c.count);
    }
    Details().SetDetailResolution(16, 8);
    // Taken after the resolution is set, which makes the grid this refers into.
    auto& patch = Details().GetPatches()[0];
    patch.layerIndices = {0, 1};
    // 74 counts are one full block for layer 0 and 10 of the 64 that layer 1 needs, so layer 1
    // goes and its 10 leftovers go with it.
    patch.numberOfObjects.assign(64 + 10, 1); // layer 1's block is short
    Details().GetPatches()[1].layerIndices = {1};
    // Layer 1 is complete here, so it stays and only the 136 counts past the first 64 are cut.
    // That is why a single error is expected below.
    Details().GetPatches()[1].numberOfObjects.assign(200, 2); // longer than one block
    LogCapture log;
    Details().CheckConsistency();
    EXPECT_EQ(patch.layerIndices.size(), 1u);
    EXPECT_EQ(patch.numberOfObjects.size(), 64u);
    EXPECT_EQ(Details().GetPatches()[1].numberOfObjects.size(), 64u);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Detail removed: invalid detail layer 1"});
}

// The atlas packed while loading keeps its rectangles for the next refresh,
// which gives the prototypes the same uvs a refresh packing them would; a
// list with a missing texture packs nothing.
TEST_F(DetailDatabaseTest, PreloadedAtlasFinishesOnTheNextRefresh)
{
    SetQuadPrototypes({2, 2}, 16);
    // The uvs from an ordinary refresh are kept as the reference. Prototype 1 is used because its
    // rectangle differs from prototype 0's.
    const std::vector<Vector2f> packed(Details().GetDetailPrototypes()[1].uvs.begin(), Details().GetDetailPrototypes()[1].uvs.end());
    Details().Cleanup();
    auto& preload = Details().GetPreloadTextureAtlasData();
    // The second reference names an ID that no object has, as a texture that failed to load would.
    preload = {PPtr<Texture2D>(m_Textures[0]), PPtr<Texture2D>(987654)};
    Details().SetupPreloadedAtlas();
    // Since nothing was packed, the prototypes stay dirty and a later refresh still has to do the
    // work.
    EXPECT_TRUE(Details().ArePrototypesDirty());
    EXPECT_EQ(Details().GetAtlasTexture(), nullptr);

    preload = {PPtr<Texture2D>(m_Textures[0]), PPtr<Texture2D>(m_Textures[1])};
    Details().SetupPreloadedAtlas();
    // The atlas exists right after the preload, before the prototypes have been refreshed.
    Texture2D* atlas = Details().GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetDataWidth() * atlas->GetDataHeight(), 2 * 16 * 16);
    Details().RefreshPrototypesIfDirty();
    EXPECT_FALSE(Details().ArePrototypesDirty());
    // The same texture object shows that the refresh took over the preloaded atlas instead of
    // packing a second one.
    EXPECT_EQ(Details().GetAtlasTexture(), atlas);
    EXPECT_EQ(atlas->GetWrapMode(), kTexWrapClamp);
    const auto& uvs = Details().GetDetailPrototypes()[1].uvs;
    EXPECT_EQ(std::vector<Vector2f>(uvs.begin(), uvs.end()), packed);
}
