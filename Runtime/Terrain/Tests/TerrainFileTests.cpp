// TerrainData read from serialized files with its textures: heightmaps of
// 33, 129 and 513 samples, textured splat layers (RGBA32 and RGB24, gamma
// and sRGB) blended into the base map on the gamma and the linear path
// against a reference the test computes, a corrupt splat texture, and the
// users told at wake-up and loaded when notified; a load on another thread
// leaves every texture upload to the device's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Terrain/Fixtures/TerrainFileFixtures.h"
#include "Runtime/Terrain/Fixtures/TerrainFixtures.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// RecordMessage is static and has no fixture to reach, so its record lives at namespace scope.
// SetUp empties it, which keeps one test's messages out of the next. An entry is the receiver's
// instance ID, a space and the message's integer.
std::vector<std::string> g_Messages;

// Hook for SetLinear: it answers through the reference and returns true. It is a plain function,
// like WithSRGB below, so its address can be stored in a MathHooks field.
bool LinearSettings(int& space)
{
    space = kLinearColorSpace;
    return true;
}
bool WithSRGB() { return true; }

// Each 2D upload with the thread that made it: only the thread that owns
// the device may upload (a GL device has its context there alone).
class UploadThreadDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                         TextureColorSpace colorSpace) override
    {
        // The thread ID is taken here, in the calling thread, before the base class records the
        // upload. The list has no lock: the test that loads on another thread waits in join
        // meanwhile, so the two threads do not append at the same time.
        uploads.emplace_back(texture, std::this_thread::get_id());
        RecordingGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, usageMode,
                                            colorSpace);
    }
    std::vector<std::pair<TextureID, std::thread::id>> uploads;
};

