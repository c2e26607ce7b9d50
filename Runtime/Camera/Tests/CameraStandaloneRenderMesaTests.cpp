// A camera rendered into a cubemap on the OpenGL core device (EGL, Mesa
// llvmpipe): from the middle of a room of six walls of six colours, each
// face of the read-back cube holds at its centre the wall it looks at; a
// partial face mask leaves the other faces as they were; the refused
// targets say why; the camera's settings are as they were after it.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Small faces keep the software renderer quick. The tests read texel 8, 8, which is kCubeSize / 2
// both ways and far from the edges where two walls meet.
constexpr int kCubeSize = 16;

// Per face +X, -X, +Y, -Y, +Z, -Z: the wall that face looks at.
constexpr float kWallColors[6][3] = {
    {0.8f, 0.1f, 0.1f}, {0.1f, 0.7f, 0.2f}, {0.2f, 0.3f, 0.9f}, {0.9f, 0.8f, 0.1f}, {0.7f, 0.2f, 0.8f}, {0.3f, 0.8f, 0.8f},
};

// The blit-copy pass a cube render texture's faces are filled with.
std::string RoomBlitCopyShaderText()
{
    // One source holds both stages, and VERTEX or FRAGMENT selects the half that is compiled. The
    // position is scaled from 0..1 to -1..1, so a corner at 0 lands on -1 and one at 1 on 1, and a
    // unit quad covers the whole target without any matrix.
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\n"
                             "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); uv = in_TEXCOORD0.xy; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\n"
                             "layout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = texture(_MainTex, uv); }\n#endif\n\"";
    // Depth test, depth write and face culling are off, so the copy reaches every texel whatever
    // the depth buffer holds and whichever way the quad is wound.
    return "Shader \"Hidden/BlitCopy\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {} } SubShader { Pass { "
           "ZTest Always ZWrite Off Cull Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"texcoord\" "
           "TexCoord0 " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { SetTexture 0 [_MainTex] 2D 0 " + text + " } } } } }";
}

// Writes the material's _Color with no lighting, so a texel can be compared directly with the
// wall's colour. Cull Off matters here: the walls are seen from inside the room, and MakeWallMesh
// does not wind them by side.
std::string RoomUnlitShaderText()
{
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = _Color; }\n#endif\n\"";
    return "Shader \"Test/RoomUnlit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { Pass { Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] " + text + " } } } } }";
}

// A square wall 4 away from the origin across the axis of the face, large
// enough to fill the face's 90 degrees.
Mesh* MakeWallMesh(int face)
{
    // Faces come in pairs per axis, with the odd one on the negative side. Face 3 gives axis 1 and
    // side -4, with u = 2 and v = 0: a wall at y = -4 spread over z and x.
    const int axis = face / 2;
    const float side = (face & 1) != 0 ? -4.0f : 4.0f;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    Vector3f positions[4];
    // At distance 4 a view of 90 degrees reaches 4 to each side. Corners at 6 go past that, so no
    // background shows at a face's rim.
    const float corners[4][2] = {{-6, -6}, {6, -6}, {6, 6}, {-6, 6}};
    for (int i = 0; i < 4; ++i)
    {
        positions[i] = Vector3f(0, 0, 0);
        positions[i][axis] = side;
        positions[i][u] = corners[i][0];
        positions[i][v] = corners[i][1];
    }
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    // Culling works from the bounds, so they have to follow the vertices just set.
    mesh->RecalculateBounds();
    return mesh;
}

// A deferred loop that leaves every entry to the forward leftovers, counted.
int g_DeferredLoopCalls = 0;
void CountingDeferredLoop(RenderLoop&, dynamic_array<RenderQueueEntry>& entries, dynamic_array<RenderQueueEntry>& leftovers,
                          RenderTexture**, RenderTexture**, bool*)
{
    // Because every entry is passed on, a picture drawn through this loop would still show the
    // walls. The count is what tells the two loops apart.
    ++g_DeferredLoopCalls;
    for (const RenderQueueEntry& entry : entries)
        leftovers.push_back(entry);
}

