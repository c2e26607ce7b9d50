/*
 * Everything a test provokes ends up as text lines in one recording device, read back in order.
 * SetUp points g_Device at the fixture's device, starts the scene and puts the Double functions
 * into the camera hooks. A test then builds shaders from Pass text, wraps them in materials, fills
 * a CullResults through AddRenderer and AddLight, and compares what Filtered returns. The doubles
 * are plain functions without a fixture pointer, so they reach the device and the light script
 * through globals, which SetUp has to set first.
 */
#pragma once
// The render tests' world: the scene, camera, shader and material classes
// on the shader tests' recording device (OpenGL core programs run), a
// 100 x 100 screen, renderers that are plain BaseRenderers logging their
// draws into the device log, hand-made cull results, and doubles for the
// render-loop and lighting hook groups that log what they are asked. The
// light double's base pass follows the demo's formula: texel × (ambient +
// light colour × max(0, N·L)).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopPlayerServices.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"

namespace rendertest
{
// Borrowed from the running fixture; null outside SetUp to TearDown, and Log then drops its line.
inline ShaderTest::ShaderTestDevice* g_Device = nullptr;

inline void Log(const std::string& line)
{
    if (g_Device != nullptr)
        g_Device->Log(line);
}

// A glcore pass labelled by its fragment program, with tags.
inline std::string Pass(const std::string& label, const std::string& tags = "")
{
    // Empty tags leave out the whole Tags block. The vertex program carries the label with a v in
    // front, so Pass("A") yields programs "vA" and "A", and ShortenShaderLine can pick out the
    // second.
    const std::string tagText = tags.empty() ? "" : "Tags { " + tags + " } ";
    return "Pass { " + tagText + "Program \"vp\" { SubProgram \"glcore \" { \"!!GL3x v" + label +
           "\" } } Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x " + label + "\" } } } ";
}

// Gives a quoted key and value pair, ready to be handed to Pass as its tags.
inline std::string LightMode(const char* mode) { return std::string("\"LightMode\"=\"") + mode + "\""; }

class LoggingRenderer : public BaseRenderer
{
public:
    // The order of materials fixes the index that GetMaterial takes. The batching flag drives both
    // AllowsBatching and GetDrawUtilRenderer, so the two can't disagree.
    LoggingRenderer(std::string name, std::vector<Velka::Material*> materials, bool batching = false, RendererType type = kRendererMesh)
        : BaseRenderer(type), m_Name(std::move(name)), m_Batching(batching)
    {
        for (Velka::Material* m : materials)
            m_Materials.push_back(PPtr<Velka::Material>(m));
    }
    void Render(int subset, const ChannelAssigns&) override { Log("Draw " + m_Name + " sub=" + std::to_string(subset)); }
    bool AllowsBatching() const override { return m_Batching; }
    // The line has no renderer name, as one call covers several draws. The static batch flag is
    // kept out of the log and stored on the renderer that got the call, so a test must ask that
    // one.
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns&) override
    {
        Log("DrawMultiple count=" + std::to_string(data.count) + (data.dynamicBatching ? " merged" : " apart"));
        m_LastMayHaveStaticBatches = data.mayHaveStaticBatches;
    }
    bool m_LastMayHaveStaticBatches = false;
    // The interface is a member, so the pointer is good for as long as the renderer lives.
    DrawUtilRenderer* GetDrawUtilRenderer() override { return m_Batching ? &m_DrawInterface : nullptr; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    // The index isn't checked; it must lie between 0 and GetMaterialCount() - 1.
    PPtr<Velka::Material> GetMaterial(int index) const override { return m_Materials[size_t(index)]; }
    // Nothing to refresh: AddRenderer writes box and matrix straight into the VisibleRenderer.
    void UpdateTransformInfo() override {}
    void SetShadowCasting(ShadowCastingMode mode) { m_CastShadows = mode; }

    struct DrawInterface : DrawUtilRenderer
    {
        int GetRendererType() const override { return kRendererMesh; }
        DrawUtilMesh* GetMesh() override { return nullptr; }
    };

    std::string m_Name;
    DrawInterface m_DrawInterface;
    std::vector<PPtr<Velka::Material>> m_Materials;
    bool m_Batching;
};

// What the hook doubles were asked, by visible-renderer index.
struct LightTable
{
    // Keyed by position in visibleRenderers, which is the order of the AddRenderer calls.
    std::map<int, std::vector<int>> additiveLights; // active-light indices
    // Index into activeLights.lights; -1 means no main light.
    int mainLight = -1;
};
inline LightTable g_Lights;
inline const CullResults* g_LightResults = nullptr;
inline std::vector<std::string> g_Events;

// Type 1 prints as sun, every other type as point.
inline const char* LightName(const ActiveLight& light) { return light.lightType == 1 ? "sun" : "point"; }

// Turns the script in g_Lights into a record. With mainLight 0 and additiveLights[2] = {1, 3},
// object 2 gets light 0 as main, lights 1 and 3 as additive and a count of 2. The record points
// into results.activeLights.lights, so no light may be added while it is in use.
inline void DoubleBuildObjectLightSet(const CullResults& results, int visibleIndex, const ForwardLightParams& params,
                                      ForwardLightRecord& out)
{
    if (g_Lights.mainLight >= 0)
        out.mainLight = &results.activeLights.lights[size_t(g_Lights.mainLight)];
    // Set before the flag test, so a caller that wants no additive lights still gets a count of
    // zero.
    out.pixelLightCount = 0;
    if ((params.flags & kForwardLightNoAdditivePass) != 0)
        return;
    // An object without an entry gets an empty one from operator[] and so no additive lights. A
    // scripted list must not be longer than out.lights can hold.
    for (int light : g_Lights.additiveLights[visibleIndex])
        out.lights[out.pixelLightCount++] = &results.activeLights.lights[size_t(light)];
}
inline void DoubleSetupBase(const ForwardLightRecord& record, Corvex::ShaderPassContext&)
{
    Log(std::string("Lights base main=") + (record.mainLight != nullptr ? LightName(*record.mainLight) : "none"));
}
inline void DoubleSetupAdd(const ActiveLight& light, float fade, Corvex::ShaderPassContext&)
{
    // The fade is logged as a whole percentage, cut off and not rounded: 0.5 gives 50, 0.256 gives
    // 25.
    Log(std::string("Lights add ") + LightName(light) + " fade=" + std::to_string(int(fade * 100)));
}
inline void DoubleSetupVertex(int count, const ActiveLight* const*, Corvex::ShaderPassContext&)
{
    Log("Lights vertex count=" + std::to_string(count));
}
inline void DoubleEvent(Camera&, int event, Corvex::ShaderPassContext&) { Log("Event " + std::to_string(event)); }
inline void DoublePreRender(Camera&) { Log("FireOnPreRender"); }
inline void DoublePostRender(Camera&) { Log("FireOnPostRender"); }
inline void DoubleGUILayer(Camera&) { Log("GUILayer"); }

class RenderLoopTest : public ::testing::Test
{
protected:
    static void ScreenSize(int* w, int* h)
    {
        *w = 100;
        *h = 100;
    }

    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Copied before the caps are changed below; TearDown puts the copy back.
        m_SavedCaps = gGraphicsCaps;
        // The trailing space belongs to the name: it has to equal the SubProgram name that Pass
        // writes.
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
        m_Device.SetOpenGLLevel(13);
        m_Device.SetRenderer(GfxDeviceRenderer(17));
        m_Device.SetThreadable(true);
        g_Device = &m_Device;
        ShaderTest::ResetPropertyNames();
        ShaderTest::ResetShaderKeywords();
        // Cleaning up before the init keeps tags registered by an earlier test out of this one.
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        SetGfxDevice(&m_Device);
        m_SavedCameraHooks = GetCameraHooks();
        // Starts from a copy of the full set, so only the screen size changes here.
        CameraHooks hooks = m_SavedCameraHooks;
        hooks.getScreenSize = &ScreenSize;
        SetCameraHooks(hooks);
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                    &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_QualitySettings, &RegisterClass_Skybox,
                    &RegisterClass_BuildSettings});
        InitializeShaderGlobals();
        // Read again after StartScene instead of taken from m_SavedCameraHooks, so TearDown
        // restores these two groups as they stood once the scene was up.
        m_SavedServices = GetCameraHooks().renderLoop;
        m_SavedLightServices = GetCameraHooks().renderLoopLights;
        CameraHooks doubles = GetCameraHooks();
        CameraRenderLoopHooks& services = doubles.renderLoop;
        // Starts from a fresh group, so no earlier hook stays active; slots not set below keep
        // their defaults.
        services = CameraRenderLoopHooks();
        services.executeCommandBuffers = &DoubleEvent;
        services.fireOnPreRender = &DoublePreRender;
        services.fireOnPostRender = &DoublePostRender;
        services.renderGUILayer = &DoubleGUILayer;
        CameraRenderLoopLightHooks& lights = doubles.renderLoopLights;
        lights = CameraRenderLoopLightHooks();
        lights.buildObjectLightSet = &DoubleBuildObjectLightSet;
        lights.setupForwardBaseLights = &DoubleSetupBase;
        lights.setupForwardAddLight = &DoubleSetupAdd;
        lights.setupVertexLights = &DoubleSetupVertex;
        SetCameraHooks(doubles);
        // The table is global and outlives a test, so the last test's lights are dropped here.
        g_Lights = LightTable{};
    }
    void TearDown() override
    {
        // Renderers go first, while scene, managers and device still exist. Cull results hold raw
        // pointers to them and must not be used after this.
        m_Renderers.clear();
        CameraHooks saved = GetCameraHooks();
        // Only the two doubled groups are put back here, so the clean-up below no longer runs into
        // the doubles. The full set, with the real screen size hook, follows after the scene is
        // gone.
        saved.renderLoop = m_SavedServices;
        saved.renderLoopLights = m_SavedLightServices;
        SetCameraHooks(saved);
        ReleaseRenderManager();
        // Emptied ahead of ResetScene, so a lookup through the context finds no manager from this
        // test.
        SetManagerPtrInContext(4, nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        Shader::CleanupErrorShader();
        ResetScene();
        CleanupShaderGlobals();
        gDefaultPassContext.Destroy(&gDefaultPassContext);
        SetCameraHooks(m_SavedCameraHooks);
        // Detached only after the shader globals and the pass context are cleaned up, so the
        // device is still current during that work.
        SetGfxDevice(nullptr);
        g_Device = nullptr;
        gGraphicsCaps = m_SavedCaps;
        ShaderTest::ResetPropertyNames();
    }

    Camera* NewCamera(const Vector3f& position = Vector3f(0, 0, -10))
    {
        Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", true, 0, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        camera->SetClearFlags(Camera::kSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
        return camera;
    }
    Shader* MakeShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        return shader;
    }
    // The queue is set after the shader, so nothing SetShader does can override it.
    Velka::Material* MakeMaterial(Shader* shader, int queue = -1)
    {
        auto* m = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        m->SetShader(shader);
        m->SetCustomRenderQueue(queue);
        return m;
    }
    // The fixture owns the renderer through a unique_ptr, so its address stays put when
    // m_Renderers grows. The n-th call on an empty CullResults gets visible index n - 1, the key
    // for g_Lights.additiveLights.
    LoggingRenderer* AddRenderer(CullResults& results, const std::string& name, std::vector<Velka::Material*> materials,
                                 const Vector3f& center, bool batching = false, RendererType type = kRendererMesh)
    {
        m_Renderers.push_back(std::make_unique<LoggingRenderer>(name, std::move(materials), batching, type));
        VisibleRenderer v;
        v.renderer = m_Renderers.back().get();
        v.transformInfo.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        v.transformInfo.worldMatrix.SetTranslate(center);
        results.visibleRenderers.push_back(v);
        return m_Renderers.back().get();
    }
    // Lights are numbered from 0 in call order, and g_Lights refers to them by that number.
    static void AddLight(CullResults& results, int type, const Rectf& screenRect = Rectf(0, 0, 1, 1))
    {
        ActiveLight light;
        light.lightType = type;
        light.screenRect = screenRect;
        results.activeLights.lights.push_back(light);
    }
    static void MakeValid(CullResults& results, int path)
    {
        results.isValid = true;
        results.sceneCullingParameters.renderPath = path;
    }
    // The lines whose start is one of the prefixes, in order.
    std::vector<std::string> Filtered(const std::vector<std::string>& prefixes) const
    {
        // Prefixes are matched against the raw line before it is shortened, so passes are asked
        // for with "SetShaders", not "Pass". An empty prefix matches every line.
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            for (const std::string& p : prefixes)
                if (line.compare(0, p.size(), p) == 0)
                {
                    out.push_back(ShortenShaderLine(line));
                    // Keeps a line that fits two prefixes, such as "Draw" and "DrawMultiple", from
                    // being listed twice.
                    break;
                }
        return out;
    }
    // "SetShaders… vX X - - -" becomes "Pass X" (the fragment program's label).
    static std::string ShortenShaderLine(const std::string& line)
    {
        if (line.compare(0, 10, "SetShaders") != 0)
            return line;
        const size_t first = line.find(' ');
        // The npos case is passed through, as npos + 1 would wrap to 0 and search from the start.
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            return line;
        const size_t end = line.find(' ', second + 1);
        // For "SetShaders vA A - - -" the spaces are at 10, 13 and 15, so one character from 14 is
        // taken and the result is "Pass A". Without a third space the rest of the line is the
        // label.
        return "Pass " + line.substr(second + 1, end == std::string::npos ? std::string::npos : end - second - 1);
    }

    // Declared first and so destroyed last, after the renderers and the texture hooks.
    ShaderTest::ShaderTestDevice m_Device;
    GraphicsCaps m_SavedCaps;
    CameraHooks m_SavedCameraHooks;
    CameraRenderLoopHooks m_SavedServices;
    CameraRenderLoopLightHooks m_SavedLightServices;
    std::vector<std::unique_ptr<LoggingRenderer>> m_Renderers;
    ShaderTest::ScopedTextureHooks m_TextureHooks;
};
} // namespace rendertest
