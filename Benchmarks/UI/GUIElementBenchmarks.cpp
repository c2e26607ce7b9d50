// A GUI layer of 2,000 bordered GUITextures and 200 GUITexts (10
// characters each) rendered to the counting device, with the built-in GUI
// texture shader. The same-run reference is a plain loop
// that writes the same 16-vertex border quads into the device's dynamic
// vertex buffer and issues one draw per element. Items are elements.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/CountingGfxDevice.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#include "TestSupport/TemporaryFolder.h"

namespace guielementbenchmarks
{
// The texture count fills the grid of 40 columns and 50 rows used in the constructor, and the text
// count fills one of 20 by 10. Both benchmarks count the sum, 2,200 elements, as items.
constexpr int kTextures = 2000;
constexpr int kTexts = 200;

// A fixed screen size installed as a camera hook, so the layer renders the same on any machine.
// The reference loop's spacing follows from it: 1920 / 40 = 48 and 1080 / 50 = 21.6.
void ScreenSize(int* width, int* height)
{
    *width = 1920;
    *height = 1080;
}

// The constructor does the whole setup in dependency order: device, scene classes, hooks and
// managers, built-in shaders, then the elements that draw with them. The temporary folder is a
// member, so it exists before the constructor body writes into it and lives as long as the world.
struct GUIWorld
{
    CountingGfxDevice* device = nullptr;
    Camera* camera = nullptr;
    TemporaryFolder folder{"velka-gui-bench"};

    GUIWorld()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        gGraphicsCaps.npotTextures = 2;
        device = new CountingGfxDevice();
        SetGfxDevice(device);
        Corvex::InitializePropertyNames();
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_GUILayer, &RegisterClass_GUITexture,
                    &RegisterClass_GUIText, &RegisterClass_Texture, &RegisterClass_Texture2D, &Velka::RegisterClass_Material,
                    &RegisterClass_Shader, &RegisterClass_Mesh, &RegisterClass_Font, &RegisterClass_TimeManager});
        // The current hooks are copied, one entry is replaced and the set is written back, so the
        // other hooks stay as they were.
        CameraHooks hooks = GetCameraHooks();
        hooks.getScreenSize = &ScreenSize;
        SetCameraHooks(hooks);
        auto* time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, time);
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        CreatePersistentManager(2);
        SerializeByteArray bytes;
        WriteBuiltinShaderResourceFile(bytes, false, true);
        const std::string path = folder.PathOf("velka default resources");
        WriteBytesToFile(path.c_str(), bytes);
        // The remap has to be in place before InitializeBuiltinResources, so that the built-in
        // resource path already leads to the file just written.
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();

        camera = CreateGameObject("camera", "Camera", "GUILayer", nullptr)->QueryComponent<Camera>();
        auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        // The 64-pixel size matters to the reference loop: its inner texture coordinates are 4 /
        // 64 and 60 / 64.
        texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1);
        for (int i = 0; i < kTextures; ++i)
        {
            Velka::GameObject* go = CreateGameObject("t", "GUITexture", nullptr);
            // With a zero scale the element takes its size from the pixel inset alone, 40 by 20
            // pixels.
            go->QueryComponentTransform()->SetLocalScale(Vector3f(0, 0, 0));
            // Places the elements on a grid in screen fractions, with z cycling through seven
            // values so that creation order is not depth order. Example: i = 41 gives x = 1/40, y
            // = 1/50 and z = 6.
            go->QueryComponentTransform()->SetLocalPosition(Vector3f(float(i % 40) / 40.0f, float(i / 40) / 50.0f, float(i % 7)));
            GUITexture* element = go->QueryComponent<GUITexture>();
            element->SetPixelInset(Rectf(0, 0, 40, 20));
            element->SetBorder(4, 4, 4, 4);
            element->SetTexture(texture);
        }
        auto* font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
        font->Reset();
        font->SetFontSize(10);
        font->SetLineSpacing(12.0f);
        Font::CharacterInfos infos;
        for (char c = 'a'; c <= 'j'; ++c)
        {
            CharacterInfo info;
            info.index = uint32_t(c);
            info.vert = Rectf(0.0f, 0.0f, 5.0f, -7.0f);
            info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
            info.width = 6.0f;
            infos.push_back(info);
        }
        font->SetCharacterRects(infos);
        // The texts use the same material as the textures. It comes from the built-in resources,
        // so this has to follow their initialization.
        font->SetMaterial(PPtr<Velka::Material>(GetGUITextureMaterial()));
        for (int i = 0; i < kTexts; ++i)
        {
            Velka::GameObject* go = CreateGameObject("x", "GUIText", nullptr);
            // A z of 10 keeps the texts apart from the textures, whose z runs from 0 to 6.
            go->QueryComponentTransform()->SetLocalPosition(Vector3f(float(i % 20) / 20.0f, float(i / 20) / 10.0f, 10.0f));
            GUIText* text = go->QueryComponent<GUIText>();
            text->SetFont(PPtr<Font>(font));
            text->SetText("abcdefghij");
        }
        // The layer is rendered once during setup, so work done only on a first render stays out
        // of the measurement.
        RenderCameraGUILayer(*camera);
    }
};

