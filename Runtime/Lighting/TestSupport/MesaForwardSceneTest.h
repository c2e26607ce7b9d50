#pragma once
// A Mesa camera test that draws forward-lit scenes: after StartMesaCamera,
// StartForwardScene sets up the built-in keywords, the shader rows and
// globals, the texture hooks, the built-in textures and the renderer scene,
// clears the camera's render-loop services (a forward camera needs none)
// and installs the lighting library's rows; the camera hook groups it
// changes are kept. StopForwardScene takes it all down again and resets the
// scene, before StopMesaCamera. The faces of a cube lit by light probes
// are checked against the colour FixtureProbeLitShaderText computes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Renderers/TestSupport/MesaSceneTest.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TexturesHooks.h"

class MesaForwardSceneTest : public MesaSceneTest
{
protected:
    void StartForwardScene()
    {
        InitBuiltinShaderKeywords();
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        BuiltinTextures::Create();
        CreateRendererScene();
        m_SavedServices = GetCameraHooks().renderLoop;
        m_SavedLights = GetCameraHooks().renderLoopLights;
        m_SavedCulling = GetCameraHooks().culling;
        m_SavedForward = GetCameraHooks().forwardLights;
        SetCameraHookGroup(&CameraHooks::renderLoop, CameraRenderLoopHooks{});
        InstallHookRows(LightingHookRows());
    }
    void StopForwardScene()
    {
        UninstallHookRows(LightingHookRows());
        SetCameraHookGroup(&CameraHooks::forwardLights, m_SavedForward);
        SetCameraHookGroup(&CameraHooks::culling, m_SavedCulling);
        SetCameraHookGroup(&CameraHooks::renderLoopLights, m_SavedLights);
        SetCameraHookGroup(&CameraHooks::renderLoop, m_SavedServices);
        UninstallTextureHooks();
        UninstallHookRows(ShadersHookRows());
        ReleaseRenderManager();
        DestroyRendererScene();
        ResetScene();
        Texture::CleanupClass();
        CleanupShaderGlobals();
        gDefaultPassContext.Destroy(&gDefaultPassContext);
        Shader::CleanupErrorShader();
    }

    // The colour FixtureProbeLitShaderText computes from the 27
    // coefficients at the world normal n, packed as the forward loop packs
    // them.
    static Vector3f EvaluateProbeLit(const SphericalHarmonicsL2& probe, const Vector3f& n)
    {
        float out[3];
        for (int ch = 0; ch < 3; ++ch)
        {
            const float* c = probe.sh + 9 * ch;
            const float l1 = c[3] * n.x + c[1] * n.y + c[2] * n.z + (c[0] - c[6]);
            const float l2 = c[4] * n.x * n.y + c[5] * n.y * n.z + 3.0f * c[6] * n.z * n.z + c[7] * n.z * n.x;
            out[ch] = l1 + l2 + c[8] * (n.x * n.x - n.y * n.y);
        }
        return Vector3f(out[0], out[1], out[2]);
    }
    // Each face of the unit cube under transform that turns towards the
    // camera at cameraPosition: its centre's pixel against the probe's
    // colour at its normal, within tolerance per channel. Counts the faces
    // seen; failed is set when a channel is off.
    static void ExpectProbeLitFaces(const Camera& camera, const Transform& transform, const Vector3f& cameraPosition,
                                    const std::vector<uint8_t>& pixels, const SphericalHarmonicsL2& probe, int tolerance, int& facesSeen,
                                    bool& failed)
    {
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {-1.0f, 1.0f})
            {
                Vector3f local(0, 0, 0);
                (&local.x)[axis] = sign;
                const Vector3f normal = Normalize(transform.TransformDirection(local));
                const Vector3f faceCentre = transform.TransformPoint(local);
                if (Dot(normal, Normalize(cameraPosition - faceCentre)) <= 0.35f)
                    continue;
                ++facesSeen;
                bool ok = false;
                const Vector3f screen = camera.WorldToScreenPoint(faceCentre, &ok);
                ASSERT_TRUE(ok);
                const int sx = int(screen.x), sy = int(screen.y);
                ASSERT_TRUE(sx >= 0 && sx < kMesaPictureSize && sy >= 0 && sy < kMesaPictureSize);
                const Vector3f want = EvaluateProbeLit(probe, normal);
                const uint8_t* px = &pixels[(size_t(sy) * kMesaPictureSize + size_t(sx)) * 4];
                for (int ch = 0; ch < 3; ++ch)
                {
                    const int expected = int(std::lround(std::clamp((&want.x)[ch], 0.0f, 1.0f) * 255.0f));
                    EXPECT_NEAR(int(px[ch]), expected, tolerance) << "face " << axis << (sign > 0 ? "+" : "-") << " channel " << ch;
                    failed |= std::abs(int(px[ch]) - expected) > tolerance;
                }
            }
    }

    CameraRenderLoopHooks m_SavedServices;
    CameraRenderLoopLightHooks m_SavedLights;
    CameraCullingHooks m_SavedCulling;
    CameraForwardLightHooks m_SavedForward;
};
