#pragma once
// The lighting tests' world: the scene's classes, textures, Light and
// RenderSettings (in its manager slot), a recording device installed as
// the global device, and helpers that make lights on game objects and read
// built-in vectors back as lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Fixtures/RendererFixtures.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

inline int g_TestColorSpace = 0;
inline bool TestPlayerColorSpace(int& out)
{
    out = g_TestColorSpace;
    return true;
}
inline bool TestDeviceSupportsSRGB() { return true; }

inline void RegisterLightingTestClasses()
{
    RegisterClass_Texture();
    RegisterClass_Texture2D();
    RegisterClass_Cubemap();
    RegisterClass_GameManager();
    RegisterClass_LevelGameManager();
    RegisterClass_Light();
    RegisterClass_RenderSettings();
    RegisterClass_QualitySettings();
    RegisterFixtureRendererClasses();
}

// The lighting tests' start: the main thread, the built-in names and the
// name registry as after the player's start-up (names the engine makes on
// the stack are interned at once), the device, gamma space in the colour
// hooks, and the scene with the scene's classes and the test's.
inline void StartLightingTestScene(GfxDevice& device, ClassRegistration testClasses)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    Corvex::InitializePropertyNames();
    InitBuiltinShaderKeywords();
    SetGfxDevice(&device);
    g_TestColorSpace = 0;
    MathHooks hooks;
    hooks.playerSettingsColorSpace = &TestPlayerColorSpace;
    hooks.deviceSupportsSRGB = &TestDeviceSupportsSRGB;
    StartScene({&RegisterSceneClasses, testClasses});
    SetMathHooks(hooks);
}

// After the test's own clean-up and the scene's reset.
inline void StopLightingTestScene()
{
    SetMathHooks(MathHooks());
    SetGfxDevice(nullptr);
    CleanupBuiltinShaderParamNames();
}

// The render settings in their manager slot, made and reset on first use;
// the caller takes them down.
inline RenderSettings& RenderSettingsInSlot(RenderSettings*& settings)
{
    if (settings == nullptr)
    {
        settings = static_cast<RenderSettings*>(Object::Produce(CLASS_ID(RenderSettings), 0, kMemBaseObject, kObjectCreationLocked));
        settings->Reset();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, settings);
    }
    return *settings;
}

// A built-in vector as the recording device last had it set.
inline Vector4f RecordedBuiltinVector(const RecordingGfxDevice& device, const char* name)
{
    int slot = -1;
    EXPECT_TRUE(IsBuiltinVectorParam(name, slot)) << name;
    return slot >= 0 ? device.GetBuiltinParamValues().GetVector(slot) : Vector4f();
}

// A camera at the origin looking along +Z: 90° field of view, square, near 0.3, far 100.
inline LightCullInputs LightCullCameraInputs(float shadowDistance = 50.0f)
{
    LightCullInputs in;
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(&projection, &flip, &in.worldToClip);
    ExtractProjectionPlanes(in.worldToClip, in.planes);
    in.planeCount = 6;
    in.eyePosition = Vector3f(0, 0, 0);
    in.viewDirection = Vector3f(0, 0, 1);
    in.nearPlane = 0.3f;
    in.farPlane = 100.0f;
    in.shadowDistance = shadowDistance;
    return in;
}

class LightingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLightingTestScene(m_Device, &RegisterLightingTestClasses);
        GetDefaultPassContext().keywords.Reset();
        CreateRendererScene();
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
        if (m_Settings != nullptr)
            DestroySingleObject(m_Settings);
        m_Settings = nullptr;
        SetLightAttenuationTextureSourceForTests(nullptr);
        DestroyRendererScene();
        ResetScene();
        StopLightingTestScene();
    }

    static Light* NewLight(int type, const Vector3f& position = Vector3f(0, 0, 0), bool active = true)
    {
        Velka::GameObject* go = CreateGameObject("light", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        if (!active)
            go->Deactivate(kNormalDeactivate);
        VelkaStr error;
        auto* light = static_cast<Light*>(AddComponentWithRequirements(*go, CLASS_ID(Light), nullptr, &error));
        EXPECT_NE(light, nullptr) << error.c_str();
        light->SetType(type);
        return light;
    }
    static Light* LooseLight()
    {
        auto* light = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationLocked));
        light->Reset();
        return light;
    }
    static Texture2D* NewTexture(int width, int height)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->InitTexture(width, height, kTexFormatRGBA32, 0);
        return t;
    }
    static Cubemap* NewCubemap(int size)
    {
        auto* t = static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->InitTexture(size, size, kTexFormatRGBA32, 0);
        return t;
    }
    // A renderer on a new game object of the layer, with a unit box at position.
    static VisibleRenderer NewVisibleRenderer(const Vector3f& position, int layer = 0)
    {
        Velka::GameObject* go = CreateGameObject("renderer", "Transform", nullptr);
        go->SetLayer(layer);
        VelkaStr error;
        auto* renderer = static_cast<Renderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error.c_str();
        VisibleRenderer v;
        v.renderer = renderer;
        v.transformInfo.worldMatrix.SetTranslate(position);
        v.transformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        v.transformInfo.worldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        return v;
    }
    RenderSettings& Settings() { return RenderSettingsInSlot(m_Settings); }

    Vector4f Vector(const char* name) const { return RecordedBuiltinVector(m_Device, name); }
    // "name x y z w" with %g, for tables of expected device values.
    std::vector<std::string> VectorLines(const std::vector<const char*>& names) const
    {
        std::vector<std::string> out;
        for (const char* name : names)
        {
            const Vector4f v = Vector(name);
            char line[256];
            std::snprintf(line, sizeof(line), "%s %g %g %g %g", name, double(v.x), double(v.y), double(v.z), double(v.w));
            out.push_back(line);
        }
        return out;
    }
    // The enabled built-in keyword indices below 32.
    static std::vector<int> KeywordBits()
    {
        std::vector<int> out;
        for (int i = 0; i < 32; ++i)
            if (GetDefaultPassContext().keywords.IsEnabled(i))
                out.push_back(i);
        return out;
    }

    RecordingGfxDevice m_Device;
    RenderSettings* m_Settings = nullptr;
};
