// The deferred shading lighting of 64 lights (24 directional quads, 20
// small point lights as marked icosahedra, 20 spot lights as marked
// pyramids, a third of them mixed or baked) through RenderLighting, against
// a plain loop that computes the same per-light shader values and stencil
// states and makes the same pass set-ups and draws, on one recording device
// in counting mode (calls are counted, no line is formatted). The meshes
// come from a built-in file written by the light-volume fixture. Each
// benchmark reports the device calls per light, so the reference can be
// seen to do the same work. Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkStartUp.h"
#include "Benchmarks/CountingGfxDevice.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Deferred/DeferredLights.h"
#include "Runtime/Camera/Fixtures/LightVolumeMeshFixtures.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "TestSupport/TemporaryFolder.h"

namespace deferredlightbench
{
// One World, built on first use, holds the device, meshes, material and 64 made-up lights that
// both benchmarks draw. The first benchmark sends the list through RenderLighting, which reaches
// the light states through a camera hook. The second reads the same states directly and issues the
// passes by hand. Both take the device's call count before their loop and pass it to Report, so
// warm-up calls made by the constructor don't count.
constexpr int kLights = 64;

// AddCameraBenchmarkClasses returns true even for a class that is already listed, so the && chain
// runs to its end and lists all five.
const bool kDeferredLightClassesListed = AddCameraBenchmarkClasses(&RegisterClass_Shader) &&
                                         AddCameraBenchmarkClasses(&RegisterClass_CGProgram) &&
                                         AddCameraBenchmarkClasses(&Velka::RegisterClass_Material) &&
                                         AddCameraBenchmarkClasses(&RegisterClass_Mesh) && AddCameraBenchmarkClasses(&RegisterClass_Camera);

// The Light here is really a DeferredLightState whose address was cast when the records were
// built. The cast back is valid for this World's records alone, and nothing may use the reference
// as a real Light.
bool StateOf(const Light& light, DeferredLightState& out)
{
    out = *reinterpret_cast<const DeferredLightState*>(&light);
    return true;
}

struct World
{
    CountingGfxDevice* device = nullptr;
    Camera* camera = nullptr;
    RenderLoop loop;
    Velka::Material* material = nullptr;
    Velka::Material* markMaterial = nullptr;
    std::vector<std::unique_ptr<DeferredLightState>> states;
    std::vector<ActiveLight> records;
    std::vector<DeferredLightEntry> entries;
    DeferredLightList list;
    LayerStencilMap stencilMap;
    Mesh* icosahedron = nullptr;
    Mesh* pyramid = nullptr;
    TemporaryFolder folder{"velka-deferred-light-bench"};

    World()
    {
        // The name, with its trailing space, is the same one the SubProgram entries in the shader
        // text below use. Change them together, or the shader may find no program for this device.
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        Corvex::InitializePropertyNames();
        Corvex::InitShaderTagMap();
        device = new CountingGfxDevice();
        SetGfxDevice(device);
        StartCameraBenchmarkScene();
        InitializeShaderGlobals();
        CameraHooks hooks = GetCameraHooks();
        hooks.deferredLights.getDeferredLightState = &StateOf;
        SetCameraHooks(hooks);

        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        CreatePersistentManager(2);
        SerializeByteArray bytes;
        WriteLightVolumeMeshFile(bytes);
        const std::string file = folder.PathOf("velka default resources");
        if (!WriteBytesToFile(file.c_str(), bytes))
            abort();
        // The remap sends the built-in resource path to the file just written, so it has to come
        // before InitializeResources and the two mesh lookups.
        GetPersistentManager().SetPathRemap("library/velka default resources", file.c_str());
        GetBuiltinResourceManager().InitializeResources();
        icosahedron = PPtr<Mesh>(GetBuiltinResourceManager().GetResourceInstanceID(CLASS_ID(Mesh), "icosahedron.fbx"));
        pyramid = PPtr<Mesh>(GetBuiltinResourceManager().GetResourceInstanceID(CLASS_ID(Mesh), "pyramid.fbx"));
        if (icosahedron == nullptr || pyramid == nullptr)
            abort(); // the fixture's file holds both

        Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", true, 0, "Transform", nullptr);
        camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, nullptr));
        loop.camera = camera;
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        const char* text =
            "Shader \"Bench/Light\" { SubShader { "
            "Pass { Program \"vp\" { SubProgram \"glcore \" { \"!!GL3x vl\" } } Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x l\" } } } "
            "Pass { Program \"vp\" { SubProgram \"glcore \" { \"!!GL3x vf\" } } Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x f\" } } } } }";
        if (!shader->SetScriptText(VelkaStr(text)) || shader->GetParsedShader() == nullptr)
            abort(); // the bench shader runs on the bench device
        material = Velka::Material::CreateMaterial(shader, 61);
        markMaterial = Velka::Material::GetDefault();

