// Cube mip filtering on the Direct3D 9 device (the layer over EGL, Mesa
// llvmpipe) with the built-in resource file's blur and copy shaders, whose
// shader-model 3 programs run there: every level of every face comes out as
// the OpenGL device's filter of the same cube makes it.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "TestSupport/ConsoleCapture.h"

namespace cubefilterd3d9
{
using Texel = std::array<int, 4>;
constexpr int kCube = 16, kLevels = 5;

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace cubefilterd3d9

class D3D9CubemapFilteringTest : public MesaCameraTest
{
protected:
    using Texel = cubefilterd3d9::Texel;
    // Every level's faces, [level * 6 + face], as the device reads them back.
    using Levels = std::vector<std::vector<Texel>>;

    static std::vector<ClassRegistration> Classes()
    {
        return {&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                &Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_RenderTexture};
    }

    void TearDown() override
    {
        if (m_D3D9 != nullptr)
            StopD3D9();
        if (m_Device != nullptr)
            StopShaders();
        if (!m_GLStopped)
            StopMesaCamera();
    }

    // The scene, the shader globals and the built-in filter shaders on the
    // device now set.
    void StartShaders()
    {
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        m_SavedShadersHooks = GetShadersHooks();
        ShadersHooks shaders = m_SavedShadersHooks;
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper);
        for (const ShaderAssetFixture& asset : MakeCubeFilterShaderAssets())
        {
            auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
            shader->SetScriptText(VelkaStr(asset.text.c_str()));
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            ASSERT_TRUE(shader->IsSupported()) << asset.text;
            mapper->AddShader(*shader);
        }
        m_ShadersStarted = true;
    }
    void StopShaders()
    {
        if (!m_ShadersStarted)
            return;
        SetShadersHooks(m_SavedShadersHooks);
        UninstallHookRows(ShadersHookRows());
        SetManagerPtrInContext(4, nullptr);
        RenderTexture::SetActive(nullptr);
        ResetMesaShaderScene();
        m_ShadersStarted = false;
    }

    // The Direct3D 9 device on a hidden window, as the player's wiring makes
    // it, with its program creators; the camera world as StartMesaCamera
    // sets it up.
    void StartD3D9()
    {
        m_SavedDeviceHooks = GetGfxDeviceHooks();
        GfxDeviceHooks hooks = m_SavedDeviceHooks;
        hooks.gpuProgramCreators[kGpuProgramCreatorD3D9Vertex] = &CreateD3D9VertexProgram;
        hooks.gpuProgramCreators[kGpuProgramCreatorD3D9Pixel] = &CreateD3D9PixelProgram;
        SetGfxDeviceHooks(hooks);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &cubefilterd3d9::WindowProc;
        windowClass.lpszClassName = u"D3D9CubemapFilteringTest";
        RegisterClassExW(&windowClass);
        m_Window = CreateWindowExW(0, u"D3D9CubemapFilteringTest", u"d3d9", 0, 0, 0, kMesaPictureSize, kMesaPictureSize, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        gGraphicsCaps = GraphicsCaps();
        ConsoleCapture console;
        m_D3D9 = CreateD3D9GfxDeviceForWindow(false, m_Window, kMesaPictureSize, kMesaPictureSize);
        const std::string printed = console.Finish();
        // EGL must start here: no device is a failure.
        ASSERT_NE(m_D3D9, nullptr) << printed;
        SetGfxDevice(m_D3D9);
        GetVertexFormatCache().ClearDeclarations();
        CameraHooks camera = m_SavedCameraHooks;
        camera.getScreenSize = [](int* width, int* height) { *width = *height = kMesaPictureSize; };
        SetCameraHooks(camera);
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene(Classes());
        Corvex::InitializePropertyNames();
    }
    void StopD3D9()
    {
        StopShaders();
        GetVertexFormatCache().ClearDeclarations();
        SetGfxDevice(nullptr);
        VELKA_DELETE(m_D3D9, kMemGfxDevice);
        m_D3D9 = nullptr;
        DestroyWindow(m_Window);
        WGLForgetWindow(m_Window);
        UnregisterClassW(u"D3D9CubemapFilteringTest", nullptr);
        SetGfxDeviceHooks(m_SavedDeviceHooks);
        SetCameraHooks(m_SavedCameraHooks);
        gGraphicsCaps = GraphicsCaps();
    }

    static std::string Describe(const Texel& t)
    {
        return std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]);
    }
    static RenderTexture* MakeCube()
    {
        auto* cube = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        cube->SetWidth(cubefilterd3d9::kCube);
        cube->SetHeight(cubefilterd3d9::kCube);
        cube->SetDimension(kTexDimCube);
        cube->SetDepthFormat(kDepthFormatNone);
        cube->SetMipMap(true);
        cube->SetGenerateMips(false);
        EXPECT_TRUE(cube->Create());
        return cube;
    }
    // Every level of each face := its colour (level 0) or black.
    static void Fill(GfxDevice& device, RenderTexture& cube, const std::array<Texel, 6>& colours)
    {
        for (int level = 0; level < cubefilterd3d9::kLevels; ++level)
            for (int face = 0; face < 6; ++face)
            {
                const Texel& c = colours[size_t(face)];
                const float colour[4] = {level == 0 ? float(c[0]) / 255.0f : 0.0f, level == 0 ? float(c[1]) / 255.0f : 0.0f,
                                         level == 0 ? float(c[2]) / 255.0f : 0.0f, 1.0f};
                RenderTexture::SetActive(&cube, level, face);
                device.Clear(kGfxClearColor, colour, 1.0f, 0);
            }
    }
    static Levels ReadAll(GfxDevice& device, RenderTexture& cube)
    {
        Levels out;
        for (int level = 0; level < cubefilterd3d9::kLevels; ++level)
            for (int face = 0; face < 6; ++face)
            {
                const int size = cubefilterd3d9::kCube >> level;
                RenderTexture::SetActive(&cube, level, face);
                Image image(size, size, kTexFormatRGBA32);
                EXPECT_TRUE(device.ReadbackImage(image, 0, 0, size, size, 0, 0)) << "level " << level << " face " << face;
                std::vector<Texel> texels;
                for (int i = 0; i < size * size; ++i)
                {
                    const uint8_t* p = image.GetImageData() + size_t(i) * 4;
                    texels.push_back({p[0], p[1], p[2], p[3]});
                }
                out.push_back(std::move(texels));
            }
        return out;
    }
    // The blur of every level, with or without the copy back by roughness
    // (as the probes ask for it); A's levels in texel order.
    static void Filter(GfxDevice& device, const std::array<Texel, 6>& colours, bool finalPass, bool reversedRows, Levels& out)
    {
        RenderTexture* a = MakeCube();
        RenderTexture* b = MakeCube();
        device.BeginFrame();
        Fill(device, *a, colours);
        Fill(device, *b, {});
        EXPECT_GE(FilterCubemapMips(a, b, false, 63, 1, cubefilterd3d9::kLevels - 1, finalPass), 0);
        out = ReadAll(device, *a);
        device.EndFrame();
        if (!reversedRows)
            return;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const size_t size = size_t(cubefilterd3d9::kCube >> (i / 6));
            for (size_t row = 0; row < size / 2; ++row)
                std::swap_ranges(out[i].begin() + ptrdiff_t(row * size), out[i].begin() + ptrdiff_t((row + 1) * size),
                                 out[i].begin() + ptrdiff_t((size - 1 - row) * size));
        }
    }

    GfxDevice* m_D3D9 = nullptr;
    HWND m_Window = nullptr;
    bool m_ShadersStarted = false;
    bool m_GLStopped = false;
    ShadersHooks m_SavedShadersHooks;
    GfxDeviceHooks m_SavedDeviceHooks;
};

