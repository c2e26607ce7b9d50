// Line and trail ribbons on the OpenGL core device (EGL, Mesa llvmpipe): an
// orthographic camera's picture read back, the ribbon's pixels compared with
// the colours computed here for their place along the line, the pixels off
// the ribbon with the background. On failure the picture is written beside
// the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"

namespace mesalines
{
// The three colour channels all differ, so a picture with swapped channels does not pass for the
// background.
const ColorRGBAf kBackground(0.25f, 0.5f, 0.75f, 1.0f);

class MesaLineTest : public MesaCameraTest
{
protected:
    // Builds the scene in dependency order: the Mesa device and classes, then a shader that loads
    // and is supported, then the material that uses it, then the camera. A failed assertion leaves
    // SetUp early with the later members still null.
    void SetUp() override
    {
        ASSERT_TRUE(
            StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Renderer, &RegisterClass_LineRenderer, &RegisterClass_TrailRenderer,
                             &RegisterClass_Camera, &Velka::RegisterClass_Material, &RegisterClass_Shader}))
            << "EGL with Mesa must start for this test";
        auto* shader = static_cast<Shader*>(Object::Produce(CLASS_ID(Shader), 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(LinesShaderText().c_str()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(shader->IsSupported());
        m_Material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        m_Material->SetShader(shader);
        Velka::GameObject* go = CreateGameObject("camera", "Transform", nullptr);
        // The ribbons are drawn in the plane z = 0, ten units from the camera. The tests sample x
        // and y as far as 0.95 from the centre, so the view has to reach beyond that.
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, -10));
        VelkaStr error;
        m_Camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        ASSERT_NE(m_Camera, nullptr) << error;
        m_Camera->SetOrthographic(true);
        m_Camera->SetOrthographicSize(1.0f);
        m_Camera->SetTargetBuffers(1, &m_Color, m_Depth);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the device may never
        // have been created. The scene is then left alone, but StopMesaCamera still runs.
        if (m_Device != nullptr)
        {
            GetRenderManager().SetCurrentCamera(nullptr);
            ResetMesaShaderScene();
        }
        StopMesaCamera();
    }
    // A fatal assertion needs a function that returns void, so a component that could not be added
    // is recorded as a failure and the null pointer still goes back to the caller.
    template<class T>
    T* NewRenderer(const char* name)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        VelkaStr error;
        auto* r = static_cast<T*>(AddComponentWithRequirements(*go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(r, nullptr) << error;
        return r;
    }
    // One frame: the camera's set-up, the background, then each ribbon.
    std::vector<uint8_t> Frame(const std::vector<Renderer*>& renderers)
    {
        m_Device->BeginFrame();
        m_Camera->StandaloneSetup(GetDefaultPassContext());
        const float background[4] = {kBackground.r, kBackground.g, kBackground.b, 1};
        m_Device->Clear(7, background, 1.0f, 0);
        // One pass of the fixture's material serves all the ribbons, and its channels are handed
        // to each Render. Without channels nothing is drawn and the picture holds only the
        // background.
        const ChannelAssigns* channels = m_Material->SetPassSlow(0, GetDefaultPassContext(), 0);
        EXPECT_NE(channels, nullptr);
        if (channels != nullptr)
            for (Renderer* r : renderers)
                r->Render(0, *channels);
        // The pixels are read while the frame is still open, after the last ribbon and before
        // EndFrame.
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }

    Velka::Material* m_Material = nullptr;
    Camera* m_Camera = nullptr;
};

TEST_F(MesaLineTest, ALineBlendsFromRedToBlueAlongItsLengthAndLeavesTheBackgroundElsewhere)
{
    LineRenderer* line = NewRenderer<LineRenderer>("line");
    // The count comes first so that positions 0 to 3 exist when they are set. They land at x =
    // -0.8, -0.267, 0.267 and 0.8; with even spacing the expected blend is the same by vertex or
    // by length.
    line->SetVertexCount(4);
    const float x0 = -0.8f, x1 = 0.8f;
    for (int i = 0; i < 4; ++i)
        line->SetPosition(i, Vector3f(x0 + (x1 - x0) * float(i) / 3.0f, 0, 0));
    // A width of 0.25 covers y from -0.125 to 0.125, so samples at y = 0.01 lie on the ribbon and
    // those at 0.5 and -0.5 lie off it.
    line->SetWidth(0.25f, 0.25f);
    line->SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    const std::vector<uint8_t> pixels = Frame({line});
    bool ok = true;
    for (float x = -0.7f; x <= 0.7f; x += 0.1f)
    {
        // The share of the length passed at x: at x = 0 it is 0.8 / 1.6 = 0.5, which expects half
        // red and half blue.
        const float t = (x - x0) / (x1 - x0);
        const uint8_t* p = PixelAt(pixels, x, 0.01f);
        const bool near = Near(p, ColorRGBAf(1 - t, 0, t, 1));
        EXPECT_TRUE(near) << "at x " << x << ": " << Describe(p);
        ok = ok && near;
    }
    // Above and below the middle of the line, then 0.15 beyond each of its ends.
    for (const Vector2f& off : {Vector2f(0, 0.5f), Vector2f(0, -0.5f), Vector2f(-0.95f, 0), Vector2f(0.95f, 0)})
    {
        const uint8_t* p = PixelAt(pixels, off.x, off.y);
        const bool near = Near(p, kBackground, 2);
        EXPECT_TRUE(near) << "off the ribbon at " << off.x << ", " << off.y << ": " << Describe(p);
        ok = ok && near;
    }
    if (!ok)
        WritePicture("MesaLineTest-line.png", pixels);
}

TEST_F(MesaLineTest, ATrailFollowsItsObjectFromHeadToTail)
{
    TrailRenderer* trail = NewRenderer<TrailRenderer>("trail");
    trail->SetStartWidth(0.25f);
    trail->SetEndWidth(0.25f);
    // All five colours are the same green, so the test checks where the trail lies and not how its
    // gradient runs.
    ColorRGBA32* colors = trail->GetColors();
    for (int i = 0; i < 5; ++i)
        colors[i] = ColorRGBA32(0, 255, 0, 255);
    Transform& t = trail->GetTransform();
    // Twelve frames moving right along y = 0.5, each past the minimum distance.
    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < 12; ++frame)
    {
        // Each step of 0.12 exceeds the default minimum distance of 0.1, so each frame records a
        // point. The last one stands at -0.8 + 0.12 * 11 = 0.52.
        t.SetPosition(Vector3f(-0.8f + 0.12f * float(frame), 0.5f, 0));
        // The time is passed in directly, so no time manager is needed. It ends at 1.1, well
        // inside the default five seconds, and no point expires.
        trail->UpdateTrail(float(frame) * 0.1f);
        pixels = Frame({trail});
    }
    ASSERT_EQ(trail->GetPoints().size(), 12u);
    bool ok = true;
    // The samples stop short of the head at 0.52, and y = 0.51 lies inside the ribbon's span of
    // 0.375 to 0.625.
    for (float x = -0.7f; x <= 0.45f; x += 0.1f)
    {
        const uint8_t* p = PixelAt(pixels, x, 0.51f);
        const bool near = Near(p, ColorRGBAf(0, 1, 0, 1));
        EXPECT_TRUE(near) << "on the trail at x " << x << ": " << Describe(p);
        ok = ok && near;
    }
    // Ahead of the head at 0.52, below the lower edge at 0.375, and behind the tail at -0.8.
    for (const Vector2f& off : {Vector2f(0.7f, 0.5f), Vector2f(0, 0), Vector2f(-0.95f, 0.5f)})
    {
        const uint8_t* p = PixelAt(pixels, off.x, off.y);
        const bool near = Near(p, kBackground, 2);
        EXPECT_TRUE(near) << "off the trail at " << off.x << ", " << off.y << ": " << Describe(p);
        ok = ok && near;
    }
    if (!ok)
        WritePicture("MesaLineTest-trail.png", pixels);
}
} // namespace mesalines