// Clamps to 0..1 and rounds to the nearest byte: 0.2 becomes 51, and 1.5 would become 255.
int ColorByte(float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

class MesaCubemapRenderTest : public MesaCameraTest
{
protected:
    void SetUp() override
    {
        // A failure here ends SetUp and skips the test body, but TearDown still runs and must cope
        // with a half-built fixture.
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                                     &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Renderer,
                                     &RegisterClass_MeshRenderer, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap,
                                     &RegisterClass_RenderTexture, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager}))
            << "EGL with Mesa must start for these tests";
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        BuiltinTextures::Create();
        CreateRendererScene();
        // These three groups are saved before the camera's rows go in below; saved later, they
        // would hold those rows and TearDown would put back the wrong ones.
        m_SavedServices = GetCameraHooks().renderLoop;
        m_SavedLights = GetCameraHooks().renderLoopLights;
        m_SavedCulling = GetCameraHooks().culling;
        // The camera's own rows: its culling and the player's render-texture services.
        InstallHookRows(CameraHookRows());
        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        // The context keeps a plain pointer to the mapper, and TearDown sets the slot back to
        // null.
        SetManagerPtrInContext(4, m_Mapper);
        // Materials bind textures by their shader facts, as in the player.
        m_SavedShadersHooks = GetShadersHooks();
        // Works on a copy so that one entry changes and the other shader hooks stay as installed.
        ShadersHooks shaders = m_SavedShadersHooks;
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);
    }
    void TearDown() override
    {
        // Without a device SetUp stopped at its first step, so there are no hooks or managers to
        // undo.
        if (m_Device != nullptr)
        {
            SetShadersHooks(m_SavedShadersHooks);
            UninstallHookRows(CameraHookRows());
            // The saved groups go back after the camera's rows are uninstalled, so that
            // uninstalling cannot overwrite them.
            SetCameraHookGroup(&CameraHooks::culling, m_SavedCulling);
            SetCameraHookGroup(&CameraHooks::renderLoopLights, m_SavedLights);
            SetCameraHookGroup(&CameraHooks::renderLoop, m_SavedServices);
            UninstallTextureHooks();
            UninstallHookRows(MeshesHookRows());
            UninstallHookRows(ShadersHookRows());
            SetManagerPtrInContext(4, nullptr);
            // No render texture may stay active while the managers and the buffers behind it are
            // torn down.
            RenderTexture::SetActive(nullptr);
            ReleaseRenderManager();
            DestroyRendererScene();
            // The pool is created by the tests themselves, at different points, so it may not
            // exist when a test stops early.
            if (GetRenderBufferManagerPtr() != nullptr)
            {
                GetRenderBufferManager().Cleanup();
                DestroyRenderBufferManager();
            }
            ResetMesaShaderScene();
        }
        // Outside the guard, so it runs after a failed start too.
        StopMesaCamera();
    }

    // The text must be set before AwakeFromLoad. Nothing is checked here; callers assert
    // IsSupported, because a shader that did not compile would otherwise show up only as wrong
    // colours.
    Shader* MakeShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return shader;
    }
    // Puts up six walls with one shared shader and a mesh and material each, indexed by face as in
    // kWallColors. An assertion that fails in here returns to the test, which carries on with an
    // unfinished room.
    void BuildRoom()
    {
        Shader* shader = MakeShader(RoomUnlitShaderText());
        ASSERT_TRUE(shader->IsSupported());
        for (int face = 0; face < 6; ++face)
        {
            Velka::GameObject* go = CreateGameObject("wall", "Transform", nullptr);
            VelkaStr error;
            auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
            ASSERT_NE(renderer, nullptr) << error;
            renderer->OnMeshChanged(PPtr<Mesh>(MakeWallMesh(face)));
            auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
            material->SetShader(shader);
            material->SetColor(Corvex::FastPropertyName("_Color"),
                               ColorRGBAf(kWallColors[face][0], kWallColors[face][1], kWallColors[face][2], 1));
            // The slot has to exist before SetMaterial can fill index 0.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        }
    }
    // The camera stays at its default place in the middle of the room. Callers must check the
    // result for null.
    Camera* MakeCamera()
    {
        Velka::GameObject* go = CreateGameObject("camera", "Transform", nullptr);
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        if (camera == nullptr)
            return nullptr;
        camera->SetClearFlags(Camera::kSolidColor);
        // Black cannot pass for a wall: the lowest wall channel is 0.1, about 26 of 255, while the
        // comparisons allow a difference of 2.
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        // The walls are 4 away along each axis, well between the two planes.
        camera->SetNear(0.1f);
        camera->SetFar(50.0f);
        camera->SetTargetBuffers(1, &m_Color, m_Depth);
        return camera;
    }
    static Cubemap* MakeCubemap(TextureFormat format)
    {
        auto* cube = static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(cube->InitTexture(kCubeSize, kCubeSize, format, 0));
        return cube;
    }
    // Only describes the texture. A test that wants it on the device calls Create itself.
    static RenderTexture* MakeRenderTexture(TextureDimension dimension)
    {
        auto* texture = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        texture->SetWidth(kCubeSize);
        texture->SetHeight(kCubeSize);
        texture->SetDimension(dimension);
        return texture;
    }

    // What the hook groups held before the camera's own rows were installed, for TearDown to put
    // back.
    CameraRenderLoopHooks m_SavedServices;
    CameraRenderLoopLightHooks m_SavedLights;
    CameraCullingHooks m_SavedCulling;
    ScriptMapper* m_Mapper = nullptr;
    ShadersHooks m_SavedShadersHooks;
};

