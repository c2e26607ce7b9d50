/*
 * Tests what feeds the GI runtime besides lights: which systems are queued for a new albedo,
 * emission written into a system's buffer, and the captured environment. The fixtures build on
 * each other. GIMaterialInput adds a runtime manager, a temporary folder and a log capture to the
 * mapping fixture, GIEmissiveInput loads one small system from files it writes, and
 * GIEnvironmentFrames runs that system with a scripted runtime. Changes are first marked dirty or
 * pending in the manager; RenderDirtyMaterials or Update then works them off, and Flush is called
 * on the worker before its results are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "External/Enlighten/TestSupport/BlockWriter.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Fixtures/GIDataFixtures.h"
#include "Runtime/GI/Enlighten/GIMaterialInput.h"
#include "Runtime/GI/Enlighten/Tests/GIMappingTest.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Ranges are half open, in chunks of a 4 x 4 grid. For x 0.25 and width 0.3 the columns run from
// 1.0 to 2.2, so first 1 and end 3; rows 2.0 to 3.0 give 2 and 3. A rectangle without size, or one
// wholly outside such as (2, 2), gives first equal to end, which is an empty range and not an
// error.
TEST(GITerrainChunkRange, CoversTheChunksTheRectangleTouches)
{
    struct Case
    {
        float x, y, w, h;
        GITerrainChunkRange range;
    } cases[] = {
        {0, 0, 1, 1, {0, 4, 0, 4}},        {0.5f, 0.5f, 0, 0, {2, 2, 2, 2}}, {0.25f, 0.5f, 0.3f, 0.25f, {1, 3, 2, 3}},
        {-0.5f, 0.9f, 1, 2, {0, 2, 3, 4}}, {2, 2, 1, 1, {4, 4, 4, 4}},
    };
    for (const Case& c : cases)
    {
        const GITerrainChunkRange r = CalculateTerrainChunkRange(4, 4, c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.firstColumn, c.range.firstColumn) << c.x << " " << c.y << " " << c.w << " " << c.h;
        EXPECT_EQ(r.endColumn, c.range.endColumn) << c.x << " " << c.y << " " << c.w << " " << c.h;
        EXPECT_EQ(r.firstRow, c.range.firstRow) << c.x << " " << c.y << " " << c.w << " " << c.h;
        EXPECT_EQ(r.endRow, c.range.endRow) << c.x << " " << c.y << " " << c.w << " " << c.h;
    }
}

// Owns the manager under test and what it needs around it. Google Test makes a new fixture for
// each test, so queues and counters start afresh.
class GIMaterialInput : public gitest::GIMappingTest
{
protected:
    void SetUp() override
    {
        GIMappingTest::SetUp();
        // Remembers whether the file system was made here, because TearDown may destroy just its
        // own and must leave one that already existed.
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
        // Capturing starts after the scene is up, so messages from the setup are not counted.
        m_Log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        // The manager goes first, while the settings, the scene and the file system it works with
        // still exist. The produced objects follow before the base class ends the scene.
        m_Manager.reset();
        m_Log.reset();
        for (Object* object : m_Owned)
            DestroySingleObject(object);
        if (m_OwnFileSystem)
            DestroyFileSystem();
        GIMappingTest::TearDown();
    }
    // The systems of the mapping whose materials are queued, by number.
    std::set<int> DirtySystems(int systemCount)
    {
        std::set<int> out;
        for (int s = 1; s <= systemCount; ++s)
            if (m_Manager->IsMaterialDirty(gitest::SystemHash(s)))
                out.insert(s);
        // Compares with the manager's own count, so a queued system outside 1 … systemCount fails
        // the test instead of going unnoticed.
        EXPECT_EQ(out.size(), m_Manager->GetDirtyMaterialCount());
        return out;
    }
    // Class 23 is the lighting tests' stand-in renderer.
    Renderer* NewRenderer()
    {
        auto* renderer = static_cast<Renderer*>(Object::Produce(23, 0, kMemBaseObject, kObjectCreationLocked));
        // Handed to TearDown for destruction; tests must not destroy the renderer themselves.
        m_Owned.push_back(renderer);
        return renderer;
    }
    size_t ErrorCount(const std::string& text) const
    {
        size_t n = 0;
        // Counts messages that contain the text anywhere, so surrounding details in the message do
        // not matter.
        for (const std::string& m : m_Log->Messages(LogType_Error))
            n += m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::unique_ptr<EnlightenRuntimeManager> m_Manager = std::make_unique<EnlightenRuntimeManager>(1);
    TemporaryFolder m_Folder{"velka-gi-material"};
    bool m_OwnFileSystem = false;
    std::vector<Object*> m_Owned;
    std::unique_ptr<LogCapture> m_Log;
};

TEST_F(GIMaterialInput, TerrainRectanglesQueueTheirChunkSystems)
{
    // Terrain 300 in the 16 chunk systems 1 … 16 (4 x 4, row by row), then
    // renderer 101 in system 17.
    std::vector<Record> records;
    // One terrain has a record in each of its chunk systems, so its instance ID alone cannot tell
    // the chunks apart; the group below does.
    for (int s = 0; s < 16; ++s)
        records.push_back({300, s});
    records.push_back({101, 16});
    EnlightenTerrainChunksInformation group;
    // Chunk (column, row) is system firstSystemId + row x numChunksInX + column. Column 1 of row 2
    // is index 9, which SystemHash names 10.
    group.firstSystemId = 0;
    group.numChunksInX = 4;
    group.numChunksInY = 4;
    SetMapping(records, 17, {group});

    std::set<int> all;
    for (int s = 1; s <= 16; ++s)
        all.insert(s);
    struct Case
    {
        float x, y, w, h;
        std::set<int> systems;
    } cases[] = {
        {0, 0, 1, 1, all},
        {0.5f, 0.5f, 0, 0, {}},
        // Columns 1 and 2 of row 2.
        {0.25f, 0.5f, 0.3f, 0.25f, {10, 11}},
        // Clamped: columns 0 and 1 of the last row.
        {-0.5f, 0.9f, 1, 2, {13, 14}},
    };
    for (const Case& c : cases)
    {
        // True means that the mapping knows the renderer, not that something was queued: the
        // rectangle without size returns true and leaves the list empty.
        EXPECT_TRUE(m_Manager->UpdateMaterialsForTerrain(300, c.x, c.y, c.w, c.h));
        EXPECT_EQ(DirtySystems(17), c.systems) << c.x << " " << c.y << " " << c.w << " " << c.h;
        // Nothing is loaded, so the frame's rendering only empties the list.
        m_Manager->RenderDirtyMaterials();
        EXPECT_EQ(m_Manager->GetDirtyMaterialCount(), 0u);
    }
    // A renderer without chunks is queued by its own system; one the
    // mapping does not know queues nothing.
    EXPECT_TRUE(m_Manager->UpdateMaterialsForTerrain(101, 0, 0, 1, 1));
    EXPECT_EQ(DirtySystems(17), std::set<int>{17});
    EXPECT_FALSE(m_Manager->UpdateMaterialsForTerrain(999, 0, 0, 1, 1));
    EXPECT_FALSE(m_Manager->UpdateMaterialsForRenderer(999));
    // Still system 17 alone: the two refused calls neither added to the list nor emptied it.
    EXPECT_EQ(DirtySystems(17), std::set<int>{17});
}

// System A of the GI fixture (albedo 4 x 2) whose albedo workspace lists one
// chart of the renderer: texels (1, 0) and (2, 0).
class GIEmissiveInput : public GIMaterialInput
{
protected:
    void SetUp() override
    {
        GIMaterialInput::SetUp();
        gifixtures::SystemLayout layout;
        layout.hash = gifixtures::SystemAHash();
        gifixtures::Files files = gifixtures::SystemFiles(layout);
        // The chart record is written byte by byte, lowest byte first: 16 bytes of instance hash,
        // then four 32-bit integers.
        std::string charts;
        auto put = [&](uint64_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                charts.push_back(char(uint8_t(v >> (8 * i))));
        };
        put(kInstance.hashData.u64[0], 8);
        put(kInstance.hashData.u64[1], 8);
        // Position (1, 0) and size 2 x 1, which covers the two texels named above.
        for (int32_t v : {1, 0, 2, 1})
            put(uint32_t(v), 4);
        enlightenfixtures::BlockLayout block;
        block.kind = Enlighten::kBlockAlbedoWorkspace;
        block.guid = Geo::GeoGuid{layout.hash.hashData.u64[0], layout.hash.hashData.u64[1]};
        block.sections.push_back({0, charts});
        // Swaps just the albedo workspace for the block made here; the other files stay as the
        // fixture wrote them.
        for (auto& file : files)
            if (file.first.ends_with(".taw"))
                file.second = enlightenfixtures::WriteBlock(block);
        ASSERT_TRUE(gifixtures::WriteFiles(m_Folder.PathOf("GI"), files));

        m_Renderer = NewRenderer();
        EnlightenRendererInformation info;
        info.renderer.SetInstanceID(m_Renderer->GetInstanceID());
        // The same hash as in the chart record. It ties the renderer to its charts; with another
        // one SetEmissive would find no texels to fill.
        info.instanceHash = kInstance;
        EnlightenSystemInformation system;
        system.rendererSize = 1;
        system.inputSystemHash = gifixtures::SystemAHash();
        system.radiositySystemHash = gifixtures::SystemAHash();
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 8;
        atlas.atlasHash = Hash128(0xa71u, 0, 0, 0);
        // Files and mapping are both in place before LoadSceneData runs, since the load works from
        // them.
        m_Settings->GetEnlightenSceneMapping().SetData({info}, {system}, {atlas}, {});
        m_Manager->LoadSceneData(m_Folder.PathOf("GI").c_str());
        // Borrowed from the manager's radiosity data, so it must not be used once the manager is
        // reset.
        m_Data = m_Manager->GetRadiosityData().GetSystemData(gifixtures::SystemAHash());
        ASSERT_NE(m_Data, nullptr);
    }
    std::vector<uint8_t> Emission() const
    {
        // 4 x 2 texels of 4 bytes make 32 bytes. A system without an emissive buffer yields an
        // empty vector, which differs from a buffer of zeros.
        const uint8_t* texels = RadiosityData::GetEmissiveTextureData(*m_Data);
        return texels != nullptr ? std::vector<uint8_t>(texels, texels + 4 * 2 * 4) : std::vector<uint8_t>();
    }

    const Hash128 kInstance{0x11u, 0x22u, 0x33u, 0x44u};
    Renderer* m_Renderer = nullptr;
    RadiositySystemData* m_Data = nullptr;
};

TEST_F(GIEmissiveInput, SetEmissiveFillsTheRenderersChartsInLinearColour)
{
    // Loading may already have queued systems, so the count is compared with this value and not
    // with zero.
    const size_t dirty = m_Manager->GetDirtyMaterialCount();
    ASSERT_TRUE(m_Manager->SetEmissive(m_Renderer, ColorRGBAf(1, 0.5f, 0, 1)));
    // 0.5 in gamma space is 0.214 in linear space: 55 of 255.
    const std::vector<uint8_t> chart = {255, 55, 0, 255};
    // Texel (1, 0) starts at byte 4 and texel (2, 0) at byte 8. The other six texels stay zero,
    // alpha included.
    std::vector<uint8_t> expected(32, 0);
    std::memcpy(&expected[4], chart.data(), 4);
    std::memcpy(&expected[8], chart.data(), 4);
    EXPECT_EQ(Emission(), expected);
    EXPECT_TRUE(m_Manager->IsUploadPending(gifixtures::SystemAHash()));
    // The albedo is not rendered again.
    EXPECT_EQ(m_Manager->GetDirtyMaterialCount(), dirty);
}

TEST_F(GIEmissiveInput, TheRuntimeReceivesTheEmissionWithTheNextUpload)
{
    Enlighten::IUpdateManager* worker = m_Manager->GetUpdateManager();
    ASSERT_NE(worker, nullptr);
    // The loaded scene's system is in the runtime.
    const Geo::GeoGuid guid{gifixtures::SystemAHash().hashData.u64[0], gifixtures::SystemAHash().hashData.u64[1]};
    ASSERT_TRUE(m_Manager->SetEmissive(m_Renderer, ColorRGBAf(0, 1, 0, 1)));
    Enlighten::CpuSystem* system = worker->GetSystem(guid);
    ASSERT_NE(system, nullptr);
    // SetEmissive changes the manager's buffer; the runtime has no emission before an Update sends
    // it.
    EXPECT_EQ(system->GetEmissiveInput(), nullptr);
    const int uploads = m_Manager->GetAlbedoUploadCounter();
    // Two updates but one upload: the first clears the pending mark, so the second has nothing to
    // send. Flush comes before the result is read.
    m_Manager->Update();
    m_Manager->Update();
    worker->Flush();
    EXPECT_EQ(m_Manager->GetAlbedoUploadCounter(), uploads + 1);
    const uint8_t* received = system->GetEmissiveInput();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(received + 4, received + 12), (std::vector<uint8_t>{0, 255, 0, 255, 0, 255, 0, 255}));
    // The runtime holds the address of the albedo buffer, not a copy, so that buffer has to
    // outlive its use by the system.
    EXPECT_EQ(system->GetAlbedoInput(), RadiosityData::GetAlbedoTextureData(*m_Data));
    EXPECT_EQ(m_Log->Messages(LogType_Error), std::vector<std::string>());
}

TEST_F(GIEmissiveInput, ColoursThatAreNotNumbersAreRefused)
{
    // A valid colour first, so the buffer has contents that a wrongly accepted colour would
    // visibly change.
    ASSERT_TRUE(m_Manager->SetEmissive(m_Renderer, ColorRGBAf(0, 0, 1, 1)));
    const std::vector<uint8_t> before = Emission();
    m_Manager->Update(); // the upload goes
    // With the mark cleared, any pending upload seen in the loop must come from a refused colour.
    ASSERT_FALSE(m_Manager->IsUploadPending(gifixtures::SystemAHash()));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const ColorRGBAf& colour :
         {ColorRGBAf(nan, 0, 0, 1), ColorRGBAf(1, 1, nan, 1), ColorRGBAf(1, 1, 1, nan), ColorRGBAf(inf, 0, 0, 1)})
    {
        EXPECT_FALSE(m_Manager->SetEmissive(m_Renderer, colour));
        EXPECT_EQ(Emission(), before);
        EXPECT_FALSE(m_Manager->IsUploadPending(gifixtures::SystemAHash()));
    }
    // A renderer the mapping does not know.
    EXPECT_FALSE(m_Manager->SetEmissive(NewRenderer(), ColorRGBAf(1, 1, 1, 1)));
    EXPECT_FALSE(m_Manager->SetEmissive(nullptr, ColorRGBAf(1, 1, 1, 1)));
}

TEST_F(GIEmissiveInput, TheNullDeviceRendersNoAlbedoAndSaysSoOncePerAttempt)
{
    m_Device.SetRenderer(GfxDeviceRenderer(4));
    ASSERT_TRUE(m_Manager->UpdateMaterialsForRenderer(m_Renderer->GetInstanceID()));
    // Two requests before one rendering still make one attempt, hence one message below.
    ASSERT_TRUE(m_Manager->UpdateMaterialsForRenderer(m_Renderer->GetInstanceID()));
    m_Manager->RenderDirtyMaterials();
    EXPECT_EQ(ErrorCount(kGIAlbedoNeedsDeviceMessage), 1u);
    EXPECT_FALSE(m_Manager->IsUploadPending(gifixtures::SystemAHash()));
    EXPECT_EQ(m_Manager->GetDirtyMaterialCount(), 0u);
    // Dropped from the list: the next frame tries nothing.
    m_Manager->RenderDirtyMaterials();
    EXPECT_EQ(ErrorCount(kGIAlbedoNeedsDeviceMessage), 1u);
    // A new request is a new attempt.
    m_Manager->UpdateAllMaterials();
    // The failed attempt does not bar the system from being queued again.
    EXPECT_TRUE(m_Manager->IsMaterialDirty(gifixtures::SystemAHash()));
    m_Manager->RenderDirtyMaterials();
    EXPECT_EQ(ErrorCount(kGIAlbedoNeedsDeviceMessage), 2u);
}

class GIEnvironmentCapture : public GIMaterialInput
{
protected:
    // The render settings are made on the first call of Render(), so a test that never calls it
    // leaves a null pointer here. The slot is cleared before the object is destroyed.
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
        if (m_Render != nullptr)
            DestroySingleObject(m_Render);
        GIMaterialInput::TearDown();
    }
    RenderSettings& Render() { return RenderSettingsInSlot(m_Render); }
    // Texel (x, y) of a face of the captured environment.
    static ColorRGBAf Texel(const std::vector<float>& texels, int face, int x, int y)
    {
        // Faces follow one another, each row by row, with four floats per texel. At 8 texels a
        // side, texel (3, 1) of face 2 starts at ((2 x 8 + 1) x 8 + 3) x 4 = 556.
        const float* t = &texels[((size_t(face) * kGIEnvironmentResolution + size_t(y)) * kGIEnvironmentResolution + size_t(x)) * 4];
        return ColorRGBAf(t[0], t[1], t[2], t[3]);
    }
    static std::vector<float> Capture()
    {
        // Filled with -1, which no expected colour contains, so a texel the capture leaves out
        // shows up.
        std::vector<float> texels(6 * kGIEnvironmentResolution * kGIEnvironmentResolution * 4, -1.0f);
        EXPECT_TRUE(CaptureEnvironment(kGIEnvironmentResolution, texels.data()));
        return texels;
    }

    RenderSettings* m_Render = nullptr;
};

TEST_F(GIEnvironmentCapture, TrilightFacesAreClampedAndFlatAmbientIsLinear)
{
    // Must come before the first Render(), which would put settings into the slot.
    EXPECT_FALSE(CaptureEnvironment(kGIEnvironmentResolution, std::vector<float>(6 * 64 * 4).data())) << "no render settings";
    Render().SetAmbientMode(1);
    Render().SetAmbientIntensity(1.0f);
    Render().SetAmbientSkyColor(ColorRGBAf(2.0f, 0.5f, 0.0f, 1.0f));
    Render().SetAmbientEquatorColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    Render().SetAmbientGroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    std::vector<float> texels = Capture();
    // +Y the sky, its red clamped to 1 (128 of 255 is 0.2158 linear), -Y the
    // ground, the four sides the equator.
    struct Face
    {
        int face;
        ColorRGBAf colour;
    } faces[] = {{0, {0, 1, 0, 1}}, {1, {0, 1, 0, 1}}, {2, {1, 0.2158605f, 0, 1}}, {3, {0, 0, 1, 1}}, {4, {0, 1, 0, 1}}, {5, {0, 1, 0, 1}}};
    // First and last row of each face: the colour is flat over a face, with no blend towards its
    // neighbours.
    for (const Face& f : faces)
        for (int y : {0, kGIEnvironmentResolution - 1})
            for (int x : {0, 3})
            {
                const ColorRGBAf t = Texel(texels, f.face, x, y);
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(t[c], f.colour[c], 1e-4f) << "face " << f.face << " channel " << c;
            }

    // Any other mode: the scaled sky colour in linear space everywhere.
    Render().SetAmbientMode(3);
    Render().SetAmbientIntensity(0.5f);
    Render().SetAmbientSkyColor(ColorRGBAf(1.0f, 0.8f, 0.4f, 1.0f));
    texels = Capture();
    // Intensity multiplies the gamma colour before the conversion: 0.5 x (1, 0.8, 0.4) is (0.5,
    // 0.4, 0.2). Alpha is not scaled.
    const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(0.5f, 0.4f, 0.2f, 1.0f));
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBAf t = Texel(texels, face, 5, 2);
        EXPECT_FLOAT_EQ(t.r, linear.r);
        EXPECT_FLOAT_EQ(t.g, linear.g);
        EXPECT_FLOAT_EQ(t.b, linear.b);
        EXPECT_FLOAT_EQ(t.a, 1.0f);
    }
    // A uniform environment reaches the runtime as its colour.
    float coefficients[27];
    ProjectEnvironment(kGIEnvironmentResolution, texels.data(), coefficients);
    EXPECT_NEAR(coefficients[0], linear.r, 1e-3f);
    EXPECT_NEAR(coefficients[9], linear.g, 1e-3f);
    EXPECT_NEAR(coefficients[18], linear.b, 1e-3f);
    for (int i : {1, 2, 3, 4, 8, 10, 20})
        EXPECT_NEAR(coefficients[i], 0.0f, 1e-3f) << i;
}

// The environment lights the scripted runtime's system: irradiance =
// albedo x the environment's colour, sent once per change.
class GIEnvironmentFrames : public GIEmissiveInput
{
protected:
    void SetUp() override
    {
        GIEmissiveInput::SetUp();
        Enlighten::SetScriptedRuntime(&m_Script);
        m_Worker = m_Manager->GetUpdateManager();
        ASSERT_NE(m_Worker, nullptr);
        m_Render = static_cast<RenderSettings*>(Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Render->Reset();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Render);
        m_Render->SetAmbientMode(3);
        m_Render->SetAmbientIntensity(1.0f);
        // Albedo texel 0 is (255, 128, 0).
        uint8_t* albedo = RadiosityData::GetAlbedoTextureData(*m_Data);
        ASSERT_NE(albedo, nullptr);
        // Written straight into the buffer, past the manager, so the upload has to be queued by
        // hand below.
        albedo[0] = 255;
        albedo[1] = 128;
        m_Manager->QueueAlbedoUpload(gifixtures::SystemAHash());
    }
    void TearDown() override
    {
        // The manager goes before the script is withdrawn and destroyed, so it cannot run with
        // either gone. The reset in the base class then meets an empty pointer and does nothing.
        m_Manager.reset();
        Enlighten::SetScriptedRuntime(nullptr);
        SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
        DestroySingleObject(m_Render);
        GIEmissiveInput::TearDown();
    }
    // The first output texel after one more frame.
    ColorRGBAf Frame()
    {
        m_Manager->Update();
        m_Worker->Flush();
        m_Manager->Update(); // the update of the frame before ran with what it was sent
        m_Worker->Flush();
        // Looked up anew by its guid; a missing system or output becomes -1 in each channel, which
        // no real irradiance here equals.
        const Enlighten::CpuSystem* system = m_Worker->GetSystem(m_Data->systemCore->guid);
        const float* out = system != nullptr ? system->GetIrradianceOutput() : nullptr;
        return out != nullptr ? ColorRGBAf(out[0], out[1], out[2], out[3]) : ColorRGBAf(-1, -1, -1, -1);
    }

    Enlighten::ScriptedRuntime m_Script;
    Enlighten::IUpdateManager* m_Worker = nullptr;
    RenderSettings* m_Render = nullptr;
};

TEST_F(GIEnvironmentFrames, TheAmbientColourLightsTheSystemAndIsSentOncePerChange)
{
    // Expected output per channel: red 1.0 x linear(0.5), green 128/255 x 1.0 = 0.502, blue 0 x
    // 1.0 = 0.
    m_Render->SetAmbientSkyColor(ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f));
    const float red = GammaToLinearSpace(0.5f);
    ColorRGBAf out = Frame();
    EXPECT_NEAR(out.r, red, 1e-3f);
    EXPECT_NEAR(out.g, 128.0f / 255.0f, 1e-3f);
    EXPECT_NEAR(out.b, 0.0f, 1e-6f);
    const int sent = m_Manager->GetEnvironmentUpdateCounter();
    EXPECT_GE(sent, 1);
    Frame();
    EXPECT_EQ(m_Manager->GetEnvironmentUpdateCounter(), sent) << "the same environment is not sent again";
    // Forces one more send although no colour has changed.
    m_Manager->InvalidateEnvironment();
    Frame();
    EXPECT_EQ(m_Manager->GetEnvironmentUpdateCounter(), sent + 1);

    // Realtime environment lighting off while baked lightmaps are on: none.
    m_Settings->GetGISettings().m_EnvironmentLightingMode = 1;
    out = Frame();
    // Switching off counts as a change too: a black environment is sent once, and the output falls
    // to zero instead of keeping the last light.
    EXPECT_EQ(m_Manager->GetEnvironmentUpdateCounter(), sent + 2);
    EXPECT_NEAR(out.r, 0.0f, 1e-6f);
    // Baked lightmaps off: wanted again.
    m_Settings->GetGISettings().m_EnableBakedLightmaps = false;
    out = Frame();
    EXPECT_NEAR(out.r, red, 1e-3f);
}
} // namespace
