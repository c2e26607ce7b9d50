// The splat database: alpha-texture counts and their first fill, the block
// reads and writes of weights in [row][column][layer] order with the block
// checks, and the resolution clamps. The recording device stands in for
// the graphics device the textures upload to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Terrain/TerrainData.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Exercises a terrain's splat database through its public calls, with textures kept on a recording
// device. Weights go in and out as floats but are stored as bytes in alpha textures, four layers
// to a texture, so comparisons allow for rounding. The tests set a resolution and layers, write or
// read blocks of weights, and then look at the textures, the logged errors or the blended base
// map. The fixture gives each test a fresh TerrainData and restores the global capabilities and
// device afterwards.
class SplatDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        SetGfxDevice(&m_Device);
        // The classes have to be registered before CallInitializeClass and before a TerrainData
        // can be produced.
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_TerrainData});
        Object::CallInitializeClass();
        m_Device.BeginFrame();
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
    }
    void TearDown() override
    {
        // Its cleanup destroys the maps it made, before the rest goes.
        DestroySingleObject(m_Data);
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    SplatDatabase& Splats() { return m_Data->GetSplatDatabase(); }
    // Replaces the whole layer list with default prototypes, which have no texture. A count of 0
    // removes the layers.
    void SetLayers(int count)
    {
        std::vector<SplatPrototype> prototypes(count);
        Splats().SetSplatPrototypes(prototypes.data(), count);
    }
    // The whole map's weights.
    std::vector<float> All()
    {
        const int r = Splats().GetAlphamapResolution();
        // Filled with -1, which is no valid weight, so an entry that GetAlphamaps fails to write
        // stands out. With 5 layers at resolution 16 there are 16 x 16 x 5 = 1280 values.
        std::vector<float> weights(size_t(r) * r * Splats().GetDepth(), -1.0f);
        EXPECT_TRUE(Splats().GetAlphamaps(0, 0, r, r, weights.data(), weights.size()));
        return weights;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    TerrainData* m_Data = nullptr;
};
} // namespace

TEST_F(SplatDatabaseTest, AlphaTexturesFollowTheLayerCount)
{
    Splats().SetAlphamapResolution(16);
    // One texture holds four layers, one per channel, so the count is layers / 4 rounded up: 5
    // layers need 2. The list grows, shrinks and ends empty, so both creation and removal are
    // covered.
    struct Case
    {
        int layers, textures;
    } cases[] = {{1, 1}, {4, 1}, {5, 2}, {8, 2}, {4, 1}, {0, 0}};
    // Holds instance IDs rather than pointers, so a destroyed texture can still be looked up.
    std::vector<int> previous;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layers);
        SetLayers(c.layers);
        ASSERT_EQ(int(Splats().GetAlphaTextures().size()), c.textures);
        for (int k = 0; k < c.textures; ++k)
        {
            Texture2D* texture = Splats().GetAlphaTexture(k);
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(std::string(texture->GetName()), "SplatAlpha " + std::to_string(k));
            EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
            EXPECT_TRUE(texture->HasMipMap());
            EXPECT_EQ(texture->GetWrapMode(), int(kTexWrapClamp));
            EXPECT_EQ(texture->GetDataWidth(), 16);
        }
        // Textures past the new count are destroyed.
        for (size_t k = c.textures; k < previous.size(); ++k)
            EXPECT_EQ(Object::IDToPointer(previous[k]), nullptr);
        previous.clear();
        for (const PPtr<Texture2D>& t : Splats().GetAlphaTextures())
            previous.push_back(t.GetInstanceID());
    }
}

TEST_F(SplatDatabaseTest, NewWeightsStartOnTheFirstLayerAndChannelsPastTheLayersStayZero)
{
    Splats().SetAlphamapResolution(16);
    SetLayers(5);
    std::vector<float> weights = All();
    // t counts texels and l the layers within one; the layer index runs fastest.
    for (size_t t = 0; t < weights.size() / 5; ++t)
        for (int l = 0; l < 5; ++l)
            ASSERT_EQ(weights[t * 5 + l], l == 0 ? 1.0f : 0.0f) << t << " " << l;

    // A block of 3 x 2 texels at (4, 7): every layer its own value.
    std::vector<float> block(3 * 2 * 5);
    // The values are whole steps of 1/255, so they survive storage as bytes. 37 and 255 share no
    // factor, so the 30 values all differ and a swapped row, column or layer is noticed. They
    // don't add up to 1 per texel and must come back as written.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float((i * 37) % 255) / 255.0f;
    ASSERT_TRUE(Splats().SetAlphamaps(4, 7, 3, 2, block.data(), block.size()));
    EXPECT_TRUE(Splats().IsBasemapDirty());
    std::vector<float> back(block.size());
    ASSERT_TRUE(Splats().GetAlphamaps(4, 7, 3, 2, back.data(), back.size()));
    for (size_t i = 0; i < block.size(); ++i)
        EXPECT_NEAR(back[i], block[i], 0.5f / 255.0f) << i;
    // Row 1, column 2 of the block is texel (6, 8) of the textures.
    ColorRGBAf second;
    ASSERT_TRUE(Splats().GetAlphaTexture(1)->GetPixels(6, 8, 1, 1, 0, &second));
    // Layer 4 is the red channel of texture 1. The index is (1 x 3 + 2) x 5 + 4 = 29, and 29 x 37
    // % 255 = 53, so red is 53/255. Green, blue and alpha have no layer and stay 0.
    EXPECT_NEAR(second.r, block[(1 * 3 + 2) * 5 + 4], 0.5f / 255.0f);
    EXPECT_EQ(second.g, 0.0f);
    EXPECT_EQ(second.b, 0.0f);
    EXPECT_EQ(second.a, 0.0f);
}