TEST_F(MesaCubemapRenderTest, EachFaceOfTheCubemapHoldsTheWallItLooksAt)
{
    // The faces are rendered through a temporary from this pool; without the pool the call fails,
    // as the last row of the refused targets shows.
    CreateRenderBufferManager();
    BuildRoom();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // A deferred camera renders its faces forward; its settings come back.
    camera->SetRenderingPath(3);
    // Neither value suits a cube face, which needs 90 degrees and a square picture. The render
    // must use others while it runs, and the checks below show that these come back.
    camera->SetFov(45.0f);
    camera->SetAspect(1.7f);
    Cubemap* cube = MakeCubemap(kTexFormatARGB32);
    // Taken after the field of view and aspect are set, so it is the matrix those two produce.
    const Matrix4x4f projectionBefore = camera->GetProjectionMatrix();

    // The mask has one bit per face: 63 is 111111 in binary, all six.
    ASSERT_TRUE(camera->StandaloneRenderToCubemap(cube, 63));

    for (int face = 0; face < 6; ++face)
    {
        ColorRGBA32 texel;
        // Reads the single centre texel of one face from the cubemap's own pixel data.
        ASSERT_TRUE(cube->GetPixels(kCubeSize / 2, kCubeSize / 2, 1, 1, 0, &texel, face));
        const int got[3] = {texel.r, texel.g, texel.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], ColorByte(kWallColors[face][c]), 2) << "face " << face << " channel " << c;
    }
    EXPECT_EQ(camera->GetRenderingPath(), 3);
    EXPECT_FLOAT_EQ(camera->GetFov(), 45.0f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.7f);
    // SetAspect made the aspect explicit, so it must stay so. The view matrix was never set by
    // hand, so it must follow the transform again; a leftover override would leave the camera
    // looking along the last face.
    EXPECT_FALSE(camera->IsImplicitAspect());
    EXPECT_TRUE(camera->IsImplicitWorldToCameraMatrix());
    EXPECT_EQ(camera->GetTargetTexture().GetInstanceID(), 0);
    const Matrix4x4f projectionAfter = camera->GetProjectionMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projectionAfter.GetPtr()[i], projectionBefore.GetPtr()[i]) << i;
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0) << "the temporary goes back to the pool";
}

