#pragma once
// The Mesa read-back tests' camera world: the level-13 GLES device on EGL
// (Mesa llvmpipe), a square screen of kMesaPictureSize for the cameras, the
// shader tag map, the scene with the test's classes and the property names,
// and the colour and depth surfaces a camera draws into and the test reads
// back. A test's own libraries start after StartMesaCamera and stop before
// StopMesaCamera.
// EGL must start: the test asserts on StartMesaCamera and fails, it never
// skips, when it does not (the device stays null, and StopMesaCamera then
// only puts the camera table back).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "TestSupport/TestImage.h"

inline constexpr int kMesaPictureSize = 64;

class MesaCameraTest : public testing::Test
{
protected:
    // False when EGL does not start: the caller asserts on it.
    bool StartMesaCamera(const std::vector<ClassRegistration>& classes)
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        m_SavedCameraHooks = GetCameraHooks();
        m_Device = CreateMesaDeviceGLES();
        if (m_Device == nullptr)
            return false;
        SetGfxDevice(m_Device);
        GetVertexFormatCache().ClearDeclarations();
        CameraHooks hooks = m_SavedCameraHooks;
        hooks.getScreenSize = &PictureScreenSize;
        SetCameraHooks(hooks);
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene(classes);
        Corvex::InitializePropertyNames(); // the start-up registry does not run in tests
        m_Device->AllocTextureID(&m_ColorID);
        m_Device->AllocTextureID(&m_DepthID);
        m_Device->CreateRenderColorSurface(&m_Color, m_ColorID, kMesaPictureSize, kMesaPictureSize, 1, 1, kTexDim2D, RenderTextureFormat(0),
                                           0);
        m_Device->CreateRenderDepthSurface(&m_Depth, m_DepthID, kMesaPictureSize, kMesaPictureSize, 1, kTexDim2D, DepthBufferFormat(2), 0);
        return true;
    }

    // After the test's own clean-up (the scene reset among it): the device
    // back on its back buffer without the surfaces, then gone.
    void StopMesaCamera()
    {
        if (m_Device != nullptr)
        {
            GetVertexFormatCache().ClearDeclarations();
            m_Device->InvalidateState();
            GfxRenderTargetSetup none{};
            none.cubemapFace = -1;
            RenderSurfaceHandle back;
            m_Device->GetBackBufferColorSurface(&back);
            none.color[0] = back;
            none.colorCount = 1;
            m_Device->SetRenderTargets(none);
            m_Device->DestroyRenderSurface(m_Color);
            m_Device->DestroyRenderSurface(m_Depth);
            SetGfxDevice(nullptr);
        }
        SetCameraHooks(m_SavedCameraHooks);
        DestroyMesaDeviceGLES(m_Device);
    }

    // The scene reset with what textures, render textures and shaders keep
    // beside it, for a test that drew with them; before StopMesaCamera.
    static void ResetMesaShaderScene()
    {
        ResetScene();
        Texture::CleanupClass();
        RenderTexture::ClearActiveTable();
        CleanupShaderGlobals();
        gDefaultPassContext.Destroy(&gDefaultPassContext);
        Shader::CleanupErrorShader();
    }

    // The bound target's picture, bottom row first.
    std::vector<uint8_t> ReadBack()
    {
        Image image(kMesaPictureSize, kMesaPictureSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, kMesaPictureSize, kMesaPictureSize, 0, 0));
        return std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + kMesaPictureSize * kMesaPictureSize * 4);
    }

    // A read-back picture (bottom row first) as PNG beside the log.
    // The pixel whose centre is nearest the point (x, y) of the picture's
    // [-1, 1] square.
    static const uint8_t* PixelAt(const std::vector<uint8_t>& pixels, float x, float y)
    {
        const int column = std::clamp(int((x + 1.0f) * 0.5f * kMesaPictureSize), 0, kMesaPictureSize - 1);
        const int row = std::clamp(int((y + 1.0f) * 0.5f * kMesaPictureSize), 0, kMesaPictureSize - 1);
        return &pixels[(size_t(row) * kMesaPictureSize + size_t(column)) * 4];
    }
    // The pixel's red, green and blue within tolerance of c's.
    static bool Near(const uint8_t* pixel, const ColorRGBAf& c, int tolerance = 6)
    {
        const float expected[3] = {c.r, c.g, c.b};
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(int(pixel[ch]) - int(std::lround(expected[ch] * 255.0f))) > tolerance)
                return false;
        return true;
    }
    static std::string Describe(const uint8_t* p) { return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]); }

    static void WritePicture(const std::string& name, const std::vector<uint8_t>& pixels)
    {
        std::vector<uint8_t> topDown(pixels.size());
        for (int row = 0; row < kMesaPictureSize; ++row)
            std::copy_n(&pixels[size_t(kMesaPictureSize - 1 - row) * kMesaPictureSize * 4], kMesaPictureSize * 4,
                        &topDown[size_t(row) * kMesaPictureSize * 4]);
        WriteTestImagePng(name, kMesaPictureSize, kMesaPictureSize, topDown.data());
    }

    GfxDeviceGLES* m_Device = nullptr;
    CameraHooks m_SavedCameraHooks;
    TextureID m_ColorID = 0, m_DepthID = 0;
    RenderSurfaceHandle m_Color, m_Depth;

private:
    static void PictureScreenSize(int* width, int* height)
    {
        *width = kMesaPictureSize;
        *height = kMesaPictureSize;
    }
};