// Runs against process-wide state: graphics caps, device, math hooks, file system and scene. SetUp
// replaces or fills these and TearDown puts them back, so a test may change the hooks or load
// terrains without cleaning up, provided that terrains not read through Load are added to
// m_Terrains.
class TerrainFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied before the next two lines change the global caps; TearDown writes the copy back.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        // The global device now points into the fixture, so TearDown has to clear it before the
        // fixture's members are destroyed.
        SetGfxDevice(&m_Device);
        // The real textures beside the scene's classes and a terrain
        // collider stand-in that records the terrain message.
        StartScene(
            {&RegisterSceneClasses, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_TerrainData,
             [] {
                 // Entry 9 of the scene tests' table is the terrain collider stand-in.
                 RegisterInitializeClassCallback(CLASS_ID(TerrainCollider), &RegisterSceneTestClassThunk<9>, nullptr, nullptr, nullptr);
             }},
            {{}, [] { GameObject::RegisterMessageHandler(CLASS_ID(TerrainCollider), kTerrainChanged, &RecordMessage, kMessageDataInt); }});
        // The stand-in joins the derivation order that component checks use.
        Velka::DerivationOrder::Build();
        m_Device.BeginFrame();
        // Taken before a test can change the hooks. SetLinear builds on this copy, and TearDown
        // restores it.
        m_SavedMath = GetMathHooks();
        // A file system that already exists is used and left alone; one is destroyed in TearDown
        // only if it was created here.
        m_OwnsFileSystem = GetFileSystem() == nullptr;
        if (m_OwnsFileSystem)
            CreateFileSystem();
        m_Manager = new PathTablePersistentManager(2);
        // A fatal failure in SetUp skips the test body, yet TearDown still runs. The manager, the
        // saved hooks and the saved caps that TearDown uses are therefore set before this line.
        ASSERT_TRUE(m_Folder.IsValid());
        g_Messages.clear();
    }
    void TearDown() override
    {
        // Restored first, so that the destruction below runs with the hooks that were in place
        // before the test.
        SetMathHooks(m_SavedMath);
        // Each TerrainData first: its cleanup destroys the maps it made.
        for (int id : m_Terrains)
            if (Object* data = Object::IDToPointer(id))
                DeleteObjectUnlocked(data);
        // Clears what is left of the scene once the terrains are gone, while the persistent
        // manager and the file system still exist.
        ResetScene();
        delete m_Manager;
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        // The class cleanup runs while the device is still set; the next line takes the device
        // away.
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // SetUp registers this for kTerrainChanged on the terrain collider's class. The data is read
    // as an integer, matching the kMessageDataInt of the registration, so a receiver with ID 412
    // told 8 is stored as "412 8".
    static void RecordMessage(Object* receiver, int, MessageData& data)
    {
        g_Messages.push_back(std::to_string(receiver->GetInstanceID()) + " " + std::to_string(int(data.m_Data)));
    }
    // Starts from the saved hooks so that the others keep working, and replaces two together: the
    // active colour space and the device's sRGB support. It has to run before the terrain is
    // loaded, because the base map is blended with the hooks of that moment.
    void SetLinear()
    {
        MathHooks hooks = m_SavedMath;
        hooks.playerSettingsColorSpace = &LinearSettings;
        hooks.deviceSupportsSRGB = &WithSRGB;
        SetMathHooks(hooks);
    }
    // Returns the path of a new file for each call. The counter goes up after the name is made, so
    // the latest file is number m_Files - 1, which the stored-weights test relies on. The write is
    // checked with EXPECT because gtest's ASSERT macros can't be used in a function that returns a
    // value.
    std::string Write(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Folder.PathOf("terrain-" + std::to_string(m_Files++) + ".assets");
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }
    // Turns path and local ID into an instance ID and reads that object, giving null if the read
    // fails. A TerrainData is remembered by ID and not by pointer, so TearDown can look it up
    // again and pass over one that has already been destroyed.
    Object* Load(const std::string& path, SInt64 localID)
    {
        Object* object = m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), localID));
        if (object != nullptr && object->IsDerivedFrom(CLASS_ID(TerrainData)))
            m_Terrains.push_back(object->GetInstanceID());
        return object;
    }
    TerrainData* LoadTerrain(const TerrainFileOptions& options)
    {
        SerializedFileDescription description;
        // Byte order and type trees belong to the file as a whole, so they are copied to the
        // description here, besides the options passed on for the objects.
        description.bigEndian = options.bigEndian;
        description.typeTrees = options.typeTrees;
        AddTerrainFileObjects(description, options);
        // The cast gives null both when nothing was read and when the object is of another class,
        // so callers need one null check.
        return dynamic_cast<TerrainData*>(Load(Write(description), kTerrainFileDataLocalID));
    }
    // The base map's texels in row order.
    static std::vector<ColorRGBA32> BaseMap(TerrainData& data)
    {
        Texture2D* base = data.GetSplatDatabase().GetBasemap();
        EXPECT_NE(base, nullptr);
        // The expectation above has recorded the failure but does not stop, hence the early
        // return. The empty result then fails the size check in ExpectBaseMap before a texel is
        // indexed.
        if (base == nullptr)
            return {};
        std::vector<ColorRGBA32> pixels(size_t(base->GetDataWidth()) * base->GetDataHeight());
        EXPECT_TRUE(base->GetPixels32(0, pixels.data(), int(pixels.size())));
        return pixels;
    }
    // Layer p's texel under base texel (x, z) where layers, alpha map and
    // base map share one side and one tile covers the terrain.
    static ColorRGBA32 LayerTexel(const TerrainFileOptions& options, int p, int x, int z)
    {
        const TerrainFileLayer& layer = options.layers[size_t(p)];
        // The layer's pixels can't be had, so the reference takes black with the smoothness as
        // alpha. In the corrupt-texture test the smoothness is 0, so the layer adds nothing to the
        // four channels.
        if (layer.corrupt)
            return ColorRGBA32(0, 0, 0, uint8_t(int(layer.smoothness * 255.0f)));
        const bool hasAlpha = layer.format != kTexFormatRGB24;
        ColorRGBA32 c = TerrainFileLayerTexel(p, x, z, hasAlpha);
        // Without an alpha channel the layer's smoothness takes its place, cut off and not
        // rounded: 0.5 gives 127 and 0.25 gives 63.
        if (!hasAlpha)
            c.a = uint8_t(int(layer.smoothness * 255.0f));
        return c;
    }
    // The reference for the gamma path, in integers. Each product is shifted down before it is
    // added, so every layer loses its own fraction: 200 at weight 128 adds 100, and 255 at the
    // full weight 255 adds 254, not 255.
    static ColorRGBA32 GammaBlend(const TerrainFileOptions& options, int x, int z)
    {
        const int layers = int(options.layers.size());
        int sum[4] = {0, 0, 0, 0};
        for (int p = 0; p < layers; ++p)
        {
            const ColorRGBA32 c = LayerTexel(options, p, x, z);
            const int w = TerrainFileWeight(p, layers, x, z);
            for (int ch = 0; ch < 4; ++ch)
                sum[ch] += (c[ch] * w) >> 8;
        }
        // Clamped before the narrowing cast, where a sum of 256 would otherwise wrap to 0.
        return ColorRGBA32(uint8_t(std::min(sum[0], 255)), uint8_t(std::min(sum[1], 255)), uint8_t(std::min(sum[2], 255)),
                           uint8_t(std::min(sum[3], 255)));
    }
    // The reference for the linear path: channels are squared, weighted and summed, and the root
    // of the sum is taken. 200 at weight 128 over black gives 142 here, where GammaBlend gives
    // 100, so a blend on the wrong path is well outside the tolerance.
    static ColorRGBA32 LinearBlend(const TerrainFileOptions& options, int x, int z)
    {
        const int layers = int(options.layers.size());
        double sum[4] = {0, 0, 0, 0};
        for (int p = 0; p < layers; ++p)
        {
            const ColorRGBA32 c = LayerTexel(options, p, x, z);
            const double w = TerrainFileWeight(p, layers, x, z) / 255.0;
            // Alpha goes through the same square and root as the colour channels.
            for (int ch = 0; ch < 4; ++ch)
                sum[ch] += (c[ch] / 255.0) * (c[ch] / 255.0) * w;
        }
        ColorRGBA32 out;
        // Rounds to the nearest step, unlike GammaBlend, which cuts off. The limit is a long
        // because std::lround returns one and std::min needs both arguments of one type.
        for (int ch = 0; ch < 4; ++ch)
            out[ch] = uint8_t(std::min(std::lround(std::sqrt(sum[ch]) * 255.0), 255l));
        return out;
    }
    // Compares the whole base map with the reference that the caller names by the linear flag. The
    // options must come from Layered, since LayerTexel reads layer and base map at the same
    // coordinates. A fatal failure leaves this helper but not the calling test.
    static void ExpectBaseMap(TerrainData& data, const TerrainFileOptions& options, bool linear)
    {
        const std::vector<ColorRGBA32> pixels = BaseMap(data);
        const int side = options.baseMapResolution;
        // Guards the indexing below, also against the empty vector BaseMap returns when there is
        // no base map.
        ASSERT_EQ(pixels.size(), size_t(side) * side);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                const ColorRGBA32 expected = linear ? LinearBlend(options, x, z) : GammaBlend(options, x, z);
                const ColorRGBA32& actual = pixels[size_t(z) * side + x];
                // One step of difference is allowed for rounding; the float conversions need not
                // land on the same byte as the reference.
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_NEAR(int(actual[ch]), int(expected[ch]), 1) << "texel (" << x << ", " << z << ") channel " << ch;
            }
    }
    // Layers, alpha map and base map of one side.
    static TerrainFileOptions Layered(std::vector<TerrainFileLayer> layers, int side = 16)
    {
        // The one side given here overrides the side of the layers passed in. With equal sides a
        // base texel falls exactly on one texel of each layer and of the alpha map, so the
        // reference needs no filtering.
        TerrainFileOptions options;
        options.layers = std::move(layers);
        for (TerrainFileLayer& layer : options.layers)
            layer.side = side;
        options.alphamapResolution = side;
        options.baseMapResolution = side;
        return options;
    }

    UploadThreadDevice m_Device;
    GraphicsCaps m_SavedCaps;
    MathHooks m_SavedMath;
    bool m_OwnsFileSystem = false;
    PersistentManager* m_Manager = nullptr;
    TemporaryFolder m_Folder{"velka-terrain-file"};
    int m_Files = 0;
    std::vector<int> m_Terrains;
};