        // Two layers left out by some light; every fourth light leaves one out.
        BuildLayerStencilMapFromMask(~((1u << 8) | (1u << 9)), stencilMap);
        for (int i = 0; i < kLights; ++i)
        {
            // Each state has its own allocation, so its address holds while the vector grows. The
            // records keep raw pointers to these states.
            states.emplace_back(new DeferredLightState());
            DeferredLightState& s = *states.back();
            // Gives 24 lights of type 1, drawn as quads, then 20 of type 2 and 20 of type 0, which
            // use the icosahedron and the pyramid.
            s.type = i < 24 ? 1 : i < 44 ? 2 : 0;
            // An 8 by 8 grid at z = 12: light 45 has column 5 and row 5, so it is at (1, 1, 12).
            const Vector3f position(float(i % 8) - 4.0f, float(i / 8) - 4.0f, 12.0f);
            s.range = 2.0f + float(i % 3);
            s.cotanHalfSpotAngle = 1.5f;
            s.finalColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
            // Together with the next line this cycles through three cases: i % 3 of 0 gives false
            // and 2, 1 gives true and 1, 2 gives true and 2. GetDeferredLightKind derives the kind
            // from the state.
            s.actuallyLightmapped = i % 3 != 0;
            s.lightmapping = i % 3 == 1 ? 1 : 2;
            s.cullingMask = i % 4 == 0 ? ~(1u << 8) : 0xFFFFFFFFu;
            s.localToWorld.SetTranslate(position);
            // The state is a pure translation, so the negated position is its exact inverse.
            // Adding a rotation would need a real inverse here.
            s.worldToLight.SetTranslate(-position);
            ActiveLight record;
            record.light = reinterpret_cast<Light*>(&s);
            record.lightType = s.type;
            record.visibleOnScreen = true;
            record.screenRect = Rectf(0.25f, 0.25f, 0.2f, 0.2f);
            records.push_back(record);
        }
        // Entries are filled in a second loop because they point into records, which may move its
        // elements while it grows. Neither vector may be resized after this, since list also keeps
        // a raw pointer to entries.
        entries.resize(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            entries[i].light = &records[i];
        list.count = int(entries.size());
        list.entries = entries.data();
        // Warm: programs made, states interned.
        RenderOnce();
    }

    // The null and zero arguments leave the optional inputs empty. The fade vector is repeated in
    // the plain loop and must stay equal to it.
    void RenderOnce()
    {
        RenderLighting(loop, *material, list, nullptr, 0, nullptr, 0, Vector4f(0.5f, 0.25f, 0.75f, 1.0f), stencilMap, MinMaxAABB(), false,
                       GetDefaultPassContext());
    }
};

World& TheWorld()
{
    static World s;
    return s;
}

// Divides the calls made since `before` by the lights drawn. For example, 6,400 calls over 10
// iterations are 6,400 / 640 = 10 per light. No iterations gives 0 instead of a division by zero.
void Report(benchmark::State& state, uint64_t before)
{
    const double lights = double(state.iterations()) * kLights;
    state.counters["deviceCalls/light"] = lights > 0 ? double(TheWorld().device->GetCountedCalls() - before) / lights : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}

void BM_DeferredLighting64Lights(benchmark::State& state)
{
    World& w = TheWorld();
    const uint64_t before = w.device->GetCountedCalls();
    for (auto _ : state)
        w.RenderOnce();
    Report(state, before);
}
BENCHMARK(BM_DeferredLighting64Lights);