TEST_F(MesaCubemapRenderTest, EachFaceOfACubeRenderTextureHoldsTheWallItLooksAt)
{
    CreateRenderBufferManager();
    Shader* copy = MakeShader(RoomBlitCopyShaderText());
    ASSERT_TRUE(copy->IsSupported());
    // Has to be in the mapper before the render, which fills the cube's faces with this copy pass.
    m_Mapper->AddShader(*copy);
    BuildRoom();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    RenderTexture* cube = MakeRenderTexture(kTexDimCube);
    ASSERT_TRUE(cube->Create());

    ASSERT_TRUE(camera->StandaloneRenderToCubemap(cube, 63));

    for (int face = 0; face < 6; ++face)
    {
        // The faces are read from the device one at a time, each made the active target first,
        // instead of through the GetPixels used for a Cubemap.
        ASSERT_TRUE(RenderTexture::SetActive(cube, 0, face));
        Image image(kCubeSize, kCubeSize, kTexFormatRGBA32);
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, kCubeSize, kCubeSize, 0, 0));
        // Four bytes per texel and 16 texels per row: the centre starts at (8 * 16 + 8) * 4 = 544
        // bytes.
        const uint8_t* texel = image.GetImageData() + (size_t(kCubeSize / 2) * kCubeSize + kCubeSize / 2) * 4;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(texel[c]), ColorByte(kWallColors[face][c]), 2) << "face " << face << " channel " << c;
    }
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
}

TEST_F(MesaCubemapRenderTest, ADeferredCameraRendersItsFacesWithTheForwardLoop)
{
    CreateRenderBufferManager();
    BuildRoom();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    const bool deferredCaps = gGraphicsCaps.hasDeferredRenderLoop;
    // Lets path 3 resolve to deferred whatever the device reports.
    gGraphicsCaps.hasDeferredRenderLoop = true;
    // Copies the installed services and swaps one entry, so the rest of the render loop runs
    // unchanged.
    CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
    services.renderDeferredLoop = &CountingDeferredLoop;
    SetCameraHookGroup(&CameraHooks::renderLoop, services);
    camera->SetRenderingPath(3);
    // Needed for the count below to mean anything: a camera that had fallen back to forward would
    // give zero calls as well.
    EXPECT_EQ(camera->CalculateRenderingPath(), 3) << "the camera itself renders deferred";
    g_DeferredLoopCalls = 0;
    Cubemap* cube = MakeCubemap(kTexFormatARGB32);

    EXPECT_TRUE(camera->StandaloneRenderToCubemap(cube, 63));

    EXPECT_EQ(g_DeferredLoopCalls, 0);
    EXPECT_EQ(camera->GetRenderingPath(), 3);
    ColorRGBA32 texel;
    // Face 4 looks along +Z at the wall of 0.7, 0.2, 0.8, so blue should read about 204. This
    // shows that a picture was drawn and not merely that the deferred loop stayed idle.
    ASSERT_TRUE(cube->GetPixels(kCubeSize / 2, kCubeSize / 2, 1, 1, 0, &texel, 4));
    EXPECT_NEAR(int(texel.r), ColorByte(kWallColors[4][0]), 2);
    EXPECT_NEAR(int(texel.b), ColorByte(kWallColors[4][2]), 2);
    gGraphicsCaps.hasDeferredRenderLoop = deferredCaps;
}