// Leaves the side at its default, as Layered overwrites it. The smoothness shows in the reference
// where the format has no alpha, or where the layer is corrupt.
TerrainFileLayer Layer(TextureFormat format, bool sRGB = false, float smoothness = 0.0f)
{
    TerrainFileLayer layer;
    layer.format = format;
    layer.sRGB = sRGB;
    layer.smoothness = smoothness;
    return layer;
}
} // namespace

// Twelve loads: three sizes, each in both byte orders, with and without type trees.
TEST_F(TerrainFileTest, HeightmapsOfEverySizeLoadInEveryFormAndAnswerTheirHills)
{
    for (int levels : {1, 3, 5})
        for (bool bigEndian : {false, true})
            for (bool typeTrees : {true, false})
            {
                // Sixteen cells doubled once per level, plus the closing sample: three levels give
                // 8 * 16 + 1 = 129.
                const int side = (1 << levels) * 16 + 1;
                SCOPED_TRACE(testing::Message() << side << (bigEndian ? " big-endian" : " little-endian") << (typeTrees ? " tree" : ""));
                TerrainFileOptions options;
                options.bigEndian = bigEndian;
                options.typeTrees = typeTrees;
                options.heightmapLevels = levels;
                // Three different factors, so that swapped axes show up in the size and the
                // heights.
                options.scale = Vector3f(2.0f, 300.0f, 0.5f);
                TerrainData* data = LoadTerrain(options);
                ASSERT_NE(data, nullptr);
                const Heightmap& heightmap = data->GetHeightmap();
                ASSERT_EQ(heightmap.GetWidth(), side);
                ASSERT_EQ(heightmap.GetHeight(), side);
                EXPECT_EQ(heightmap.GetLevels(), levels);
                // The extent along x and z counts cells, not samples, while y is taken as it is:
                // 33 samples give (64, 300, 16).
                EXPECT_EQ(heightmap.GetSize(), Vector3f(2.0f * (side - 1), 300.0f, 0.5f * (side - 1)));
                // The corner, two points on the far edges and one inside. Beyond the corner x and
                // z differ, so a transposed map would be noticed; for side 33 these are (0, 0),
                // (8, 32), (32, 11) and (16, 7).
                for (auto [x, z] : {std::pair{0, 0}, std::pair{side / 4, side - 1}, std::pair{side - 1, side / 3}, std::pair{side / 2, 7}})
                {
                    const double u = double(x) / (side - 1), v = double(z) / (side - 1);
                    // Heights are stored as whole steps of 1/32766, so the expected value is
                    // rounded to a step before it is scaled. At (0, 0) the sine is 0, h is 0.5,
                    // the step is 16383 and the height is 150.
                    const double h = 0.5 + 0.25 * std::sin(u * 6.2831853 * 2.0) * std::cos(v * 6.2831853 * 1.5);
                    EXPECT_FLOAT_EQ(heightmap.GetHeight(x, z), float(std::lround(h * 32766.0)) * 300.0f / 32766.0f) << x << " " << z;
                }
            }
}