TEST_F(SplatDatabaseTest, BlocksPastTheResolutionOrShortArraysAreRefusedAndChangeNothing)
{
    Splats().SetAlphamapResolution(16);
    SetLayers(2);
    const std::vector<float> before = All();
    // In the first three cases the count is right (7 x 1 x 2 layers = 14), so only the position
    // can cause the refusal: 10 + 7 = 17 exceeds 16. In the last two the block fits, but the array
    // is short.
    struct Case
    {
        int x, y, w, h;
        size_t count;
        const char* error;
    } cases[] = {
        {10, 0, 7, 1, 14, "splatdatabase alphamap block (10, 0, 7 x 1) lies outside the alphamap resolution 16"},
        {0, 15, 1, 2, 4, "splatdatabase alphamap block (0, 15, 1 x 2) lies outside the alphamap resolution 16"},
        {-1, 0, 2, 2, 8, "splatdatabase alphamap block (-1, 0, 2 x 2) lies outside the alphamap resolution 16"},
        {0, 0, 2, 2, 7, "splatdatabase alphamap block needs 8 weights, 7 given"},
        {0, 0, 16, 16, 0, "splatdatabase alphamap block needs 512 weights, 0 given"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        // One spare value past the count shows nothing is written beyond it.
        std::vector<float> weights(c.count + 1, 0.25f);
        {
            // Each call has its own capture, so each must log exactly this one error.
            LogCapture log;
            EXPECT_FALSE(Splats().SetAlphamaps(c.x, c.y, c.w, c.h, weights.data(), c.count));
            EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.error});
        }
        {
            LogCapture log;
            EXPECT_FALSE(Splats().GetAlphamaps(c.x, c.y, c.w, c.h, weights.data(), c.count));
            EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.error});
        }
        // 0.25 differs from the map's 0 and 1, so a partial read would show in the array and a
        // partial write in the map.
        EXPECT_EQ(weights, std::vector<float>(c.count + 1, 0.25f));
        EXPECT_EQ(All(), before);
    }
}

TEST_F(SplatDatabaseTest, ResolutionsAreClampedAndANewAlphaResolutionResetsTheWeights)
{
    SetLayers(2);
    Splats().SetAlphamapResolution(16);
    // Puts full weight on the second layer at one texel, the opposite of the starting weights, so
    // a missing reset would be visible.
    std::vector<float> one{0.0f, 1.0f};
    ASSERT_TRUE(Splats().SetAlphamaps(3, 3, 1, 1, one.data(), one.size()));
    struct Case
    {
        // The limits are 16 and 2048. Each step changes the stored resolution (16, 2048, 16, 32),
        // so the alpha textures are resized each time.
        int in, alpha;
    } cases[] = {{4096, 2048}, {8, 16}, {32, 32}};
    for (const Case& c : cases)
    {
        Splats().SetAlphamapResolution(c.in);
        EXPECT_EQ(Splats().GetAlphamapResolution(), c.alpha);
        EXPECT_EQ(Splats().GetAlphaTexture(0)->GetDataWidth(), c.alpha);
    }
    const std::vector<float> weights = All();
    for (size_t t = 0; t < weights.size() / 2; ++t)
    {
        ASSERT_EQ(weights[t * 2], 1.0f);
        ASSERT_EQ(weights[t * 2 + 1], 0.0f);
    }
    // The base map has the same limits, but 700 shows that a size needn't be a power of two.
    for (auto [in, stored] : {std::pair{8, 16}, std::pair{4096, 2048}, std::pair{700, 700}})
    {
        Splats().SetBaseMapResolution(in);
        EXPECT_EQ(Splats().GetBaseMapResolution(), stored);
    }
}

