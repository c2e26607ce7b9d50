/*
 * Checks the sprite renderer against devices that record what they are asked to draw. The fixture
 * starts a scene with the needed classes; its helpers make textures, sprites and renderers, and
 * Take picks lines out of the device log. Single draws go through Render and batches through
 * RenderMultiple, whose vertex and index memory is compared with values worked out here, in the
 * larger tests by a plain loop. The batch writer is also called directly. Other tests cover
 * bounds, material properties, colour conversion, the stored form, and the CPU fences that guard a
 * sprite's arrays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Sprites/SpriteBatchWriter.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The three fixed channels make a 24-byte vertex: position 12, colour 4, uv 8. A normal adds 12
// bytes and a tangent 16, so the tests expect strides of 24, of 40 with a tangent, and of 52 with
// both.
ChannelAssigns SpriteChannels(bool normal = false, bool tangent = false)
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    channels.Bind(kShaderChannelTexCoord0, 2);
    if (normal)
        channels.Bind(kShaderChannelNormal, 3);
    if (tangent)
        channels.Bind(kShaderChannelTangent, 4);
    return channels;
}

// Each test gets a started scene and m_Device as the current device. m_Texture starts null and is
// filled by the tests that need it; MakeSpriteWithIndices reads it, so it must be set before that
// call.
class SpriteRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved first, because tests change gGraphicsCaps and TearDown puts it back, even when a
        // test ends early on an assertion.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        // The device is set before the scene starts, so that start-up already has one. Its log is
        // cleared at the end of the set-up, so a test sees just the calls made after it.
        SetGfxDevice(&m_Device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Sprite, &RegisterClass_Renderer,
                    &RegisterClass_SpriteRenderer, &Velka::RegisterClass_Material, &RegisterClass_Shader});
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        // The scene goes while a device is still current. The pointer is then cleared, as m_Device
        // ends with the fixture.
        ResetScene();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // Fills the whole texture with opaque white. The tests compare sizes, IDs and vertices, so the
    // pixels themselves do not matter.
    Texture2D* MakeTexture(int w, int h)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(t->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h), ColorRGBA32(255, 255, 255, 255));
        t->SetPixels32(0, pixels.data(), int(pixels.size()));
        return t;
    }
    // A full-rect sprite of the texture.
    Sprite* MakeSprite(Texture2D* texture)
    {
        // The pivot is the centre and 100 pixels make a unit, so a 64 by 32 texture gives corners
        // at x = -0.32 and 0.32 and at y = -0.16 and 0.16. The expected bounds and vertices below
        // rest on these numbers.
        Sprite* s = Sprite::Create(texture, Rectf(0, 0, float(texture->GetDataWidth()), float(texture->GetDataHeight())),
                                   Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
        EXPECT_NE(s, nullptr);
        return s;
    }
    // A sprite whose geometry is triangleCount triangles over its corners.
    Sprite* MakeSpriteWithIndices(size_t indexCount)
    {
        // Replaces just the index list of a quad. The indices cycle through 0 to 3, so each stays
        // below the four vertices however long the list is, and a batch can reach its index limit
        // with few vertices.
        Sprite* s = MakeSprite(m_Texture);
        SpriteAssetRenderData& rd = s->GetRDForTests();
        rd.indices.assign(indexCount, 0);
        for (size_t i = 0; i < indexCount; ++i)
            rd.indices[i] = uint16_t(i % 4);
        return s;
    }
    // Adds the renderer to a new game object with a Transform. A null sprite leaves the renderer
    // without one, a case that the batch tests mix in on purpose.
    SpriteRenderer* NewRenderer(const char* name, Sprite* sprite)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        VelkaStr error;
        auto* r = static_cast<SpriteRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(SpriteRenderer), nullptr, &error));
        EXPECT_NE(r, nullptr) << error;
        if (r != nullptr && sprite != nullptr)
            r->SetSprite(PPtr<Sprite>(sprite));
        return r;
    }
    // A renderer without a game object, for reading and writing the stored form.
    static SpriteRenderer* Standalone()
    {
        return static_cast<SpriteRenderer*>(Object::Produce(CLASS_ID(SpriteRenderer), 0, kMemBaseObject, kObjectCreationLocked));
    }
    Velka::Material* MakeMaterial(const char* name)
    {
        auto* m = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        m->SetName(name);
        return m;
    }
    // Copies the log lines that begin with the prefix, in order; rfind with position 0 matches at
    // the start of a line only. The log itself stays as it is, so tests call ClearLog before the
    // part they measure.
    std::vector<std::string> Take(const char* prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    GraphicsCaps m_SavedCaps;
    RecordingGfxDevice m_Device;
    Texture2D* m_Texture = nullptr;
};
} // namespace

TEST_F(SpriteRendererTest, ConstructionDefaultsAndTheStoredForm)
{
    SpriteRenderer* r = NewRenderer("Sprite", nullptr);
    EXPECT_EQ(r->GetRendererType(), kRendererSprite);
    EXPECT_EQ(r->GetShadowCastingMode(), kShadowCastingOff);
    EXPECT_FALSE(r->GetReceiveShadows());
    EXPECT_EQ(r->GetReflectionProbeUsage(), 0);
    EXPECT_EQ(r->GetLightProbeMode(), kLightProbeUsageOff);
    EXPECT_TRUE(r->AllowsBatching());
    EXPECT_EQ(r->GetColor(), ColorRGBAf(1, 1, 1, 1));

    // The stored form, of renderers without a game object: reading a
    // component's stored game object into a live one would move it.
    m_Texture = MakeTexture(64, 32);
    Sprite* sprite = MakeSprite(m_Texture);
    SpriteRenderer* stored = Standalone();
    stored->SetSprite(PPtr<Sprite>(sprite));
    stored->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        // The same fixture is read twice: its bytes streamed straight in their byte order, and the
        // whole fixture through SafeReadFixture. Both readers must give the same reference, colour
        // and shadow mode.
        SerializedFixture fixture;
        MakeFixture(*stored, fixture, swap);
        SpriteRenderer* streamed = Standalone();
        ReadFromBytes(*streamed, fixture.data, swap);
        SpriteRenderer* safe = Standalone();
        SafeReadFixture(*safe, fixture);
        for (SpriteRenderer* read : {streamed, safe})
        {
            EXPECT_EQ(read->GetSpriteReference().GetInstanceID(), sprite->GetInstanceID());
            EXPECT_EQ(read->GetColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
            EXPECT_EQ(read->GetShadowCastingMode(), kShadowCastingOff);
        }
    }
}

// A 64 by 32 sprite at 100 pixels a unit has half sizes 0.32 and 0.16; once initialised again to
// 32 by 32 its half width is 0.16. The renderer goes on reporting 0.32 until SetSprite is given a
// different reference.
TEST_F(SpriteRendererTest, SettingTheSameSpriteChangesNothingAndBoundsFollowTheSprite)
{
    m_Texture = MakeTexture(64, 32);
    Sprite* sprite = MakeSprite(m_Texture);
    SpriteRenderer* r = NewRenderer("Sprite", sprite);
    AABB local;
    r->GetLocalAABB(local);
    EXPECT_FLOAT_EQ(local.GetExtent().x, 0.32f);
    EXPECT_FLOAT_EQ(local.GetExtent().y, 0.16f);
    EXPECT_FLOAT_EQ(local.GetExtent().z, 0.1f);

    // The same sprite, changed behind the renderer's back: the box read
    // before stays (no dirty bounds) and the block is not refilled.
    sprite->Initialize(m_Texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
    // With the block emptied, a refill would show up as _AlphaSplitEnabled being present again.
    r->GetPropertyBlockRememberToUpdateHash().Clear();
    r->SetSprite(PPtr<Sprite>(sprite));
    r->GetLocalAABB(local);
    EXPECT_FLOAT_EQ(local.GetExtent().x, 0.32f);
    EXPECT_EQ(r->GetCustomProperties()->FindFloat(Corvex::FastPropertyName("_AlphaSplitEnabled")), nullptr);

    // Null differs from the sprite, so the bounds become empty. Setting the sprite again is then a
    // change too, and both the new size and the block are picked up.
    r->SetSprite(PPtr<Sprite>());
    r->GetLocalAABB(local);
    EXPECT_EQ(local.GetExtent(), Vector3f(0, 0, 0));
    r->SetSprite(PPtr<Sprite>(sprite));
    r->GetLocalAABB(local);
    EXPECT_FLOAT_EQ(local.GetExtent().x, 0.16f);
    EXPECT_NE(r->GetCustomProperties()->FindFloat(Corvex::FastPropertyName("_AlphaSplitEnabled")), nullptr);
}

// The alpha texture is put straight into the render data before the sprite is set, because
// SetSprite is what carries it into the block and the keywords. Two materials show that the
// keyword goes past the first slot.
TEST_F(SpriteRendererTest, AlphaTextureSetsTheSplitPropertiesAndTheKeywordOnEveryMaterial)
{
    m_Texture = MakeTexture(64, 32);
    Texture2D* alpha = MakeTexture(64, 32);
    Sprite* withAlpha = MakeSprite(m_Texture);
    withAlpha->GetRDForTests().alphaTexture = PPtr<Texture2D>(alpha);
    Sprite* plain = MakeSprite(m_Texture);
    SpriteRenderer* r = NewRenderer("Sprite", nullptr);
    Velka::Material* a = MakeMaterial("A");
    Velka::Material* b = MakeMaterial("B");
    r->SetMaterialCount(2);
    r->SetMaterial(PPtr<Velka::Material>(a), 0);
    r->SetMaterial(PPtr<Velka::Material>(b), 1);

    r->SetSprite(PPtr<Sprite>(withAlpha));
    const MaterialPropertyBlock* block = r->GetCustomProperties();
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->FindFloat(Corvex::FastPropertyName("_AlphaSplitEnabled")), nullptr);
    EXPECT_EQ(*block->FindFloat(Corvex::FastPropertyName("_AlphaSplitEnabled")), 1.0f);
    EXPECT_EQ(block->FindTexture(Corvex::FastPropertyName("_AlphaTex")), alpha->GetTextureID());
    EXPECT_EQ(block->FindTexture(Corvex::FastPropertyName("_MainTex")), m_Texture->GetTextureID());
    const Vector4f* texel = block->FindVector(Corvex::FastPropertyName("_MainTex_TexelSize"));
    // The texel vector holds 1 / 64 in x and the height, 32, in w.
    ASSERT_NE(texel, nullptr);
    EXPECT_FLOAT_EQ(texel->x, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(texel->w, 32.0f);
    EXPECT_TRUE(a->IsKeywordEnabled("VELKA_ETC1_EXTERNAL_ALPHA"));
    EXPECT_TRUE(b->IsKeywordEnabled("VELKA_ETC1_EXTERNAL_ALPHA"));

    // Without one: 0, the earlier alpha texture left in the block, the keyword off.
    r->SetSprite(PPtr<Sprite>(plain));
    EXPECT_EQ(*r->GetCustomProperties()->FindFloat(Corvex::FastPropertyName("_AlphaSplitEnabled")), 0.0f);
    EXPECT_EQ(r->GetCustomProperties()->FindTexture(Corvex::FastPropertyName("_AlphaTex")), alpha->GetTextureID());
    EXPECT_FALSE(a->IsKeywordEnabled("VELKA_ETC1_EXTERNAL_ALPHA"));
    EXPECT_FALSE(b->IsKeywordEnabled("VELKA_ETC1_EXTERNAL_ALPHA"));
}

TEST_F(SpriteRendererTest, ColourBytesFollowTheDeviceOrder)
{
    // 0.5 * 255 = 127.5 rounds up to 128. With the swizzle flag red and blue change places, so
    // (255, 128, 0) becomes (0, 128, 255), while green and alpha stay. The flag is read when a
    // colour is converted, so each row can set it anew; TearDown restores it.
    const ColorRGBAf color(1, 0.5f, 0, 1);
    struct Row
    {
        bool swizzle;
        ColorRGBA32 expected;
    } rows[] = {{false, ColorRGBA32(255, 128, 0, 255)}, {true, ColorRGBA32(0, 128, 255, 255)}};
    for (const Row& row : rows)
    {
        gGraphicsCaps.needsToSwizzleVertexColors = row.swizzle;
        EXPECT_EQ(ConvertColorForDevice(color), row.expected) << row.swizzle;
    }
}

// Channels of every kind (NaN, infinities, signed zeros, out of range, the
// rounding edges around each byte, random bits) give the bytes of the scalar
// conversion, in both device orders.
TEST_F(SpriteRendererTest, DeviceColoursMatchTheScalarConversionOnAnyChannel)
{
    std::vector<float> channels = {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY, 0.0f, -0.0f, 1.0f, 1.0000001f, -1e-30f, 2.0f, 1e30f};
    // Rounding moves from byte k to k + 1 at (k + 0.5) / 255. Both edges of each k are taken
    // together with the floats just below and just above, where a conversion that rounds in a
    // different way would first give another byte.
    for (int k = 0; k <= 255; ++k)
        for (const float edge : {(float(k) - 0.5f) / 255.0f, (float(k) + 0.5f) / 255.0f})
            for (const float f : {std::nextafter(edge, -1.0f), edge, std::nextafter(edge, 2.0f)})
                channels.push_back(f);
    Rand rand(99);
    for (int i = 0; i < 2000; ++i)
    {
        // Any 32 bits make some float, denormals and unusual NaNs included; memcpy moves the bits
        // without converting the number. The second value pushed stays near the valid range, which
        // random bits seldom hit.
        const uint32_t bits = rand.Get();
        float f;
        std::memcpy(&f, &bits, 4);
        channels.push_back(f);
        channels.push_back(rand.GetSignedFloat() * 1.5f);
    }
    for (const bool swizzle : {false, true})
    {
        gGraphicsCaps.needsToSwizzleVertexColors = swizzle;
        for (size_t i = 0; i < channels.size(); ++i)
        {
            // Each value takes each channel in turn.
            const ColorRGBAf color(channels[i], channels[(i + 1) % channels.size()], channels[(i + 7) % channels.size()],
                                   channels[(i + 31) % channels.size()]);
            // ColorToBytes is the reference: the expected value is its bytes, with red and blue
            // exchanged when the device wants that.
            const ColorRGBA32 b = ColorToBytes(color);
            const ColorRGBA32 expected = swizzle ? ColorRGBA32(b.b, b.g, b.r, b.a) : b;
            ASSERT_EQ(ConvertColorForDevice(color), expected) << i << " " << channels[i] << " " << swizzle;
        }
    }
    gGraphicsCaps.needsToSwizzleVertexColors = false;
}

// The draw is checked down to the bytes: in a 24-byte vertex the position starts at 0 and the
// colour at 12. The transform sits at x = 10, yet the first x stays -0.32; applying the matrix
// here as well would give 9.68.
TEST_F(SpriteRendererTest, ASingleDrawWritesLocalVerticesWithTheColourAndWarnsForExtraMaterials)
{
    m_Texture = MakeTexture(64, 32);
    SpriteRenderer* r = NewRenderer("Hero", MakeSprite(m_Texture));
    r->SetColor(ColorRGBAf(1, 0.5f, 0, 1));
    r->SetMaterialCount(2);
    r->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    m_Device.ClearLog();
    LogCapture log;
    r->Render(0, SpriteChannels());
    EXPECT_EQ(Take("GetChunk"), (std::vector<std::string>{"GetChunk stride=24 vertices=4 indices=6 mode=0"}));
    EXPECT_EQ(Take("DrawChunk").size(), 1u);
    const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    ASSERT_GE(memory.size(), 24u * 4);
    float x;
    std::memcpy(&x, memory.data(), 4);
    EXPECT_FLOAT_EQ(x, -0.32f); // local: the transform is the loop's
    EXPECT_EQ(memory[12], 255);
    EXPECT_EQ(memory[13], 128);
    EXPECT_EQ(memory[14], 0);
    EXPECT_EQ(memory[15], 255);
    EXPECT_TRUE(log.Messages().empty());

    m_Device.ClearLog();
    // The sprite is drawn with slot 0. Slot 1 is an extra one: it logs the warning and takes no
    // chunk from the device.
    r->Render(1, SpriteChannels());
    EXPECT_TRUE(Take("GetChunk").empty());
    EXPECT_EQ(log.Messages(LogType_Warning),
              (std::vector<std::string>{"Hero has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                                        "SpriteRenderer's material list."}));

    // Normals and tangents when the pass reads them.
    m_Device.ClearLog();
    // 24 + 12 + 16 = 52 bytes a vertex.
    r->Render(0, SpriteChannels(true, true));
    EXPECT_EQ(Take("GetChunk"), (std::vector<std::string>{"GetChunk stride=52 vertices=4 indices=6 mode=0"}));

    // Without a sprite nothing is drawn.
    r->SetSprite(PPtr<Sprite>());
    m_Device.ClearLog();
    r->Render(0, SpriteChannels());
    EXPECT_TRUE(Take("GetChunk").empty());
}

// A batch closes when the next sprite would take it past 2,048 indices: 1,500 + 600 = 2,100 gives
// two batches. A sprite above the limit is still drawn, by itself. Three quads share one batch of
// 12 vertices and 18 indices, and a renderer without a sprite adds no geometry.
TEST_F(SpriteRendererTest, BatchesHoldAtMost2048Indices)
{
    m_Texture = MakeTexture(64, 32);
    struct Row
    {
        const char* name;
        std::vector<size_t> indexCounts; // 0: a renderer without a sprite
        std::vector<std::string> batches;
    } rows[] = {
        {"1500 then 600", {1500, 600}, {"ReleaseChunk vertices=4 indices=1500", "ReleaseChunk vertices=4 indices=600"}},
        {"a lone 3000", {3000, 6}, {"ReleaseChunk vertices=4 indices=3000", "ReleaseChunk vertices=4 indices=6"}},
        {"neighbours join", {6, 6, 6}, {"ReleaseChunk vertices=12 indices=18"}},
        {"no sprite first", {0, 6, 6}, {"ReleaseChunk vertices=8 indices=12"}},
    };
    for (const Row& row : rows)
    {
        std::vector<SpriteRenderer*> renderers;
        std::vector<RenderMultipleMeshItem> items;
        for (size_t count : row.indexCounts)
        {
            SpriteRenderer* r = NewRenderer("S", count != 0 ? MakeSpriteWithIndices(count) : nullptr);
            renderers.push_back(r);
            RenderMultipleMeshItem item;
            item.matrix.SetTranslate(Vector3f(float(items.size()), 0, 0));
            item.renderer = r->GetDrawUtilRenderer();
            items.push_back(item);
        }
        // The first renderer's block is the one the batch applies.
        renderers[0]->GetPropertyBlockRememberToUpdateHash().AddPropertyFloat(Corvex::FastPropertyName("_First"), 1.0f);
        RenderMultipleMeshData data;
        data.items = items.data();
        data.count = int(items.size());
        m_Device.ClearLog();
        renderers[0]->RenderMultiple(data, SpriteChannels());
        EXPECT_EQ(Take("ReleaseChunk"), row.batches) << row.name;
        // One block a batch, its first entry's, with or without a sprite.
        EXPECT_EQ(Take("SetShaderProperties").size(), row.batches.size()) << row.name;
        // Each drawn sprite must have recorded a fence, as a render thread may still read its
        // arrays after the call; entries without a sprite have nothing to guard.
        for (SpriteRenderer* r : renderers)
        {
            if (r->GetSprite() != nullptr)
            {
                EXPECT_TRUE(r->GetSprite()->HasRenderFence()) << row.name;
            }
        }
    }
}

TEST_F(SpriteRendererTest, BatchedVerticesAreInWorldSpaceWithEachColour)
{
    m_Texture = MakeTexture(64, 32);
    SpriteRenderer* a = NewRenderer("A", MakeSprite(m_Texture));
    SpriteRenderer* b = NewRenderer("B", MakeSprite(m_Texture));
    a->SetColor(ColorRGBAf(1, 0, 0, 1));
    b->SetColor(ColorRGBAf(0, 0, 1, 1));
    RenderMultipleMeshItem items[2];
    items[0].matrix.SetTranslate(Vector3f(5, 0, 0));
    items[0].renderer = a->GetDrawUtilRenderer();
    items[1].matrix.SetTranslate(Vector3f(-5, 0, 0));
    items[1].renderer = b->GetDrawUtilRenderer();
    RenderMultipleMeshData data;
    data.items = items;
    data.count = 2;
    m_Device.ClearLog();
    a->RenderMultiple(data, SpriteChannels());
    const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    ASSERT_GE(memory.size(), 24u * 8);
    float x0, x4;
    std::memcpy(&x0, memory.data(), 4);
    std::memcpy(&x4, memory.data() + 24 * 4, 4);
    EXPECT_FLOAT_EQ(x0, 5 - 0.32f);
    EXPECT_FLOAT_EQ(x4, -5 - 0.32f);
    EXPECT_EQ(memory[12], 255);
    EXPECT_EQ(memory[24 * 4 + 14], 255);
    const std::vector<uint16_t>& indices = m_Device.GetRecordingDynamicVBO()->GetIndexMemory();
    ASSERT_GE(indices.size(), 12u);
    EXPECT_EQ(indices[6], 4); // the second sprite's indices follow its vertices
}

// A scale of -2 in x doubles the half width of 0.32 to 0.64. The mirrored scale is reported as
// non-uniform, with the odd-negative bit cleared.
TEST_F(SpriteRendererTest, MirroredSpritesKeepTheNonUniformKindOnly)
{
    m_Texture = MakeTexture(64, 32);
    SpriteRenderer* r = NewRenderer("Mirror", MakeSprite(m_Texture));
    r->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(-2, 1, 1));
    const TransformInfo& info = r->BaseRenderer::GetTransformInfo();
    EXPECT_EQ(info.transformType & kTransformOddNegativeScale, 0);
    EXPECT_EQ(info.transformType & kTransformNonUniformScale, kTransformNonUniformScale);
    EXPECT_EQ(info.transformType & 1, 0);
    // The world box spans the mirrored corners.
    EXPECT_FLOAT_EQ(info.worldAABB.GetExtent().x, 0.64f);
}

// The hook table is global, so the rows installed here are removed at the end, and the last check
// shows that the entry is null again. The answer gives the size in pixels and the bounds in units:
// 64 pixels at 100 a unit put the left edge at -0.32. Without a sprite the hook returns false.
TEST_F(SpriteRendererTest, TheRectTransformHookReportsTheSpriteSize)
{
    InstallHookRows(SpritesHookRows());
    m_Texture = MakeTexture(64, 32);
    SpriteRenderer* r = NewRenderer("UI", MakeSprite(m_Texture));
    RectTransformSpriteInfo info;
    ASSERT_NE(GetSceneHooks().spriteInfo, nullptr);
    EXPECT_TRUE(GetSceneHooks().spriteInfo(r->GetGameObject(), info));
    EXPECT_TRUE(info.hasSprite);
    EXPECT_EQ(info.rectSize, Vector2f(64, 32));
    EXPECT_EQ(info.pixelsPerUnit, 100.0f);
    EXPECT_FLOAT_EQ(info.boundsMin.x, -0.32f);
    r->SetSprite(PPtr<Sprite>());
    RectTransformSpriteInfo none;
    EXPECT_FALSE(GetSceneHooks().spriteInfo(r->GetGameObject(), none));
    UninstallHookRows(SpritesHookRows());
    EXPECT_EQ(GetSceneHooks().spriteInfo, nullptr);
}

TEST_F(SpriteRendererTest, FlatSpritesGoThroughTheSpriteWriterAndMatchTheirMatrices)
{
    m_Texture = MakeTexture(64, 32);
    Sprite* sprite = MakeSprite(m_Texture);
    // The class's initialisation installed the writer.
    ASSERT_EQ(GetSpriteGeometryWriter(), &WriteSpriteBatchGeometry);
    // 300 quads: more than the 256 templates of one writer call.
    constexpr int kCount = 300;
    std::vector<SpriteRenderer*> renderers;
    std::vector<RenderMultipleMeshItem> items(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        renderers.push_back(NewRenderer("Flat", sprite));
        renderers.back()->SetColor(ColorRGBAf(float(i % 3) / 2.0f, 0, 1, 1));
        Matrix4x4f& m = items[size_t(i)].matrix;
        // Turned by 45 degrees about z and scaled by (2, -1, 1): turning, mirroring and stretching
        // within the plane still count as a flat placement.
        m.SetTRS(Vector3f(float(i), 2, 3), Quaternionf(0, 0, 0.38268343f, 0.9238795f), Vector3f(2, -1, 1));
        items[size_t(i)].renderer = renderers.back()->GetDrawUtilRenderer();
    }
    RenderMultipleMeshData data;
    data.items = items.data();
    data.count = kCount;
    const ChannelAssigns channels = SpriteChannels(false, true); // 40-byte vertices
    struct Check
    {
        const char* name;
        bool flat;
    } checks[] = {{"flat", true}, {"tilted", false}};
    for (const Check& check : checks)
    {
        // One entry turned by 45 degrees about x leaves the plane, and the batch then needs full
        // matrices. The checks below hold for both routes, as they compare with the product of
        // matrix and vertex.
        if (!check.flat)
            items[0].matrix.SetTRS(Vector3f(0, 2, 3), Quaternionf(0.38268343f, 0, 0, 0.9238795f), Vector3f(1, 1, 1));
        m_Device.ClearLog();
        renderers[0]->RenderMultiple(data, channels);
        // 2,048 indices hold 341 quads: one batch.
        EXPECT_EQ(Take("ReleaseChunk"), (std::vector<std::string>{"ReleaseChunk vertices=1200 indices=1800"})) << check.name;
        const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
        const std::vector<uint16_t>& indices = m_Device.GetRecordingDynamicVBO()->GetIndexMemory();
        ASSERT_GE(memory.size(), size_t(1200) * 40);
        ASSERT_GE(indices.size(), size_t(1800));
        // Both ends and the two entries around 256, where one writer call stops and the next
        // begins: a vertex offset not carried over between calls would show there.
        for (int i : {0, 1, 255, 256, 299})
        {
            // Vertex 3 of quad i lies at (i * 4 + 3) * 40 bytes. A small tolerance is allowed
            // because the flat route and the full product may round differently.
            const Vector3f expected = items[size_t(i)].matrix.MultiplyPoint3(sprite->GetRD().vertices[3].pos);
            float p[3];
            std::memcpy(p, memory.data() + (size_t(i) * 4 + 3) * 40, 12);
            EXPECT_NEAR(p[0], expected.x, 1e-4f) << check.name << " " << i;
            EXPECT_NEAR(p[1], expected.y, 1e-4f) << check.name << " " << i;
            EXPECT_NEAR(p[2], expected.z, 1e-4f) << check.name << " " << i;
            EXPECT_EQ(memory[(size_t(i) * 4) * 40 + 12], uint8_t(NormalizedToByte(float(i % 3) / 2.0f))) << check.name << " " << i;
            // The tangent starts at byte 24, after position, colour and uv, so its w is at byte
            // 36.
            float tangentW;
            std::memcpy(&tangentW, memory.data() + (size_t(i) * 4) * 40 + 36, 4);
            EXPECT_EQ(tangentW, -1.0f);
            // The quad's own last index is 3, and each earlier quad adds 4: entry 299 gives 1,199.
            EXPECT_EQ(indices[size_t(i) * 6 + 5], uint16_t(i * 4 + 3)) << check.name << " " << i;
        }
    }
}

// Random renderers sharing three sprites in runs and interleaved, some with
// none, random colours (out of range too) and flat placements: the batch
// holds, bit for bit, what a plain walk over the renderers writes, and
// with one tilted entry the whole batch takes the full matrices instead.
TEST_F(SpriteRendererTest, BatchesMatchAPlainWalkOverTheRenderersBitForBit)
{
    m_Texture = MakeTexture(64, 32);
    Sprite* const sprites[3] = {MakeSprite(m_Texture), MakeSprite(MakeTexture(16, 16)), MakeSprite(MakeTexture(8, 32))};
    Rand rand(97);
    // 320 quads have at most 1,920 indices, under the limit of 2,048, so the whole list must come
    // out as one batch.
    constexpr int kCount = 320;
    std::vector<SpriteRenderer*> renderers;
    std::vector<RenderMultipleMeshItem> items(kCount);
    int run = 0;
    for (int i = 0; i < kCount; ++i)
    {
        if (i % 5 == 0)
            run = int(rand.Get() % 3);
        // Of ten picks, 0 means no sprite, 1 to 6 the sprite of the current run of five entries,
        // and 7 to 9 one of the three by remainder. The list thus holds both repeats of the
        // previous sprite and changes from it.
        const uint32_t pick = rand.Get() % 10;
        Sprite* sprite = pick == 0 ? nullptr : (pick < 7 ? sprites[run] : sprites[pick % 3]);
        renderers.push_back(NewRenderer("R", sprite));
        renderers.back()->SetColor(ColorRGBAf(rand.GetSignedFloat() * 1.5f, rand.GetFloat(), rand.GetFloat(), rand.GetFloat() * 2.0f));
        const float angle = rand.GetSignedFloat() * 3.0f;
        // A turn about z with a z scale of 1 keeps the placement flat, and the negative y scale
        // mirrors it.
        items[size_t(i)].matrix.SetTRS(Vector3f(rand.GetSignedFloat() * 50, rand.GetSignedFloat() * 50, rand.GetFloat()),
                                       Quaternionf(0, 0, std::sin(angle / 2), std::cos(angle / 2)),
                                       Vector3f(0.5f + rand.GetFloat(), -0.5f - rand.GetFloat(), 1));
        items[size_t(i)].renderer = renderers.back()->GetDrawUtilRenderer();
    }
    RenderMultipleMeshData data;
    data.items = items.data();
    data.count = kCount;
    for (bool tilted : {false, true})
    {
        if (tilted)
            items[7].matrix.SetTRS(Vector3f(0, 2, 3), Quaternionf(0.38268343f, 0, 0, 0.9238795f), Vector3f(1, 1, 1));
        std::vector<uint8_t> expected;
        std::vector<uint16_t> expectedIndices;
        const float tangent[4] = {1, 0, 0, -1};
        for (int i = 0; i < kCount; ++i)
        {
            Sprite* sprite = renderers[size_t(i)]->GetSprite();
            if (sprite == nullptr)
                continue;
            const Matrix4x4f& m = items[size_t(i)].matrix;
            const ColorRGBA32 color = ConvertColorForDevice(renderers[size_t(i)]->GetColor());
            // Taken before this sprite's vertices are appended: it counts the vertices already in
            // the batch, and the sprite's own indices are shifted by it.
            const uint16_t base = uint16_t(expected.size() / 40);
            for (const SpriteVertex& v : sprite->GetRD().vertices)
            {
                // Bit equality needs the same arithmetic, not just the same result on paper. The
                // flat form leaves out the terms that are zero and adds z directly, while the
                // tilted form is the full product; the two may differ in the last bit.
                Vector3f p;
                if (tilted)
                    p = m.MultiplyPoint3(v.pos);
                else
                    p = Vector3f(m.Get(0, 0) * v.pos.x + m.Get(0, 1) * v.pos.y + m.Get(0, 3),
                                 m.Get(1, 0) * v.pos.x + m.Get(1, 1) * v.pos.y + m.Get(1, 3), v.pos.z + m.Get(2, 3));
                // Layout of the 40 bytes: position 0 to 11, colour 12 to 15, uv 16 to 23, tangent
                // 24 to 39.
                uint8_t vertex[40];
                std::memcpy(vertex, &p, 12);
                std::memcpy(vertex + 12, &color, 4);
                std::memcpy(vertex + 16, &v.uv, 8);
                std::memcpy(vertex + 24, tangent, 16);
                expected.insert(expected.end(), vertex, vertex + 40);
            }
            for (uint16_t index : sprite->GetRD().indices)
                expectedIndices.push_back(uint16_t(index + base));
        }
        m_Device.ClearLog();
        renderers[0]->RenderMultiple(data, SpriteChannels(false, true));
        ASSERT_EQ(Take("ReleaseChunk"),
                  (std::vector<std::string>{
                      Format("ReleaseChunk vertices=%zu indices=%zu", expected.size() / 40, expectedIndices.size()).c_str()}))
            << "one batch";
        const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
        const std::vector<uint16_t>& indices = m_Device.GetRecordingDynamicVBO()->GetIndexMemory();
        ASSERT_GE(memory.size(), expected.size());
        ASSERT_GE(indices.size(), expectedIndices.size());
        // Compares bytes, not floats, so -0 and 0 count as different and NaNs with the same bits
        // as equal.
        for (size_t v = 0; v < expected.size() / 40; ++v)
            ASSERT_EQ(std::memcmp(memory.data() + v * 40, expected.data() + v * 40, 40), 0) << "vertex " << v << (tilted ? " tilted" : "");
        EXPECT_TRUE(std::equal(expectedIndices.begin(), expectedIndices.end(), indices.begin()));
    }
}

// The template list has one entry, so the instance that names number 7 must be passed over: the
// call returns 1, and the output has room for just the one sprite. With base vertex 5 the indices
// 1, 0 become 6, 5.
TEST_F(SpriteRendererTest, TheSpriteWriterSkipsTemplatesItDoesNotHave)
{
    const SpriteVertex vertices[2] = {{Vector3f(1, 2, 0), Vector2f(0.25f, 0.5f)}, {Vector3f(-1, 0, 0.5f), Vector2f(1, 0)}};
    const uint16_t indices[2] = {1, 0};
    const SpriteTemplate templates[1] = {MakeSpriteTemplate(vertices, 2, indices, 2, ColorRGBA32(1, 2, 3, 4))};
    Matrix4x4f m;
    m.SetTranslate(Vector3f(10, 20, 30));
    float instances[16];
    ASSERT_TRUE(MakeSpriteInstance(m, 0, instances));
    ASSERT_TRUE(MakeSpriteInstance(m, 7, instances + 8)); // no such template
    std::vector<uint8_t> out(2 * 40, 0xEE);
    std::vector<uint16_t> outIndices(2, 0xEEEE);
    // The last argument counts words, not instances: 16 words are two instances of 8.
    EXPECT_EQ(WriteSpriteBatchGeometry(out.data(), outIndices.data(), 5, templates, 1, instances, 16), 1);
    float p[3];
    std::memcpy(p, out.data() + 40, 12);
    // Vertex 1 is (-1, 0, 0.5) moved by (10, 20, 30), so x is 9 and z is 30.5. Byte 15 of a vertex
    // is the colour's alpha.
    EXPECT_EQ(p[0], 9.0f);
    EXPECT_EQ(p[2], 30.5f);
    EXPECT_EQ(out[40 + 15], 4);
    EXPECT_EQ(outIndices, (std::vector<uint16_t>{6, 5}));

    // A perspective row or a tilted plane is no flat placement.
    Matrix4x4f projected = m;
    // A value in the bottom row makes w depend on z, and an instance's eight words have no place
    // for that. A turn about y fails likewise, because z would then depend on x.
    projected.Get(3, 2) = -1.0f;
    Matrix4x4f tilted;
    tilted.SetTRS(Vector3f(0, 0, 0), Quaternionf(0, 0.38268343f, 0, 0.9238795f), Vector3f(1, 1, 1));
    EXPECT_FALSE(MakeSpriteInstance(projected, 0, instances));
    EXPECT_FALSE(MakeSpriteInstance(tilted, 0, instances));
}

// Flat matrices with free elements of every kind (flips, signed zeros,
// infinities, NaN) and each pinned element moved off its value: the
// column form answers and writes what the element-wise form does.
TEST_F(SpriteRendererTest, InstancesFromWholeColumnsMatchTheElementWiseForm)
{
    // Adding -0 to 0 or 1, or 1e-40 to 1, leaves the pinned value as it was, so such a matrix is
    // still flat. Adding 0.5, -1, infinity or NaN does move it.
    const float odd[] = {0.5f, -0.0f, 1e-40f, -1.0f, INFINITY, std::nanf(""), -std::nanf("")};
    // The pinned elements: (row, column) and the value a flat placement has.
    const struct
    {
        int row, column;
        float flat;
    } pinned[] = {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {3, 1, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 1}, {3, 2, 0}, {3, 3, 1}};
    // The in-plane parts of the first two columns and the translation. With the nine pinned
    // elements these seven name all 16 of the matrix.
    const int freeElements[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 3}, {1, 3}, {2, 3}};
    Rand rand(31);
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 200; ++i)
    {
        Matrix4x4f m;
        m.SetIdentity();
        for (const auto& e : freeElements)
            m.Get(e[0], e[1]) = rand.Get() % 4 == 0 ? odd[rand.Get() % 7] : rand.GetSignedFloat() * 100.0f;
        matrices.push_back(m);
        for (const auto& p : pinned)
        {
            // One element is moved at a time, so a form that fails to look at one of the nine
            // disagrees with the other. 200 matrices with nine variants each make 2,000 in all.
            Matrix4x4f moved = m;
            moved.Get(p.row, p.column) = p.flat + odd[size_t(i) % 7];
            matrices.push_back(moved);
        }
    }
    int flat = 0;
    for (size_t i = 0; i < matrices.size(); ++i)
    {
        float expected[8], actual[8];
        // Both buffers start with the same filler and are compared whole even after a refusal, so
        // the two forms must also agree on what they write or leave then.
        std::memset(expected, 0xEE, sizeof(expected));
        std::memset(actual, 0xEE, sizeof(actual));
        // Multiplying by the odd number 37 and cutting to a byte runs through all 256 slot values.
        const uint8_t slot = uint8_t(i * 37);
        const bool isFlat = MakeSpriteInstance(matrices[i], slot, expected);
        ASSERT_EQ(MakeSpriteInstanceFromColumns(matrices[i], slot, actual), isFlat) << i;
        ASSERT_EQ(std::memcmp(actual, expected, sizeof(actual)), 0) << i;
        flat += isFlat ? 1 : 0;
    }
    // Both answers occur: the free elements' cases and a moved -0 or denormal sum stay flat.
    EXPECT_GT(flat, 200);
    EXPECT_LT(flat, int(matrices.size()) / 2);
}

// Templates over quads and other shapes, several sharing one vertex array
// with different index arrays, in runs and interleaved, with colours of any
// bits and instances naming missing templates, from a base near the 16-bit
// end: the writer writes what a plain loop does, and nothing past it.
TEST_F(SpriteRendererTest, TheSpriteWriterMatchesAPlainLoopOnAnyTemplates)
{
    // The templates made below keep pointers into the shapes and the index sets, so shapes is
    // filled completely before the first template is made and does not grow afterwards. Quads
    // stand among shapes of 1, 3 and 5 vertices, so that both sorts meet in one call.
    Rand rand(57);
    std::vector<std::vector<SpriteVertex>> shapes;
    for (size_t count : {4, 4, 3, 5, 4, 1})
    {
        std::vector<SpriteVertex> v(count);
        for (SpriteVertex& sv : v)
            sv = {Vector3f(rand.GetSignedFloat() * 2, rand.GetSignedFloat() * 2, rand.Get() % 3 == 0 ? -0.0f : rand.GetSignedFloat()),
                  Vector2f(rand.GetFloat(), rand.GetFloat())};
        shapes.push_back(v);
    }
    // An index list need not fit its shape: the pairs below also join the one-vertex shape with
    // indices up to 3. The plain loop only shifts an index by the base and does not fetch a vertex
    // with it.
    const std::vector<uint16_t> indexSets[] = {{0, 1, 2, 2, 3, 0}, {3, 2, 1, 1, 0, 3}, {0, 1, 2}, {0, 1, 2, 0, 2, 3, 0, 3, 4}, {2, 1, 0}};
    // (shape, index set) pairs: the first two quads each with two index orders.
    const int pairs[][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {0, 4}};
    std::vector<SpriteTemplate> templates;
    for (int t = 0; t < 200; ++t)
    {
        // The pair changes every five templates, and each seventh template takes a random one, so
        // neighbours often share a vertex array and sometimes do not.
        const auto& pair = pairs[t % 7 == 0 ? rand.Get() % 9 : (t / 5) % 9];
        const std::vector<SpriteVertex>& v = shapes[size_t(pair[0])];
        const std::vector<uint16_t>& ix = indexSets[pair[1]];
        templates.push_back(MakeSpriteTemplate(v.data(), uint32_t(v.size()), ix.data(), uint32_t(ix.size()), ColorRGBA32(rand.Get())));
    }
    std::vector<float> instances;
    size_t vertexTotal = 0, indexTotal = 0;
    int drawn = 0;
    for (int i = 0; i < 600; ++i)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.Get(0, 0) = rand.GetSignedFloat() * 3;
        m.Get(1, 0) = rand.GetSignedFloat() * 3;
        m.Get(0, 1) = rand.GetSignedFloat() * 3;
        m.Get(1, 1) = -rand.GetSignedFloat() * 3;
        m.SetPosition(Vector3f(rand.GetSignedFloat() * 1000, rand.GetSignedFloat() * 1000, i % 50 == 0 ? std::nanf("") : rand.GetFloat()));
        // Each 13th instance names a number from 200 to 255, for which there is no template. The
        // others step through the 200 in threes, the third of each three shifted at random by up
        // to 3.
        const uint32_t which = i % 13 == 12 ? 200 + rand.Get() % 56 : (i / 3 + (i % 3 == 2 ? rand.Get() % 4 : 0)) % 200;
        // Grows first and takes the pointer afterwards, since resize may move the data.
        instances.resize(instances.size() + kSpriteInstanceWords);
        ASSERT_TRUE(MakeSpriteInstance(m, uint8_t(which), instances.data() + instances.size() - kSpriteInstanceWords));
        if (which < 200)
        {
            // Template bytes as read here and below: vertex pointer at 0, index pointer at 8,
            // vertex count at 16, index count at 20, colour at 24. The counts size the expected
            // output, so missing templates must not be added.
            uint32_t vc, ic;
            std::memcpy(&vc, templates[which].bytes + 16, 4);
            std::memcpy(&ic, templates[which].bytes + 20, 4);
            vertexTotal += vc;
            indexTotal += ic;
            ++drawn;
        }
    }
    // Indices are 16 bits wide: counted from 65,000, vertex 536 has number 65,536, which is stored
    // as 0. The plain loop wraps through its cast, and the writer must give the same values.
    const uint32_t baseVertex = 65000;
    // The plain loop over instances and their templates.
    std::vector<uint8_t> expected(vertexTotal * 40 + 64, 0xEE);
    // The 64 spare bytes and 8 spare indices keep their filler, so a write past the end shows up
    // in the comparison.
    std::vector<uint16_t> expectedIndices(indexTotal + 8, 0xEEEE);
    uint8_t* v = expected.data();
    uint16_t* ix = expectedIndices.data();
    uint32_t written = 0;
    const float tangent[4] = {1, 0, 0, -1};
    for (size_t w = 0; w < instances.size(); w += kSpriteInstanceWords)
    {
        // Eight words an instance: x and y of the first column in words 0 and 1, of the second in
        // 2 and 4, and the translation in 5 to 7. The template number is byte 15, the last byte of
        // word 3.
        const float* in = instances.data() + w;
        const uint8_t which = reinterpret_cast<const uint8_t*>(in)[15];
        if (which >= 200)
            continue;
        const SpriteTemplate& t = templates[which];
        const SpriteVertex* vertices;
        const uint16_t* indices;
        uint32_t vc, ic;
        std::memcpy(&vertices, t.bytes, 8);
        std::memcpy(&indices, t.bytes + 8, 8);
        std::memcpy(&vc, t.bytes + 16, 4);
        std::memcpy(&ic, t.bytes + 20, 4);
        for (uint32_t k = 0; k < vc; ++k, v += 40)
        {
            const Vector3f& p = vertices[k].pos;
            const float xyz[3] = {in[0] * p.x + in[2] * p.y + in[5], in[1] * p.x + in[4] * p.y + in[6], p.z + in[7]};
            std::memcpy(v, xyz, 12);
            std::memcpy(v + 12, t.bytes + 24, 4);
            std::memcpy(v + 16, &vertices[k].uv, 8);
            std::memcpy(v + 24, tangent, 16);
        }
        for (uint32_t k = 0; k < ic; ++k)
            *ix++ = uint16_t(indices[k] + baseVertex + written);
        written += vc;
    }
    std::vector<uint8_t> out(expected.size(), 0xEE);
    std::vector<uint16_t> outIndices(expectedIndices.size(), 0xEEEE);
    EXPECT_EQ(
        WriteSpriteBatchGeometry(out.data(), outIndices.data(), baseVertex, templates.data(), 200, instances.data(), int(instances.size())),
        drawn);
    // The last step has 24 bytes, what is left of the 64 spare ones after a full 40, hence the
    // min.
    for (size_t k = 0; k < out.size(); k += 40)
        ASSERT_EQ(std::memcmp(out.data() + k, expected.data() + k, std::min<size_t>(40, out.size() - k)), 0) << "vertex " << k / 40;
    EXPECT_EQ(outIndices, expectedIndices);
}

namespace
{
// Keeps every batch's vertices and indices, the calls that wrote them and
// the number of the CPU fence after it; records the fences waited on.
class BatchKeepingDevice : public RecordingGfxDevice
{
public:
    // One entry for each BeginDynamicBatching call. spriteCalls counts template calls and
    // meshCalls full-matrix calls, so a test can tell which route a batch took. A fence of 0 means
    // that none has been inserted yet, as the numbers start at 1.
    struct Batch
    {
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        int spriteCalls = 0;
        int meshCalls = 0;
        uint32_t fence = 0;
    };
    // Gives its number to the newest batch just once: a further fence with no batch in between
    // leaves that batch's number alone.
    uint32_t InsertCPUFence() override
    {
        ++m_Fences;
        if (!m_Batches.empty() && m_Batches.back().fence == 0)
            m_Batches.back().fence = m_Fences;
        return m_Fences;
    }
    // Tells the number that the next insert will return, without using it up. The two must agree,
    // or a sprite could record a number that no batch's fence has.
    uint32_t GetNextCPUFence() override { return m_Fences + 1; }
    void WaitOnCPUFence(uint32_t fence) override { m_Waits.push_back(fence); }
    void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride, VertexDeclaration* declaration,
                              uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology) override
    {
        RecordingGfxDevice::BeginDynamicBatching(channels, channelMask, stride, declaration, maxVertices, maxIndices, topology);
        m_Batches.emplace_back();
    }
    // Counts the call and passes it on, so that the base class still does the recording. A batch
    // must have begun before, as the count goes to the last entry of m_Batches.
    void DynamicBatchSprite(const SpriteTemplate* templates, int templateCount, const float* instanceData, int instanceDataWords,
                            int vertexCount, int indexCount) override
    {
        ++m_Batches.back().spriteCalls;
        RecordingGfxDevice::DynamicBatchSprite(templates, templateCount, instanceData, instanceDataWords, vertexCount, indexCount);
    }
    void DynamicBatchMeshIndexed(const Matrix4x4f& matrix, const void* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                                 ColorRGBA32 color) override
    {
        ++m_Batches.back().meshCalls;
        RecordingGfxDevice::DynamicBatchMeshIndexed(matrix, vertices, vertexCount, indices, indexCount, color);
    }
    // Takes the copies before the base class ends the batch. Each batch keeps its own, so a later
    // batch cannot change what is compared.
    void EndDynamicBatching(TransformType transformType) override
    {
        // The chunk is sized to the batch's totals.
        m_Batches.back().vertices = GetRecordingDynamicVBO()->GetVertexMemory();
        m_Batches.back().indices = GetRecordingDynamicVBO()->GetIndexMemory();
        RecordingGfxDevice::EndDynamicBatching(transformType);
    }
    std::vector<Batch> m_Batches;
    std::vector<uint32_t> m_Waits;
    uint32_t m_Fences = 0;
};

// An entry of another renderer kind.
class OtherKindRenderer : public DrawUtilRenderer
{
public:
    // A kind other than the sprite's, and no mesh either: a sprite batch must pass over it by its
    // kind before treating it as a sprite entry.
    int GetRendererType() const override { return kRendererMesh; }
    DrawUtilMesh* GetMesh() override { return nullptr; }
};

// A sprite renderer's interface that reports another kind: not a sprite entry.
class RetypedSpriteInterface : public SpriteRendererDrawInterface
{
public:
    using SpriteRendererDrawInterface::SpriteRendererDrawInterface;
    // The object really is a sprite interface, so a check by C++ type would accept it; the
    // reported kind has to decide.
    int GetRendererType() const override { return kRendererIntermediate; }
};
} // namespace

// Thousands of entries over several batches: sprites with different texture
// rects, non-quads and one above the batch limit, renderers without one,
// other renderer kinds and a retyped sprite interface among them, colours
// with NaN, flipped and turned placements, and in some batches one entry
// that is no flat placement (each pinned element in turn). In both colour
// orders every batch holds, bit for bit, what a plain walk writes, through
// the templates exactly when all its entries are flat.
TEST_F(SpriteRendererTest, MixedBatchesMatchAPlainWalkBitForBit)
{
    // Replaces m_Device as the current device for this test. The last line puts m_Device back,
    // since this local one ends with the function.
    BatchKeepingDevice device;
    SetGfxDevice(&device);
    m_Texture = MakeTexture(64, 32);
    std::vector<Sprite*> sprites = {
        MakeSprite(m_Texture),
        Sprite::Create(m_Texture, Rectf(8, 4, 24, 20), Vector2f(0.25f, 0.75f), 50, 0, kSpriteMeshTypeFullRect, Vector4f()),
        Sprite::Create(MakeTexture(16, 16), Rectf(0, 8, 16, 8), Vector2f(0, 0), 16, 0, kSpriteMeshTypeFullRect, Vector4f()),
        MakeSpriteWithIndices(12),
        MakeSprite(m_Texture),
        MakeSpriteWithIndices(2100),
        MakeSpriteWithIndices(1500)};
    const Vector2f points[5] = {Vector2f(0, 0), Vector2f(64, 0), Vector2f(64, 24), Vector2f(32, 32), Vector2f(0, 24)};
    const uint16_t fan[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    // Five corners and three triangles around corner 0 give a sprite that is not a quad.
    ASSERT_TRUE(sprites[4]->OverrideGeometry(points, 5, fan, 9));
    for (Sprite* s : sprites)
        ASSERT_NE(s, nullptr);
    Rand rand(1234);
    constexpr int kCount = 4000;
    std::vector<SpriteRenderer*> renderers;
    std::vector<RenderMultipleMeshItem> items(kCount);
    std::vector<std::unique_ptr<DrawUtilRenderer>> others;
    int run = 0;
    for (int i = 0; i < kCount; ++i)
    {
        // One of the first three sprites leads for six entries. Of 40 picks, 1 to 29 follow it, 30
        // to 39 spread over sprites 0 to 4, and 0 leaves the renderer without one. Sprites 5 and 6
        // are placed by hand further down.
        if (i % 6 == 0)
            run = int(rand.Get() % 3);
        const uint32_t pick = rand.Get() % 40;
        Sprite* sprite = pick == 0 ? nullptr : (pick < 30 ? sprites[size_t(run)] : sprites[pick % 5]);
        SpriteRenderer* r = NewRenderer("R", sprite);
        const float nan = std::nanf("");
        r->SetColor(ColorRGBAf(rand.Get() % 17 == 0 ? nan : rand.GetSignedFloat() * 1.5f, rand.GetFloat(),
                               rand.Get() % 23 == 0 ? -nan : rand.GetFloat(), rand.GetFloat() * 2.0f));
        renderers.push_back(r);
        const float angle = rand.GetSignedFloat() * 3.0f;
        // Turns about z and flips within the plane, with a z scale of 1, are flat. A batch
        // therefore leaves the template route just for the entries altered below.
        items[size_t(i)].matrix.SetTRS(
            Vector3f(rand.GetSignedFloat() * 50, rand.GetSignedFloat() * 50, rand.GetFloat()),
            Quaternionf(0, 0, std::sin(angle / 2), std::cos(angle / 2)),
            Vector3f((rand.Get() % 2 ? -1 : 1) * (0.5f + rand.GetFloat()), (rand.Get() % 2 ? -1 : 1) * (0.5f + rand.GetFloat()), 1));
        // Two values in 50 give an entry that is not a sprite's. The items hold raw pointers while
        // others owns the objects; when that vector grows it moves the owners, not the objects, so
        // the pointers stay valid.
        const uint32_t kind = rand.Get() % 50;
        if (kind == 0)
            others.push_back(std::make_unique<OtherKindRenderer>());
        else if (kind == 1)
            others.push_back(std::make_unique<RetypedSpriteInterface>(*r));
        items[size_t(i)].renderer = kind < 2 ? others.back().get() : r->GetDrawUtilRenderer();
    }
    // A drawn entry off the plane every 400 (more than a batch spans), each
    // pinned element in turn, and the one sprite above the batch limit.
    const int pinned[][2] = {{2, 0}, {3, 0}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {3, 3}};
    // Makes entry i a drawn sprite whatever the random step left there, by setting both its sprite
    // and its interface. Returns the entry's matrix so that the caller can alter it.
    auto drawnEntry = [&](int i, Sprite* sprite) -> Matrix4x4f& {
        renderers[size_t(i)]->SetSprite(PPtr<Sprite>(sprite));
        items[size_t(i)].renderer = renderers[size_t(i)]->GetDrawUtilRenderer();
        return items[size_t(i)].matrix;
    };
    // Entries 100, 500 and so on up to 3,300 each get one pinned element moved: by 0.25, or to NaN
    // for (2, 2).
    for (int k = 0; k < 9; ++k)
        drawnEntry(100 + k * 400, sprites[size_t(k % 3)]).Get(pinned[k][0], pinned[k][1]) += k == 6 ? std::nanf("") : 0.25f;
    // 2,100 indices are over the limit, so this sprite must form a batch alone.
    drawnEntry(1900, sprites[5]);
    // 1,500, 600 and 1,500 indices: one of the larger two opens a batch
    // that quads then join.
    drawnEntry(2700, sprites[6]);
    // 1,500 + 600 = 2,100 passes the limit in either order, so none of the three can join its
    // neighbour.
    drawnEntry(2701, MakeSpriteWithIndices(600));
    drawnEntry(2702, sprites[6]);
    RenderMultipleMeshData data;
    data.items = items.data();
    data.count = kCount;

    // The plain walk: what each entry draws, in order.
    struct Drawn
    {
        Sprite* sprite;
        const SpriteAssetRenderData* rd;
        const Matrix4x4f* matrix;
        const SpriteRenderer* renderer;
    };
    std::vector<Drawn> drawn;
    for (const RenderMultipleMeshItem& item : items)
    {
        // The cast below is valid for the sprite kind, so this test comes first. It also drops the
        // retyped interface, which the renderer must pass over as well.
        if (item.renderer->GetRendererType() != kRendererSprite)
            continue;
        const SpriteRenderer& r = static_cast<SpriteRendererDrawInterface*>(item.renderer)->GetRenderer();
        Sprite* sprite = r.GetSprite();
        if (sprite != nullptr && !sprite->GetRD().vertices.empty() && !sprite->GetRD().indices.empty())
            drawn.push_back({sprite, &sprite->GetRD(), &item.matrix, &r});
    }
    const float tangent[4] = {1, 0, 0, -1};
    // The fence of the last batch that drew each sprite.
    std::map<Sprite*, uint32_t> fences;
    for (const bool swizzle : {false, true})
    {
        SCOPED_TRACE(swizzle ? "swizzled" : "in order");
        gGraphicsCaps.needsToSwizzleVertexColors = swizzle;
        // The same items are drawn once in each colour order. Emptying the list makes batch
        // numbers start at 0 again, while the fence count runs on, so fences of the second pass
        // are higher.
        device.m_Batches.clear();
        renderers[0]->RenderMultiple(data, SpriteChannels(false, true));
        size_t next = 0;
        int templated = 0, full = 0;
        for (size_t b = 0; b < device.m_Batches.size(); ++b)
        {
            const BatchKeepingDevice::Batch& batch = device.m_Batches[b];
            // The batch's entries: the next ones of the walk whose vertices fill it.
            const size_t first = next;
            size_t vertices = 0, indices = 0;
            bool flat = true;
            // Takes entries until their vertices fill the batch. If the batch did not end at an
            // entry's edge, the sum would pass its size and the equality below would fail.
            while (vertices < batch.vertices.size() / 40 && next < drawn.size())
            {
                vertices += drawn[next].rd->vertices.size();
                indices += drawn[next].rd->indices.size();
                float instance[8];
                // Stays false once an entry has failed, as a single one decides for its whole
                // batch.
                flat = MakeSpriteInstance(*drawn[next].matrix, 0, instance) && flat;
                ++next;
            }
            ASSERT_EQ(vertices * 40, batch.vertices.size()) << "batch " << b;
            ASSERT_EQ(indices, batch.indices.size()) << "batch " << b;
            // At most 2,048 indices or a lone sprite, and the next entry would not have fitted.
            EXPECT_TRUE(indices <= 2048 || next - first == 1) << "batch " << b;
            // A batch may not close early either: the next entry's indices must be what pushes it
            // over 2,048.
            if (next < drawn.size())
            {
                EXPECT_GT(indices + drawn[next].rd->indices.size(), 2048u) << "batch " << b;
            }
            const int entries = int(next - first);
            // Rounded up, as one call takes at most 256 entries: 300 entries need (300 + 255) /
            // 256 = 2 calls. A batch that is not flat makes one mesh call an entry and no template
            // call.
            EXPECT_EQ(batch.spriteCalls, flat ? (entries + 255) / 256 : 0) << "batch " << b;
            EXPECT_EQ(batch.meshCalls, flat ? 0 : entries) << "batch " << b;
            (flat ? templated : full) += 1;
            size_t at = 0, indexAt = 0;
            for (size_t e = first; e < next; ++e)
            {
                // Later batches overwrite earlier ones, and the second pass the first, which
                // leaves the last fence for each sprite.
                fences[drawn[e].sprite] = batch.fence;
                const Matrix4x4f& m = *drawn[e].matrix;
                const ColorRGBA32 color = ConvertColorForDevice(drawn[e].renderer->GetColor());
                const uint16_t base = uint16_t(at / 40);
                for (const SpriteVertex& v : drawn[e].rd->vertices)
                {
                    const Vector3f p = flat ? Vector3f(m.Get(0, 0) * v.pos.x + m.Get(0, 1) * v.pos.y + m.Get(0, 3),
                                                       m.Get(1, 0) * v.pos.x + m.Get(1, 1) * v.pos.y + m.Get(1, 3), v.pos.z + m.Get(2, 3))
                                            : m.MultiplyPoint3(v.pos);
                    uint8_t vertex[40];
                    std::memcpy(vertex, &p, 12);
                    std::memcpy(vertex + 12, &color, 4);
                    std::memcpy(vertex + 16, &v.uv, 8);
                    std::memcpy(vertex + 24, tangent, 16);
                    ASSERT_EQ(std::memcmp(batch.vertices.data() + at, vertex, 40), 0) << "batch " << b << " entry " << e;
                    at += 40;
                }
                for (uint16_t index : drawn[e].rd->indices)
                    ASSERT_EQ(batch.indices[indexAt++], uint16_t(index + base)) << "batch " << b << " entry " << e;
            }
        }
        EXPECT_EQ(next, drawn.size()) << "every entry drawn";
        // Both paths were taken: the test says something about each.
        EXPECT_GE(full, 9);
        EXPECT_GE(templated, 3);
    }
    gGraphicsCaps.needsToSwizzleVertexColors = false;
    // Each sprite waits on the last batch's fence before its geometry changes.
    const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(8, 0), Vector2f(0, 8)};
    const uint16_t order[3] = {0, 1, 2};
    // Exactly one wait is expected from each sprite, on its last fence: an earlier number would
    // let the geometry change while a render thread may still read it. The list is cleared each
    // time so that the sprites' waits do not mix.
    for (const auto& [sprite, fence] : fences)
    {
        device.m_Waits.clear();
        ASSERT_TRUE(sprite->OverrideGeometry(triangle, 3, order, 3));
        EXPECT_EQ(device.m_Waits, std::vector<uint32_t>{fence});
    }
    SetGfxDevice(&m_Device);
}

TEST_F(SpriteRendererTest, NewRenderersTakeTheBuiltinDefaultMaterialOnceGraphicsAreUp)
{
    // Before graphics are up there is none: the slot stays empty.
    EXPECT_EQ(SpriteRenderer::GetDefaultSpriteMaterial(), nullptr);
    // A renderer made now has its one material slot, but an empty one; the renderer made after
    // start-up must find the default there.
    SpriteRenderer* early = NewRenderer("Early", nullptr);
    ASSERT_EQ(early->GetMaterialCount(), 1);
    EXPECT_TRUE(early->GetMaterial(0).IsNull());

    TemporaryFolder folder{"velka-sprite-material"};
    ASSERT_TRUE(folder.IsValid());
    // Creates a file system just when none exists and remembers that, so that the end of the test
    // destroys only its own.
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    CreatePersistentManager(2);
    SerializeByteArray bytes;
    WriteBuiltinShaderResourceFile(bytes, false, true);
    const std::string path = folder.PathOf("velka default resources");
    ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
    // Points the built-in resource path at the file just written to the temporary folder. The
    // remap has to be in place before the resources are initialised and the material is looked up.
    GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
    InitializeBuiltinResources();
    // The end of graphics start-up loads it.
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    Velka::Material* material = SpriteRenderer::GetDefaultSpriteMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetShader()->GetName(), "Sprites/Default");
    // Its slot must hold the very material that the getter returns, not a copy.
    SpriteRenderer* later = NewRenderer("Later", nullptr);
    ASSERT_EQ(later->GetMaterialCount(), 1);
    EXPECT_EQ(static_cast<Velka::Material*>(later->GetMaterial(0)), material);

    // What was set up last goes first: the renderers, then the resource manager, the persistent
    // manager and the file system beneath them.
    DestroySingleObject(later);
    DestroySingleObject(early);
    CleanupBuiltinResourceManager();
    DestroyPersistentManager();
    if (createdFileSystem)
        DestroyFileSystem();
}

// Initialize fills the property block from the sprite and takes the colour as bytes; no material
// is given. When the sprite is destroyed the renderer must drop its pointer, or a later Render
// would read freed arrays. The test creates the renderer with new and deletes it itself.
TEST_F(SpriteRendererTest, OneFrameRenderersDrawTheSpriteAndForgetItWhenItGoes)
{
    m_Texture = MakeTexture(64, 32);
    Sprite* sprite = MakeSprite(m_Texture);
    auto* renderer = new SpriteIntermediateRenderer;
    ASSERT_NE(renderer, nullptr);
    renderer->Initialize(Matrix4x4f::identity, sprite, sprite->GetBounds(), PPtr<Velka::Material>(), 0, ColorRGBA32(255, 128, 0, 255));
    // The sprite filled the renderer's block with its texture.
    ASSERT_NE(renderer->GetCustomProperties(), nullptr);
    EXPECT_EQ(renderer->GetCustomProperties()->FindTexture(Corvex::FastPropertyName("_MainTex")), m_Texture->GetTextureID());
    m_Device.ClearLog();
    renderer->Render(0, SpriteChannels());
    EXPECT_EQ(Take("GetChunk"), (std::vector<std::string>{"GetChunk stride=24 vertices=4 indices=6 mode=0"}));

    // The sprite's clean-up tells its one-frame users: nothing is drawn from it after.
    DestroySingleObject(sprite);
    EXPECT_EQ(renderer->GetSprite(), nullptr);
    m_Device.ClearLog();
    renderer->Render(0, SpriteChannels());
    EXPECT_TRUE(Take("GetChunk").empty());
    delete renderer;
}

namespace
{
// Numbers its CPU fences and records what is waited on.
class FenceCountingDevice : public RecordingGfxDevice
{
public:
    // Counts from 1 and writes each number to the log, so that inserts and waits appear there in
    // the order they happen.
    uint32_t InsertCPUFence() override
    {
        Logf("InsertCPUFence %u", ++m_Fences);
        return m_Fences;
    }
    // Tells the coming number without counting up, so the following insert returns the same one.
    uint32_t GetNextCPUFence() override { return m_Fences + 1; }
    void WaitOnCPUFence(uint32_t fence) override { Logf("WaitOnCPUFence %u", fence); }

private:
    uint32_t m_Fences = 0;
};
} // namespace

// Draws the same two sprites twice, so fence 2 of the second batch replaces fence 1 on both.
// Afterwards one sprite gets new geometry and the other is destroyed, and each must wait on 2
// exactly once.
TEST_F(SpriteRendererTest, BatchedSpritesWaitOnTheirFenceBeforeTheirGeometryChangesOrGoes)
{
    FenceCountingDevice device;
    SetGfxDevice(&device);
    m_Texture = MakeTexture(64, 32);
    Sprite* first = MakeSprite(m_Texture);
    Sprite* second = MakeSprite(m_Texture);
    SpriteRenderer* a = NewRenderer("A", first);
    SpriteRenderer* b = NewRenderer("B", second);
    RenderMultipleMeshItem items[2];
    items[0].renderer = a->GetDrawUtilRenderer();
    items[1].renderer = b->GetDrawUtilRenderer();
    RenderMultipleMeshData data;
    data.items = items;
    data.count = 2;
    // The route is chosen through the channels: with a normal in the vertex the batch takes full
    // matrices, without one the templates. Both routes must leave a fence on the sprites.
    for (const bool flat : {true, false})
    {
        SCOPED_TRACE(flat ? "templates" : "full matrices");
        device.ClearLog();
        a->RenderMultiple(data, SpriteChannels(!flat, true));
        std::vector<std::string> fences;
        for (const std::string& line : device.Lines())
            if (line.find("CPUFence") != std::string::npos)
                fences.push_back(line);
        // One fence after the batch, the one both sprites recorded.
        EXPECT_EQ(fences, (std::vector<std::string>{flat ? "InsertCPUFence 1" : "InsertCPUFence 2"}));
        EXPECT_TRUE(first->HasRenderFence());
        EXPECT_TRUE(second->HasRenderFence());
    }
    device.ClearLog();
    const Vector2f points[3] = {Vector2f(0, 0), Vector2f(64, 0), Vector2f(0, 32)};
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(first->OverrideGeometry(points, 3, indices, 3));
    // The wait clears the recorded fence, so a further change without a new draw has nothing to
    // wait for.
    EXPECT_FALSE(first->HasRenderFence());
    // The renderer goes before the sprite it refers to.
    DestroySingleObject(b);
    DestroySingleObject(second);
    std::vector<std::string> waits;
    for (const std::string& line : device.Lines())
        if (line.rfind("WaitOnCPUFence", 0) == 0)
            waits.push_back(line);
    // One wait comes from the new geometry of the first sprite and one from the destruction of the
    // second, both on the latest fence.
    EXPECT_EQ(waits, (std::vector<std::string>{"WaitOnCPUFence 2", "WaitOnCPUFence 2"}));
    SetGfxDevice(&m_Device);
}