TEST_F(TerrainFileTest, StoredWeightsReadBackAndTheBaseMapBlendsTheLayers)
{
    // The RGB24 layer has no alpha of its own, so its smoothness must appear in the base map's
    // alpha as 127.
    const TerrainFileLayer rgba = Layer(kTexFormatRGBA32), rgb = Layer(kTexFormatRGB24, false, 0.5f);
    struct Case
    {
        const char* what;
        std::vector<TerrainFileLayer> layers;
        // One alpha texture holds the weights of four layers: four layers still fit in one, and
        // the fifth needs a second.
        int alphaTextures;
    } cases[] = {
        {"one layer", {rgb}, 1},
        {"four layers", {rgba, rgb, rgba, rgba}, 1},
        {"five layers", {rgba, rgba, rgb, rgba, rgb}, 2},
        {"eight layers", {rgba, rgb, rgba, rgb, rgba, rgba, rgb, rgba}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TerrainFileOptions options = Layered(c.layers);
        // Created before the load, so that errors logged while the terrain is read and blended are
        // caught as well.
        LogCapture log;
        TerrainData* data = LoadTerrain(options);
        ASSERT_NE(data, nullptr);
        SplatDatabase& splat = data->GetSplatDatabase();
        const int layers = int(c.layers.size());
        ASSERT_EQ(splat.GetDepth(), layers);
        ASSERT_EQ(int(splat.GetAlphaTextures().size()), c.alphaTextures);
        // The stored textures, not new ones.
        EXPECT_STREQ(splat.GetAlphaTexture(0)->GetName(), "SplatAlpha 0");
        // The same instance ID as the file's object proves that the alpha texture was read and not
        // rebuilt. The path is that of the file LoadTerrain has just written.
        EXPECT_EQ(splat.GetAlphaTexture(0)->GetInstanceID(),
                  m_Manager->GetInstanceIDFromPathAndFileID(m_Folder.PathOf("terrain-" + std::to_string(m_Files - 1) + ".assets").c_str(),
                                                            kTerrainFileAlphaLocalID));
        // Weights lie texel by texel with the layers side by side: with five layers, layer 3 of
        // texel (2, 1) is at (16 + 2) * 5 + 3 = 93.
        std::vector<float> weights(size_t(16) * 16 * layers);
        ASSERT_TRUE(splat.GetAlphamaps(0, 0, 16, 16, weights.data(), weights.size()));
        // Compared for equality, without a tolerance: a stored weight is a byte, and both sides
        // are that byte divided by 255.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (int l = 0; l < layers; ++l)
                    ASSERT_EQ(weights[(size_t(y) * 16 + x) * layers + l], TerrainFileWeight(l, layers, x, y) / 255.0f) << x << " " << y;
        ExpectBaseMap(*data, options, false);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{});
    }
}