// Six colours, a face's edges blurred towards its four neighbours', and
// with the final pass the levels' copy by roughness: a face drawn upside
// down or off by a pixel, a neighbour read across the wrong edge, a blur's
// weights or a copy's level off would each move many texels far from the
// OpenGL device's. Inside the faces at most 3 a channel; on their edges the
// copy's trilinear reads filter each face apart on Direct3D 9 where the
// OpenGL device blends across the seams, so up to 16 there.
TEST_F(D3D9CubemapFilteringTest, EveryLevelOfEveryFaceIsTheOpenGLDevicesFilter)
{
    const std::array<Texel, 6> colours = {Texel{255, 0, 0, 255},   Texel{0, 255, 0, 255},   Texel{0, 0, 255, 255},
                                          Texel{255, 255, 0, 255}, Texel{0, 255, 255, 255}, Texel{255, 0, 255, 255}};
    const bool finalPasses[] = {false, true};
    // The OpenGL read-back gives a face's texel rows from row 0 (towards +Y
    // on the side faces), the Direct3D 9 one from the surface's last row up.
    ASSERT_TRUE(StartMesaCamera(Classes())) << "EGL with Mesa must start for these tests";
    StartShaders();
    ASSERT_TRUE(m_ShadersStarted);
    Levels gl[2];
    for (int c = 0; c < 2; ++c)
        Filter(*m_Device, colours, finalPasses[c], false, gl[c]);
    StopShaders();
    StopMesaCamera();
    m_GLStopped = true;

    StartD3D9();
    ASSERT_NE(m_D3D9, nullptr);
    StartShaders();
    ASSERT_TRUE(m_ShadersStarted);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(finalPasses[c] ? "with the final pass" : "the blur chain");
        Levels d3d9;
        Filter(*m_D3D9, colours, finalPasses[c], true, d3d9);
        ASSERT_EQ(d3d9.size(), gl[c].size());
        int largest[2] = {0, 0}; // inside, on the edges
        std::string examples;
        int shown = 0;
        for (size_t i = 0; i < d3d9.size(); ++i)
        {
            const int size = cubefilterd3d9::kCube >> (i / 6);
            ASSERT_EQ(d3d9[i].size(), gl[c][i].size());
            for (int t = 0; t < size * size; ++t)
            {
                const Texel &want = gl[c][i][size_t(t)], &got = d3d9[i][size_t(t)];
                int most = 0;
                for (size_t ch = 0; ch < 3; ++ch)
                    most = std::max(most, std::abs(want[ch] - got[ch]));
                const int x = t % size, y = t / size;
                const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
                largest[edge] = std::max(largest[edge], most);
                if (most > (edge ? 16 : 3) && shown++ < 8)
                    examples += "\nlevel " + std::to_string(i / 6) + " face " + std::to_string(i % 6) + " texel (" + std::to_string(x) +
                                ", " + std::to_string(y) + "): OpenGL " + Describe(want) + ", Direct3D 9 " + Describe(got);
            }
        }
        EXPECT_LE(largest[0], 3) << examples;
        EXPECT_LE(largest[1], finalPasses[c] ? 16 : 3) << examples;
        // The filter did its work: level 1's face centres keep their own
        // colour and the 1x1 level is a blend.
        EXPECT_NEAR(d3d9[6][4 * 8 + 4][0], 255, 3);
        EXPECT_GT(d3d9[4 * 6][0][1], 20);
    }
}