TEST_F(SplatDatabaseTest, TheBaseMapBlendsTheLayersByTheirWeights)
{
    // Two single-colour layers over a 16 x 16 alpha map, a quarter and three
    // quarters of every texel; and the layers' metallic values.
    const ColorRGBA32 colors[2] = {ColorRGBA32(200, 40, 0, 255), ColorRGBA32(20, 240, 100, 128)};
    std::vector<SplatPrototype> prototypes(2);
    for (int p = 0; p < 2; ++p)
    {
        auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        texture->Reset();
        // The texture needs its 8 x 8 storage before the 64 pixels can be set.
        ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels(64, colors[p]);
        texture->SetPixels32(0, pixels.data(), 64);
        prototypes[p].texture = PPtr<Texture2D>(texture);
        // The fourth component is the metallic value, which the metallic map is expected to carry
        // in red.
        prototypes[p].specularMetallic = {0.0f, 0.0f, 0.0f, p == 0 ? 0.2f : 1.0f};
    }
    Splats().SetAlphamapResolution(16);
    Splats().SetBaseMapResolution(32);
    Splats().SetSplatPrototypes(prototypes.data(), 2);
    std::vector<float> weights(16 * 16 * 2);
    for (size_t t = 0; t < 256; ++t)
    {
        weights[t * 2] = 0.25f;
        weights[t * 2 + 1] = 0.75f;
    }
    ASSERT_TRUE(Splats().SetAlphamaps(0, 0, 16, 16, weights.data(), weights.size()));
    // SetAlphamaps marked the base map as dirty; this rebuilds it and clears the mark.
    Splats().UpdateBasemapIfDirty();
    EXPECT_FALSE(Splats().IsBasemapDirty());
    Texture2D* base = Splats().GetBasemap();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetDataWidth(), 32);
    EXPECT_EQ(base->GetTextureFormat(), kTexFormatRGBA32);
    // The weights as bytes, as the alpha texture holds them.
    const int w0 = NormalizedToByte(0.25f), w1 = NormalizedToByte(0.75f);
    std::vector<ColorRGBA32> pixels(32 * 32);
    ASSERT_TRUE(base->GetPixels32(0, pixels.data(), int(pixels.size())));
    for (const ColorRGBA32& c : pixels)
        for (int ch = 0; ch < 4; ++ch)
        {
            // The sum is divided by 256, not 255, so a blend ends up slightly darker. With weights
            // 64 and 191, red is (200 x 64 + 20 x 191) / 256 = 64.
            const int expected = (colors[0][ch] * w0 + colors[1][ch] * w1) / 256;
            ASSERT_NEAR(int(c[ch]), expected, 1) << ch;
        }
    Texture2D* metallic = Splats().GetMetallicMap();
    ASSERT_NE(metallic, nullptr);
    EXPECT_EQ(metallic->GetDataWidth(), 8);
    ColorRGBA32 m;
    ASSERT_TRUE(metallic->GetPixels(3, 3, 1, 1, 0, &m));
    // Each layer's share is rounded down on its own.
    EXPECT_EQ(int(m.r), ((int(0.2f * 255 + 0.5f) * w0) >> 8) + ((255 * w1) >> 8));
    // With weights 64 and 191 this is 63 + 190 = 253; rounding once over the sum would give 254.
    EXPECT_EQ(int(m.a), ((255 * w0) >> 8) + ((255 * w1) >> 8));
}

TEST_F(SplatDatabaseTest, AMissingSplatTextureIsWhiteAndNoLayersIsAllOnes)
{
    Splats().SetAlphamapResolution(16);
    Splats().SetBaseMapResolution(16);
    // Called directly, with no layers set: there is nothing to blend, so the result is plain 255
    // in each channel.
    Splats().GenerateBasemap(SplatDatabase::kBasemapNormal);
    std::vector<ColorRGBA32> pixels(16 * 16);
    ASSERT_TRUE(Splats().GetBasemap()->GetPixels32(0, pixels.data(), 256));
    for (const ColorRGBA32& c : pixels)
        ASSERT_EQ(c, ColorRGBA32(255, 255, 255, 255));

    // One default prototype without a texture: the layer counts as white, and the gap is logged.
    SetLayers(1);
    LogCapture log;
    Splats().GenerateBasemap(SplatDatabase::kBasemapNormal);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"TerrainData is missing splat texture 0."});
    ASSERT_TRUE(Splats().GetBasemap()->GetPixels32(0, pixels.data(), 256));
    // A white texel at full weight, blended as every layer is.
    const uint8_t white = uint8_t((255 * 255) >> 8);
    for (const ColorRGBA32& c : pixels)
        ASSERT_EQ(c, ColorRGBA32(white, white, white, white));
}