// The same values, states, pass set-ups and shapes, written out per light
// with nothing looked up through hooks and no shadows, cookies or keywords.
void BM_DeferredLightingPlainLoopReference(benchmark::State& state)
{
    World& w = TheWorld();
    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    // Names and the matrix slot are resolved once, ahead of the timed loop, so the loop pays for
    // setting values and not for finding them.
    Corvex::FastPropertyName lightPos, lightDir, lightColor, lightAsQuad;
    lightPos.Init("_LightPos");
    lightDir.Init("_LightDir");
    lightColor.Init("_LightColor");
    lightAsQuad.Init("_LightAsQuad");
    int matrixSlot = -1;
    IsBuiltinMatrixParam("_LightMatrix0", matrixSlot);
    const Vector4f fade(0.5f, 0.25f, 0.75f, 1.0f);
    const int subShader = w.material->GetShader()->GetActiveSubShaderIndex();
    const uint64_t before = w.device->GetCountedCalls();
    for (auto _ : state)
        for (const ActiveLight& record : w.records)
        {
            const DeferredLightState& s = *reinterpret_cast<const DeferredLightState*>(record.light);
            const int kind = GetDeferredLightKind(s);
            const Vector3f position = s.localToWorld.GetPosition();
            const float range = ClampDeferredLightRange(s.range);
            const bool quad = s.type == 1;
            context.properties.SetFloat(lightAsQuad, quad ? 1.0f : 0.0f);
            // The last component is the inverse squared range: a range of 2 gives 0.25.
            context.properties.SetVector(lightPos, Vector4f(position.x, position.y, position.z, 1.0f / (range * range)));
            // Takes the third column of the matrix, the light's z axis. These lights are only
            // translated, so it is (0, 0, 1).
            context.properties.SetVector(lightDir,
                                         Vector4f(s.localToWorld.Get(0, 2), s.localToWorld.Get(1, 2), s.localToWorld.Get(2, 2), 0));
            context.properties.SetVector(lightColor, Vector4f(s.finalColor.r, s.finalColor.g, s.finalColor.b, s.finalColor.a));
            device.GetBuiltinParamValues().GetMatrix(matrixSlot) = CalculateDeferredLightMatrix(s);
            const uint32_t excluded = CalculateExcludedLayerBits(s.cullingMask, w.stencilMap);
            const bool marked = kind == kDeferredLightKindRealtime && !quad;
            Matrix4x4f world;
            world.SetTranslate(position);
            // Stretches the pyramid to the spot's cone. The width is range divided by 1.5, the
            // cotanHalfSpotAngle given to every state, so a range of 3 scales by (2, 2, 3). The
            // literal must follow that field.
            if (s.type == 0)
                world.Scale(Vector3f(range / 1.5f, range / 1.5f, range));
            else
                world.Scale(Vector3f(range, range, range));
            Mesh* mesh = s.type == 0 ? w.pyramid : w.icosahedron;
            const auto drawShape = [&](const ChannelAssigns* channels) {
                if (channels == nullptr)
                    return;
                // The corners come from the records' screenRect: 0.25 plus a size of 0.2 ends at
                // 0.45.
                if (quad)
                    DrawViewportQuad(w.loop, channels, 0.25f, 0.25f, 0.45f, 0.45f, 0.3f * 1.001f);
                else
                    DrawUtil::DrawMesh(*channels, mesh->GetDrawInterface(), world, -1);
            };
            // The volume is drawn once to mark the stencil before the lighting draw below tests
            // for bit 16. The order matters, as the lighting draw also clears that bit.
            if (marked)
                drawShape(SetupLightStencilMarkPass(context, excluded, 192));
            // A baked light is drawn twice. The first draw drops the last two fade components,
            // while the second uses the full fade and zeroes the last two shadow components
            // instead.
            const int draws = kind == kDeferredLightKindBaked ? 2 : 1;
            for (int i = 0; i < draws; ++i)
            {
                RenderLoopBuiltinVector(device, "velka_LightmapFade") = i > 0 ? fade : Vector4f(fade.x, fade.y, 0, 0);
                RenderLoopBuiltinVector(device, "_LightShadowData") =
                    i > 0 ? Vector4f(0, fade.y, 0, 0) : Vector4f(0, fade.y, fade.z, fade.w);
                GfxStencilState st{};
                st.stencilEnable = true;
                // The test compares stencil and reference under this mask. A marked light with no
                // excluded layers reads 128 + 16 = 144, so both bits must be set and bit 64 is
                // ignored. Excluded bits are in the mask but not added to the reference, so pixels
                // of those layers are meant to fail.
                st.readMask = uint8_t((kind == kDeferredLightKindMixed ? 192u : 128u) | excluded | (marked ? 16u : 0u));
                st.writeMask = marked ? 16 : 0xFF;
                st.stencilFuncFront = st.stencilFuncBack = kFuncEqual;
                // With a write mask of 16, the zero operation wipes just the mark, whether the
                // pixel passes or fails, so the next light starts without it. Unmarked lights keep
                // the stencil as it is.
                const uint8_t op = marked ? kStencilOpZero : kStencilOpKeep;
                st.stencilPassOpFront = st.stencilFailOpFront = st.stencilZFailOpFront = op;
                st.stencilPassOpBack = st.stencilFailOpBack = st.stencilZFailOpBack = op;
                // The pass is set up before the stencil, raster and depth states, because a pass
                // brings states of its own and would otherwise replace the ones chosen here.
                const ChannelAssigns* channels = w.material->SetPassSlow(0, context, subShader);
                device.SetStencilState(device.CreateStencilState(st), (i == 0 && kind != 0 ? 192 : 128) | (marked ? 16 : 0));
                GfxRasterState raster{};
                raster.cullMode = kCullBack;
                device.SetRasterState(device.CreateRasterState(raster));
                GfxDepthState depth{};
                depth.depthFunc = kFuncLEqual;
                device.SetDepthState(device.CreateDepthState(depth));
                drawShape(channels);
            }
        }
    Report(state, before);
}
BENCHMARK(BM_DeferredLightingPlainLoopReference);
} // namespace deferredlightbench