GUIWorld& World()
{
    static GUIWorld* world = new GUIWorld();
    return *world;
}

void BM_GUILayerRender(benchmark::State& state)
{
    GUIWorld& world = World();
    // The count is reset after World() has returned, because on the first call the whole setup
    // runs there and uses the same device.
    world.device->ResetCountedCalls();
    for (auto _ : state)
        RenderCameraGUILayer(*world.camera);
    state.SetItemsProcessed(state.iterations() * (kTextures + kTexts));
    // The device counts over all iterations, so the division gives the calls per rendered layer.
    state.counters["deviceCalls"] = double(world.device->GetCountedCalls()) / double(state.iterations());
}
BENCHMARK(BM_GUILayerRender)->Unit(benchmark::kMicrosecond);

// The reference: the same border quads written by hand, one draw each.
void BM_PlainBorderQuadLoop(benchmark::State& state)
{
    GUIWorld& world = World();
    DynamicVBO& vbo = world.device->GetDynamicVBO();
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    channels.Bind(kShaderChannelTexCoord0, 2);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    // The offsets follow the vertex layout: three position floats take 12 bytes, the packed color
    // 4, and the two texture floats 8. That makes the 24-byte stride passed to GetChunk, and
    // GUIVertex has to match it.
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, 2};
    VertexDeclaration* declaration = world.device->GetVertexDeclaration(layout);
    world.device->ResetCountedCalls();
    // Column edges of a 40-pixel quad with 4-pixel borders, and the matching coordinates in a
    // 64-pixel texture: 4 / 64 = 0.0625 and 60 / 64 = 0.9375.
    const float xs[4] = {0, 4, 36, 40}, us[4] = {0, 0.0625f, 0.9375f, 1};
    for (auto _ : state)
        for (int e = 0; e < kTextures + kTexts; ++e)
        {
            DynamicVBOChunkHandle chunk;
            // Sixteen vertices form a 4 by 4 grid, and its nine cells need six indices each, 54 in
            // all. An element that gets no chunk is passed over without a draw.
            if (!vbo.GetChunk(24, 16, 54, kPrimitiveTriangles, chunk))
                continue;
            auto* v = static_cast<GUIVertex*>(chunk.vertices);
            const float ox = float(e % 40) * 48.0f, oy = float(e / 40) * 21.6f;
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    v[4 * r + k] = GUIVertex{ox + xs[k], oy + xs[r] * 0.5f, 0.0f, ColorRGBA32(128, 128, 128, 128), us[k], us[r]};
            auto* indices = static_cast<uint16_t*>(chunk.indices);
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                {
                    const uint16_t w = uint16_t(4 * r + k);
                    // Two triangles per cell, where w + 1 is the next vertex in the row and w + 4
                    // the one in the next row. For the middle cell w is 5, which gives 5, 9, 6 and
                    // 6, 9, 10.
                    const uint16_t cell[6] = {w, uint16_t(w + 4), uint16_t(w + 1), uint16_t(w + 1), uint16_t(w + 4), uint16_t(w + 5)};
                    std::memcpy(indices, cell, sizeof(cell));
                    indices += 6;
                }
            // The chunk is filled, then released with the counts written, and only then drawn. Its
            // vertex and index pointers are not used after the release.
            vbo.ReleaseChunk(chunk, 16, 54);
            vbo.DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
        }
    state.SetItemsProcessed(state.iterations() * (kTextures + kTexts));
    state.counters["deviceCalls"] = double(world.device->GetCountedCalls()) / double(state.iterations());
}
BENCHMARK(BM_PlainBorderQuadLoop)->Unit(benchmark::kMicrosecond);
} // namespace guielementbenchmarks