TEST_F(MesaCubemapRenderTest, AFaceMaskRendersOnlyItsFaces)
{
    CreateRenderBufferManager();
    BuildRoom();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // Mask 0 selects no face and is still a success. The other is 4 + 32 = 36, the +Y and -Z
    // faces.
    for (const int mask : {0, (1 << 2) | (1 << 5)})
    {
        SCOPED_TRACE(mask);
        // RGB24 is the second accepted cubemap format; the other tests render to ARGB32.
        Cubemap* cube = MakeCubemap(kTexFormatRGB24);
        // White is far from both selected walls, whose red is 0.2 and 0.3, so an untouched face
        // and a rendered one cannot be confused within the tolerance.
        std::vector<ColorRGBAf> fill(size_t(kCubeSize) * kCubeSize, ColorRGBAf(1, 1, 1, 1));
        for (int face = 0; face < 6; ++face)
            cube->SetPixels(0, 0, kCubeSize, kCubeSize, int(fill.size()), fill.data(), 0, face);

        EXPECT_TRUE(camera->StandaloneRenderToCubemap(cube, mask));

        for (int face = 0; face < 6; ++face)
        {
            ColorRGBA32 texel;
            ASSERT_TRUE(cube->GetPixels(kCubeSize / 2, kCubeSize / 2, 1, 1, 0, &texel, face));
            const bool rendered = (mask & (1 << face)) != 0;
            EXPECT_NEAR(int(texel.r), rendered ? ColorByte(kWallColors[face][0]) : 255, 2) << "face " << face;
            EXPECT_NEAR(int(texel.g), rendered ? ColorByte(kWallColors[face][1]) : 255, 2) << "face " << face;
        }
    }
}

TEST_F(MesaCubemapRenderTest, RefusedTargetsSayWhyAndRenderNothing)
{
    // No room is built, since these calls are judged by their result, their messages and the
    // camera's state.
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    Cubemap* unreadable = MakeCubemap(kTexFormatARGB32);
    // The format is an accepted one, which leaves readability as the only reason to refuse.
    unreadable->SetIsReadable(false);
    Texture2D* flat = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_TRUE(flat->InitTexture(kCubeSize, kCubeSize, kTexFormatARGB32, 0));
    struct Case
    {
        const char* what;
        Texture* target;
        const char* message;
    };
    // No render-texture pool yet: the cube render texture finds no temporary.
    const Case cases[] = {
        {"an unreadable cubemap", unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {"a cubemap of another format", MakeCubemap(kTexFormatRGBA32), "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        {"a flat render texture", MakeRenderTexture(kTexDim2D), "Render texture must be a cubemap"},
        {"a flat texture", flat, "A valid Cubemap texture or render texture must be provided"},
        {"nothing", nullptr, "A valid Cubemap texture or render texture must be provided"},
        {"no temporary", MakeRenderTexture(kTexDimCube), "Error while rendering to cubemap - failed to get temporary render texture"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh capture per case, so the comparison also fails on a second message or on one
        // left from the case before.
        LogCapture log;
        EXPECT_FALSE(camera->StandaloneRenderToCubemap(c.target, 63));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
        // A refusal must leave the camera without a target and with its view still taken from the
        // transform.
        EXPECT_EQ(camera->GetTargetTexture().GetInstanceID(), 0);
        EXPECT_TRUE(camera->IsImplicitWorldToCameraMatrix());
    }

    // A device that cannot render into cubes or render textures refuses quietly.
    CreateRenderBufferManager();
    // The same cubemap serves both refusals and the success at the end, so it cannot be what is
    // refused.
    Cubemap* good = MakeCubemap(kTexFormatARGB32);
    const bool cubes = gGraphicsCaps.hasRenderToCubemap;
    for (const bool textures : {false, true})
    {
        SCOPED_TRACE(textures ? "no cube targets" : "render textures off");
        // Each round switches off one ability only: first render textures, with cube targets as
        // the device has them, then cube targets with render textures on.
        gGraphicsCaps.hasRenderToCubemap = textures ? false : cubes;
        RenderTexture::SetEnabled(textures);
        LogCapture log;
        EXPECT_FALSE(camera->StandaloneRenderToCubemap(good, 63));
        EXPECT_TRUE(log.Messages().empty());
        // The pool exists by now, so this also shows that a refused call keeps no temporary.
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    }
    // Both switches are global, so they go back before the last render, which succeeds only
    // because the refusals came from them.
    gGraphicsCaps.hasRenderToCubemap = cubes;
    RenderTexture::SetEnabled(true);
    EXPECT_TRUE(camera->StandaloneRenderToCubemap(good, 63)) << "and renders once it can";
}
} // namespace