TEST_F(TerrainFileTest, ALoadOnAnotherThreadLeavesTheUploadsOfTheSplatTexturesToTheMainThread)
{
    // Two alpha textures: the blend on the loading thread reads both.
    const TerrainFileOptions options = Layered({Layer(kTexFormatRGBA32), Layer(kTexFormatRGB24, false, 0.5f), Layer(kTexFormatRGBA32),
                                                Layer(kTexFormatRGBA32), Layer(kTexFormatRGBA32)});
    SerializedFileDescription description;
    // The description is built here and not by LoadTerrain, because LoadTerrain would read the
    // terrain on the calling thread.
    AddTerrainFileObjects(description, options);
    const std::string path = Write(description);
    const std::thread::id mainThread = std::this_thread::get_id();
    int result = -1;
    // The result is written on the loader thread and read after join, which orders the two
    // accesses.
    std::thread loader([&] { result = m_Manager->LoadFileCompletelyThreaded(path.c_str(), nullptr, nullptr, -1, false, nullptr); });
    loader.join();
    ASSERT_EQ(result, 0);
    // Hands the loaded objects over on the main thread; the lookup by instance ID below comes
    // after it.
    m_Manager->IntegrateAllThreadedObjects();
    auto* data =
        dynamic_cast<TerrainData*>(Object::IDToPointer(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), kTerrainFileDataLocalID)));
    ASSERT_NE(data, nullptr);
    // The terrain did not come through Load, so it is added by hand for TearDown to destroy.
    m_Terrains.push_back(data->GetInstanceID());

    // An empty list would pass this loop; the search further down for an upload of each drawn
    // texture rules that out.
    for (const auto& [texture, thread] : m_Device.uploads)
        EXPECT_EQ(thread, mainThread) << "texture " << texture << " uploaded on the loading thread";
    SplatDatabase& splat = data->GetSplatDatabase();
    ASSERT_EQ(splat.GetAlphaTextures().size(), 2u);
    // Covers both stored alpha textures and the two maps made from them; the next loop adds an
    // RGBA32 and an RGB24 splat layer.
    std::vector<Texture*> drawn = {splat.GetAlphaTexture(0), splat.GetAlphaTexture(1), splat.GetBasemap(), splat.GetMetallicMap()};
    for (const PPtr<Texture2D>& layer : {splat.GetSplatPrototypes()[0].texture, splat.GetSplatPrototypes()[1].texture})
        drawn.push_back(static_cast<Texture2D*>(layer));
    for (Texture* texture : drawn)
    {
        ASSERT_NE(texture, nullptr);
        const TextureID id = texture->GetTextureID();
        EXPECT_TRUE(std::any_of(m_Device.uploads.begin(), m_Device.uploads.end(), [&](const auto& u) { return u.first == id; }))
            << texture->GetName() << " never reached the device";
    }
    // The right thread is not enough: the texels must match the reference as they do after a load
    // on the main thread.
    ExpectBaseMap(*data, options, false);
}

