/*
 * Compares drawing 10,000 sprites through SpriteRenderer::RenderMultiple with a hand-written loop
 * that produces the same kind of vertices and indices. Both benchmarks take their matrices,
 * colours and sprite from one static scene, built on first use and kept until the program exits. A
 * recording device stands in for the GPU, set to count only, so the comparison is about CPU work.
 * Both report sprites per second.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kSprites = 10000;

// Position, colour, uv and tangent: the 40-byte vertex of both loops.
ChannelAssigns FortyByteChannels()
{
    ChannelAssigns channels;
    // The sizes add up to the 40 bytes: 12 for the position, 4 for the colour, 8 for the uv and 16
    // for the tangent.
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    channels.Bind(kShaderChannelTexCoord0, 2);
    channels.Bind(kShaderChannelTangent, 3);
    return channels;
}

// Owns the device and installs it globally for as long as the scene lives. items and renderers run
// in parallel: entry i of both describes the same sprite.
struct SpriteScene
{
    SpriteScene()
    {
        // The capabilities and the device are in place before any texture is created, and the
        // classes are registered before Object::Produce asks for them.
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&device);
        // The plain loop neither clears its memory first nor keeps a log of
        // its writes; the device here does neither.
        static_cast<RecordingDynamicVBO&>(device.GetDynamicVBO()).m_ClearChunks = false;
        device.SetCountingOnly(true);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        StartScene({&RegisterSceneClasses, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Sprite, &RegisterClass_Renderer,
                    &RegisterClass_SpriteRenderer, &Velka::RegisterClass_Material, &RegisterClass_Shader});
        auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        texture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1);
        sprite = Sprite::Create(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
        items.resize(kSprites);
        for (int i = 0; i < kSprites; ++i)
        {
            Velka::GameObject* go = CreateGameObject("S", "Transform", nullptr);
            auto* r = static_cast<SpriteRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(SpriteRenderer), nullptr, nullptr));
            r->SetSprite(PPtr<Sprite>(sprite));
            // Red cycles through seven values, so neighbouring sprites never share a colour.
            r->SetColor(ColorRGBAf(float(i % 7) / 7.0f, 0.5f, 1, 1));
            // Lays the sprites out in a grid 100 wide: sprite 250 sits at (50, 2).
            items[size_t(i)].matrix.SetTranslate(Vector3f(float(i % 100), float(i / 100), 0));
            items[size_t(i)].renderer = r->GetDrawUtilRenderer();
            renderers.push_back(r);
        }
    }
    ~SpriteScene()
    {
        // The scene goes first, while the device is still installed; the device member itself is
        // destroyed only after this body ends.
        ResetScene();
        SetGfxDevice(nullptr);
    }

    RecordingGfxDevice device;
    Sprite* sprite = nullptr;
    std::vector<RenderMultipleMeshItem> items;
    std::vector<SpriteRenderer*> renderers;
};

SpriteScene& Scene()
{
    static SpriteScene scene;
    return scene;
}

void BM_RenderMultiple10000Quads(benchmark::State& state)
{
    SpriteScene& scene = Scene();
    RenderMultipleMeshData data;
    // Points into the scene's vector, which must not be resized while data is in use.
    data.items = scene.items.data();
    data.count = kSprites;
    const ChannelAssigns channels = FortyByteChannels();
    for (auto _ : state)
    {
        // One renderer makes the call, but the items in data decide what is drawn, so this covers
        // all 10,000 sprites.
        scene.renderers[0]->RenderMultiple(data, channels);
        // Keeps the device's record from growing with the number of iterations.
        scene.device.ClearLog();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_RenderMultiple10000Quads)->Unit(benchmark::kMicrosecond);

// The same vertices and indices written by a plain loop into one buffer:
// the matrix, the colour bytes, the uv and the constant tangent.
void BM_PlainLoop10000Quads(benchmark::State& state)
{
    SpriteScene& scene = Scene();
    const SpriteAssetRenderData& rd = scene.sprite->GetRD();
    // Sized for a full-rect sprite, 4 vertices and 6 indices each: 1,600,000 bytes and 60,000
    // indices. A sprite with a denser mesh would overrun both buffers.
    std::vector<uint8_t> vertices(size_t(kSprites) * 4 * 40);
    std::vector<uint16_t> indices(size_t(kSprites) * 6);
    const float tangent[4] = {1, 0, 0, -1};
    for (auto _ : state)
    {
        uint8_t* v = vertices.data();
        uint16_t* ix = indices.data();
        // First vertex number of the current quad within its batch. 2048 / 6 is 341 in integers,
        // so a batch holds 341 quads or 1364 vertices: the quad starting at 1360 still fits, the
        // next one starts again at 0. Only the numbering restarts; v and ix keep advancing through
        // the buffers.
        uint32_t base = 0;
        for (int s = 0; s < kSprites; ++s)
        {
            const Matrix4x4f& m = scene.items[size_t(s)].matrix;
            // Converted once per sprite, then copied into each of its vertices.
            const ColorRGBA32 color = ConvertColorForDevice(scene.renderers[size_t(s)]->GetColor());
            // Batches restart their vertex numbers at 2,048 indices, as the renderer's do.
            if (base + 4 > 2048 / 6 * 4)
                base = 0;
            for (const SpriteVertex& sv : rd.vertices)
            {
                const Vector3f p = m.MultiplyPoint3(sv.pos);
                // The fields are packed at offsets 0, 12, 16 and 24, and the last one ends at 40,
                // the stride.
                std::memcpy(v, &p, 12);
                std::memcpy(v + 12, &color, 4);
                std::memcpy(v + 16, &sv.uv, 8);
                std::memcpy(v + 24, tangent, 16);
                v += 40;
            }
            for (uint16_t i : rd.indices)
                *ix++ = uint16_t(i + base);
            base += 4;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_PlainLoop10000Quads)->Unit(benchmark::kMicrosecond);
} // namespace
