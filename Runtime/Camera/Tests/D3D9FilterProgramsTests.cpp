// The built-in resource file's filter programs on the Direct3D 9 device
// (the layer over EGL, Mesa llvmpipe), in their shader-model 3 forms: the
// cube mip filter's blur and copy, and the splash shadow's caster and blur,
// give what the OpenGL device gives on the same input.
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
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/RenderTargetClear.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "TestSupport/ConsoleCapture.h"

namespace cubefilterd3d9
{
using Texel = std::array<int, 4>;
constexpr int kCube = 16, kLevels = 5;

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }
} // namespace cubefilterd3d9

class D3D9FilterProgramsTest : public MesaCameraTest
{
protected:
    using Texel = cubefilterd3d9::Texel;
    // Every level's faces, [level * 6 + face], as the device reads them back.
    using Levels = std::vector<std::vector<Texel>>;

    static std::vector<ClassRegistration> Classes()
    {
        return {&RegisterSceneClasses,          &RegisterClass_Shader,  &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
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

    // The scene, the shader globals and the shaders of `assets` on the
    // device now set, in m_Shaders and the mapper.
    void StartShaders(const std::vector<ShaderAssetFixture>& assets)
    {
        m_Shaders.clear();
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        m_SavedShadersHooks = GetShadersHooks();
        ShadersHooks shaders = m_SavedShadersHooks;
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper);
        for (const ShaderAssetFixture& asset : assets)
        {
            auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
            shader->SetScriptText(VelkaStr(asset.text.c_str()));
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            ASSERT_TRUE(shader->IsSupported()) << asset.text;
            mapper->AddShader(*shader);
            m_Shaders.push_back(shader);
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
        windowClass.lpszClassName = u"D3D9FilterProgramsTest";
        RegisterClassExW(&windowClass);
        m_Window = CreateWindowExW(0, u"D3D9FilterProgramsTest", u"d3d9", 0, 0, 0, kMesaPictureSize, kMesaPictureSize, nullptr, nullptr,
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
        UnregisterClassW(u"D3D9FilterProgramsTest", nullptr);
        SetGfxDeviceHooks(m_SavedDeviceHooks);
        SetCameraHooks(m_SavedCameraHooks);
        gGraphicsCaps = GraphicsCaps();
    }

    static std::string Describe(const Texel& t) { return std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]); }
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

    // A 2D target's pixels, bottom row first as the OpenGL device reads
    // them (reversedRows for the Direct3D 9 read-back).
    static std::vector<Texel> Read2D(GfxDevice& device, RenderTexture& texture, bool reversedRows)
    {
        const int size = texture.GetWidth();
        RenderTexture::SetActive(&texture);
        Image image(size, size, kTexFormatRGBA32);
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, size, size, 0, 0));
        std::vector<Texel> out(size_t(size) * size_t(size));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const uint8_t* p = image.GetImageData() + (size_t(y) * size_t(size) + size_t(x)) * 4;
                out[size_t(reversedRows ? size - 1 - y : y) * size_t(size) + size_t(x)] = {p[0], p[1], p[2], p[3]};
            }
        return out;
    }
    // The splash shadow's first two steps as the splash takes them, at
    // 16 x 16: the caster adds two triangles' channel strengths into the
    // cleared work target under an orthographic projection, then the blur
    // draws the work target into the shadow level through the full-screen
    // projection; _ScreenParams holds the target's size, as the splash sets
    // it for each target.
    static void SplashShadow(GfxDevice& device, Shader& caster, Shader& blur, bool reversedRows, std::vector<Texel>& cast,
                             std::vector<Texel>& blurred, RenderTexture** targets = nullptr)
    {
        auto make = [] {
            auto* rt = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
            rt->SetWidth(16);
            rt->SetHeight(16);
            rt->SetDepthFormat(kDepthFormatNone);
            EXPECT_TRUE(rt->Create());
            return rt;
        };
        RenderTexture* work = make();
        RenderTexture* shadow = make();
        Velka::Material* casterMaterial = Velka::Material::CreateMaterial(&caster, 61);
        Velka::Material* blurMaterial = Velka::Material::CreateMaterial(&blur, 61);
        device.BeginFrame();
        int screenParams = -1;
        ASSERT_TRUE(IsBuiltinVectorParam("_ScreenParams", screenParams));
        device.GetBuiltinParamValues().GetVector(screenParams) = Vector4f(16.0f, 16.0f, 1.0f + 1.0f / 16.0f, 1.0f + 1.0f / 16.0f);
        RenderTexture::SetActive(work);
        const float clear[4] = {0, 0, 0, 0};
        device.Clear(kGfxClearColor, clear, 1.0f, 0);
        Matrix4x4f projection, identity;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        identity.SetIdentity();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        if (const ChannelAssigns* channels = casterMaterial->SetPassSlow(0, GetDefaultPassContext(), 0))
        {
            device.ImmediateBegin(kPrimitiveTriangles, channels);
            device.ImmediateColor(1.0f, 0.0f, 0.0f, 0.0f);
            for (const auto& [x, y] : {std::pair{0.1f, 0.1f}, std::pair{0.9f, 0.3f}, std::pair{0.3f, 0.85f}})
                device.ImmediateVertex(x, y, 0.0f);
            device.ImmediateColor(0.0f, 0.0f, 0.5f, 0.0f);
            for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, std::pair{0.5f, 0.0f}, std::pair{0.0f, 0.5f}})
                device.ImmediateVertex(x, y, 0.0f);
            device.ImmediateEnd();
        }
        else
            ADD_FAILURE() << "no caster pass";
        cast = Read2D(device, *work, reversedRows);
        RenderTexture::SetActive(shadow);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
        blurMaterial->SetTexture(Corvex::FastPropertyName("_MainTex"), work);
        if (const ChannelAssigns* channels = blurMaterial->SetPassSlow(0, GetDefaultPassContext(), 0))
            DrawImmediateQuad(device, *channels, false, 1.0f, 1.0f);
        else
            ADD_FAILURE() << "no blur pass";
        blurred = Read2D(device, *shadow, reversedRows);
        device.EndFrame();
        if (targets != nullptr)
            targets[0] = work, targets[1] = shadow;
    }
    // A lit quad of four vertex colours through a receiver, its shadow
    // levels the caster's and the blur's pictures, two planes of
    // _World2Shadow1 between it and the light (one in the sharp-to-middle
    // range, one in the middle-to-soft one), into a 16 x 16 target with depth.
    static std::vector<Texel> SplashReceiver(GfxDevice& device, Shader& receiver, bool simple, RenderTexture* const* shadowLevels,
                                             bool reversedRows)
    {
        auto* target = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        target->SetWidth(16);
        target->SetHeight(16);
        target->SetDepthFormat(DepthBufferFormat(2));
        EXPECT_TRUE(target->Create());
        Velka::Material* material = Velka::Material::CreateMaterial(&receiver, 61);
        const int levels = simple ? 2 : 3;
        for (int i = 0; i < (simple ? 2 : 9); ++i)
            material->SetTexture(Corvex::FastPropertyName(("velka_SplashScreenShadowTex" + std::to_string(i)).c_str()),
                                 shadowLevels[i % levels == 0 ? 0 : 1]);
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        auto vector = [&](const char* name, const Vector4f& value) {
            int index = -1;
            ASSERT_TRUE(IsBuiltinVectorParam(name, index)) << name;
            builtins.GetVector(index) = value;
        };
        auto matrix = [&](const char* name, const Matrix4x4f& value) {
            int index = -1;
            ASSERT_TRUE(IsBuiltinMatrixParam(name, index)) << name;
            builtins.GetMatrix(index) = value;
        };
        Matrix4x4f identity, planes, none;
        identity.SetIdentity();
        for (int i = 0; i < 16; ++i)
            planes.m_Data[i] = none.m_Data[i] = 0.0f;
        // Rows (normal, distance): the light lies towards -z of the quad at z 0.
        planes.Get(0, 2) = 1.0f;
        planes.Get(0, 3) = 40.0f;
        planes.Get(1, 2) = 1.0f;
        planes.Get(1, 3) = 100.0f;
        vector("_ScreenParams", Vector4f(16.0f, 16.0f, 1.0f + 1.0f / 16.0f, 1.0f + 1.0f / 16.0f));
        vector("velka_LightPosition0", Vector4f(0.3f, 0.2f, -2.0f, 1.0f));
        vector("velka_LightColor0", Vector4f(0.9f, 0.8f, 0.7f, 1.0f));
        vector("velka_LightColor1", Vector4f(16.0f / 255.0f, 18.0f / 255.0f, 20.0f / 255.0f, 1.0f));
        matrix("_World2Shadow", identity);
        matrix("_World2Shadow1", planes);
        matrix("_World2Shadow2", none);
        matrix("_World2Shadow3", none);
        device.BeginFrame();
        RenderTexture::SetActive(target);
        const float clear[4] = {0.1f, 0.1f, 0.1f, 1.0f};
        device.Clear(kGfxClearColor | kGfxClearDepth, clear, 1.0f, 0);
        Matrix4x4f projection;
        projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, -10.0f, 10.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        if (const ChannelAssigns* channels = material->SetPassSlow(0, GetDefaultPassContext(), 0))
        {
            struct Corner
            {
                float x, y, r, g, b;
            };
            const Corner a{-0.9f, -0.9f, 1, 0.2f, 0.2f}, b{0.9f, -0.9f, 0.2f, 1, 0.2f}, c{0.9f, 0.9f, 0.2f, 0.2f, 1},
                d{-0.9f, 0.9f, 1, 1, 1};
            device.ImmediateBegin(kPrimitiveTriangles, channels);
            for (const Corner& corner : {a, b, c, a, c, d})
            {
                device.ImmediateColor(corner.r, corner.g, corner.b, 1.0f);
                device.ImmediateNormal(0.0f, 0.0f, -1.0f);
                device.ImmediateVertex(corner.x, corner.y, 0.0f);
            }
            device.ImmediateEnd();
        }
        else
            ADD_FAILURE() << "no receiver pass";
        std::vector<Texel> out = Read2D(device, *target, reversedRows);
        device.EndFrame();
        return out;
    }

    GfxDevice* m_D3D9 = nullptr;
    HWND m_Window = nullptr;
    bool m_ShadersStarted = false;
    std::vector<Shader*> m_Shaders;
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
TEST_F(D3D9FilterProgramsTest, EveryLevelOfEveryCubeFaceIsTheOpenGLDevicesFilter)
{
    const std::array<Texel, 6> colours = {Texel{255, 0, 0, 255},   Texel{0, 255, 0, 255},   Texel{0, 0, 255, 255},
                                          Texel{255, 255, 0, 255}, Texel{0, 255, 255, 255}, Texel{255, 0, 255, 255}};
    const bool finalPasses[] = {false, true};
    // The OpenGL read-back gives a face's texel rows from row 0 (towards +Y
    // on the side faces), the Direct3D 9 one from the surface's last row up.
    ASSERT_TRUE(StartMesaCamera(Classes())) << "EGL with Mesa must start for these tests";
    StartShaders(MakeCubeFilterShaderAssets());
    ASSERT_TRUE(m_ShadersStarted);
    Levels gl[2];
    for (int c = 0; c < 2; ++c)
        Filter(*m_Device, colours, finalPasses[c], false, gl[c]);
    StopShaders();
    StopMesaCamera();
    m_GLStopped = true;

    StartD3D9();
    ASSERT_NE(m_D3D9, nullptr);
    StartShaders(MakeCubeFilterShaderAssets());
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

// The splash shadow's caster, blur and both receivers: a triangle drawn
// upside down or off by a pixel, the tent's weights or its texel step off,
// or a receiver's light, plane distances, shadow coordinates or levels read
// wrongly moves texels far from the OpenGL device's; at most 3 a channel
// anywhere.
TEST_F(D3D9FilterProgramsTest, TheSplashShadowCastBlurAndReceiversAreTheOpenGLDevicesPictures)
{
    const std::vector<ShaderAssetFixture> assets = {
        {kSplashShadowCasterShaderLocalID, SplashShadowCasterShaderText(), {}, false, true},
        {kSplashShadowBlurShaderLocalID, SplashShadowBlurShaderText(), {}, false, true},
        {kSplashShadowReceiverShaderLocalID, SplashShadowReceiverShaderText(false), {}, false, true},
        {kSplashShadowReceiverSimpleShaderLocalID, SplashShadowReceiverShaderText(true), {}, false, true}};
    std::vector<Texel> pictures[2][4]; // [device][cast, blurred, received, received by the simple receiver]
    for (int d = 0; d < 2; ++d)
    {
        const bool d3d9 = d == 1;
        if (d3d9)
        {
            StartD3D9();
            ASSERT_NE(m_D3D9, nullptr);
        }
        else
        {
            ASSERT_TRUE(StartMesaCamera(Classes())) << "EGL with Mesa must start for these tests";
        }
        GfxDevice& device = d3d9 ? *m_D3D9 : static_cast<GfxDevice&>(*m_Device);
        StartShaders(assets);
        ASSERT_EQ(m_Shaders.size(), 4u);
        RenderTexture* levels[2] = {};
        SplashShadow(device, *m_Shaders[0], *m_Shaders[1], d3d9, pictures[d][0], pictures[d][1], levels);
        ASSERT_NE(levels[1], nullptr);
        pictures[d][2] = SplashReceiver(device, *m_Shaders[2], false, levels, d3d9);
        pictures[d][3] = SplashReceiver(device, *m_Shaders[3], true, levels, d3d9);
        if (!d3d9)
        {
            StopShaders();
            StopMesaCamera();
            m_GLStopped = true;
        }
    }
    const char* const steps[4] = {"cast", "blurred", "received", "received, simple"};
    for (int step = 0; step < 4; ++step)
    {
        SCOPED_TRACE(steps[step]);
        const std::vector<Texel>&gl = pictures[0][step], &d3d9 = pictures[1][step];
        ASSERT_EQ(gl.size(), d3d9.size());
        int largest = 0, lit = 0;
        std::string examples;
        for (size_t i = 0; i < gl.size(); ++i)
        {
            int most = 0;
            for (size_t ch = 0; ch < 3; ++ch)
                most = std::max(most, std::abs(gl[i][ch] - d3d9[i][ch]));
            if (most > 3 && examples.size() < 400)
                examples += "\ntexel (" + std::to_string(i % 16) + ", " + std::to_string(i / 16) + "): OpenGL " + Describe(gl[i]) +
                            ", Direct3D 9 " + Describe(d3d9[i]);
            largest = std::max(largest, most);
            // The receivers' target is cleared to 0.1 grey, the others' to black.
            const int background = step < 2 ? 0 : 26;
            lit += std::max({std::abs(gl[i][0] - background), std::abs(gl[i][1] - background), std::abs(gl[i][2] - background)}) > 8;
        }
        EXPECT_LE(largest, 3) << examples;
        // Something was drawn, and not everywhere.
        EXPECT_GT(lit, 40);
        EXPECT_LT(lit, 256);
    }
}