TEST_F(TerrainFileTest, SRGBLayersBlendOnTheLinearPathOnlyWhenTheActiveSpaceIsLinear)
{
    struct Case
    {
        const char* what;
        // The linear path needs both sRGB layers and a linear space, so either one alone must give
        // the gamma blend. Gamma layers in gamma space are what the other base map tests load.
        bool sRGB, linearActive, linearPath;
    } cases[] = {
        {"sRGB layers, linear space", true, true, true},
        {"sRGB layers, gamma space", true, false, false},
        {"gamma layers, linear space", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set before the load, since that is when the blend happens. The else branch matters
        // because the hooks of the case before are still in place.
        if (c.linearActive)
            SetLinear();
        else
            SetMathHooks(m_SavedMath);
        const TerrainFileOptions options = Layered({Layer(kTexFormatRGBA32, c.sRGB), Layer(kTexFormatRGB24, c.sRGB, 0.25f),
                                                    Layer(kTexFormatRGBA32, c.sRGB), Layer(kTexFormatRGBA32, c.sRGB)});
        TerrainData* data = LoadTerrain(options);
        ASSERT_NE(data, nullptr);
        ExpectBaseMap(*data, options, c.linearPath);
        // The stored colour space follows the layers and not the blend path: sRGB layers in gamma
        // space blend on the gamma path, yet the base map is marked sRGB.
        EXPECT_EQ(data->GetSplatDatabase().GetBasemap()->GetStoredColorSpace(), c.sRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    }
}

TEST_F(TerrainFileTest, ACorruptSplatTextureLeavesItsLayerOutWithItsMessage)
{
    TerrainFileOptions options =
        Layered({Layer(kTexFormatRGBA32), Layer(kTexFormatRGBA32), Layer(kTexFormatRGBA32), Layer(kTexFormatRGB24)});
    options.layers[2].corrupt = true;
    LogCapture log;
    TerrainData* data = LoadTerrain(options);
    ASSERT_NE(data, nullptr);
    // The remaining layers keep their own weights; the share of the missing one is not spread over
    // them, so texels where it weighs much come out darker.
    ExpectBaseMap(*data, options, false);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    // Two messages in this order: the texture rejects its data when it is read, then the blend
    // finds no pixels to take.
    ASSERT_EQ(errors.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(errors[0].rfind("Texture2D data does not match its size and format", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "Failed to get pixels of splat texture");
}

TEST_F(TerrainFileTest, TheWakeUpTellsTheUsersToFlushAll)
{
    TerrainData* data = LoadTerrain(TerrainFileOptions());
    ASSERT_NE(data, nullptr);
    GameObject* user = CreateGameObject("collider", nullptr);
    VelkaStr error;
    // Gives the user a component that handles kTerrainChanged; without one the notification would
    // leave no record.
    Component* collider = AddComponentWithRequirements(*user, CLASS_ID(TerrainCollider), nullptr, &error);
    ASSERT_NE(collider, nullptr) << error;
    // Added after the load, so the wake-up during loading could not reach this user. What is
    // recorded comes from the explicit wake-up on the next line.
    data->AddUser(user);
    data->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The tree store's refresh of its prototypes flushes first, then the data itself.
    EXPECT_EQ(g_Messages, std::vector<std::string>(2, std::to_string(collider->GetInstanceID()) + " 8"));
}

TEST_F(TerrainFileTest, AUserThatIsNotLoadedIsLoadedAndNotified)
{
    SerializedFileDescription description;
    AddTerrainFileObjects(description, TerrainFileOptions());
    SceneFileFixture scene(false, true);
    StoredGameObject go;
    // The local IDs tie the stored objects together: game object 50 lists collider 51 and
    // transform 52, and both of those point back to 50.
    go.localID = 50;
    go.name = "collider";
    go.components = {{CLASS_ID(Transform), 52}, {CLASS_ID(TerrainCollider), 51}};
    scene.Add(go);
    StoredTransform transform;
    transform.localID = 52;
    transform.gameObject = 50;
    scene.Add(transform);
    scene.AddComponent(51, CLASS_ID(TerrainCollider), 50);
    // Merges the scene's types and objects into the terrain's description, so that one file holds
    // both and one path resolves the terrain as well as its user.
    for (const FixtureType& type : scene.Description().types)
        description.types.push_back(type);
    for (const FixtureObject& object : scene.Description().objects)
        description.objects.push_back(object);
    const std::string path = Write(description);
    auto* data = dynamic_cast<TerrainData*>(Load(path, kTerrainFileDataLocalID));
    ASSERT_NE(data, nullptr);
    auto* user = dynamic_cast<GameObject*>(Load(path, 50));
    ASSERT_NE(user, nullptr);
    // Both IDs are taken while the objects exist, because the pointers are no longer valid after
    // the deletions below.
    const int userID = user->GetInstanceID();
    const int colliderID = m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 51);
    data->AddUser(user);
    // Unloaded, not destroyed: the IDs stay in the file's table.
    DeleteObjectUnlocked(Object::IDToPointer(colliderID));
    DeleteObjectUnlocked(Object::IDToPointer(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 52)));
    DeleteObjectUnlocked(user);
    // Makes sure the user is really gone, so that finding it again below can only be the work of
    // NotifyUsers.
    ASSERT_EQ(Object::IDToPointer(userID), nullptr);

    data->NotifyUsers(kTerrainChangedHeights);
    EXPECT_NE(Object::IDToPointer(userID), nullptr);
    // The message names the collider's old ID: the component was deleted too, and had to be read
    // again from the file to receive it.
    EXPECT_EQ(g_Messages, std::vector<std::string>{std::to_string(colliderID) + " 1"});
    // The pointer is looked up afresh, since the reloaded game object is a new one; it must still
    // count as the user added before.
    EXPECT_TRUE(data->HasUser(static_cast<GameObject*>(Object::IDToPointer(userID))));
}
