// The tree imposter texture drawn on the OpenGL core device (EGL, Mesa
// llvmpipe): two box trees side by side, each in its slice with the clear
// colour in the one-texel margins, and the pictures drawn again only when
// the view turned by a tenth of a degree or the texture was released.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/ImposterRenderTexture.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
// Real pictures are drawn and read back here, and colour is the evidence. The fixture starts a
// Mesa device, builds a terrain with two box trees whose unlit materials differ only in colour,
// and adds a view camera. The tests let an ImposterRenderTexture draw the trees for that camera,
// read its texture into bytes and compare single texels with the material or clear colours. The
// clear colour differs from both trees and has alpha 0, so a margin can't be mistaken for a tree.
const ColorRGBAf kClear(0.2f, 0.2f, 0.2f, 0.0f);
const ColorRGBAf kFirstTree(0.9f, 0.3f, 0.1f, 1.0f);
const ColorRGBAf kSecondTree(0.1f, 0.6f, 0.9f, 1.0f);

// The fragment stage writes _Color unchanged, with no light or texture, so a texel can be compared
// directly with the material's colour. Both SubPrograms carry the same GLSL, which holds the two
// stages behind VERTEX and FRAGMENT. Cull Off makes the box's triangle winding irrelevant.
std::string UnlitShaderText()
{
    // The text brings its own opening and closing quotes, since it is pasted into the shader
    // source as a quoted string.
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = _Color; }\n#endif\n\"";
    return "Shader \"Test/TreeUnlit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { Pass { Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] " + text + " } } } } }";
}

// A unit box standing on the origin: height 1, width 1.9 x 0.5, so that
// from the front it covers its whole slice.
Mesh* MakeBoxMesh()
{
    const Vector3f v[8] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 1, -0.5f}, {-0.5f, 1, -0.5f},
                           {-0.5f, 0, 0.5f},  {0.5f, 0, 0.5f},  {0.5f, 1, 0.5f},  {-0.5f, 1, 0.5f}};
    // Two triangles for each of the six faces: 6 x 2 x 3 = 36 indices into the eight shared
    // corners.
    const uint16_t indices[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                  3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->Reset();
    mesh->SetVertices(v, 8);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 36, 0, kPrimitiveTriangles);
    // The bounds are computed from the vertices, so this has to follow SetVertices.
    mesh->RecalculateBounds();
    return mesh;
}

// Adds the hooks, the shader and the terrain that imposters need on top of the Mesa camera
// fixture. What SetUp installs or replaces, TearDown puts back in roughly the reverse order, so
// that one test leaves no hooks behind for the next.
class MesaImposterTest : public MesaCameraTest
{
protected:
    void SetUp() override
    {
        // A failed assertion leaves SetUp at once and skips the test body, but gtest still calls
        // TearDown, which therefore has to cope with members that are still null.
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                                     &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Renderer,
                                     &RegisterClass_MeshFilter, &RegisterClass_MeshRenderer, &RegisterClass_Texture,
                                     &RegisterClass_Texture2D, &RegisterClass_RenderTexture, &RegisterClass_GameManager,
                                     &RegisterClass_GlobalGameManager, &RegisterClass_TerrainData}))
            << "EGL with Mesa must start for these tests";
        gGraphicsCaps.hasRenderTargetMips = true;
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        BuiltinTextures::Create();
        CreateRendererScene();
        // These three groups are copied before CameraHookRows goes in, so TearDown can bring back
        // what was installed up to this point.
        m_SavedServices = GetCameraHooks().renderLoop;
        m_SavedLights = GetCameraHooks().renderLoopLights;
        m_SavedCulling = GetCameraHooks().culling;
        InstallHookRows(CameraHookRows());
        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, m_Mapper);
        // Copied after ShadersHookRows went in, so the copy holds those rows and only
        // getShaderTexture is exchanged below.
        m_SavedShadersHooks = GetShadersHooks();
        ShadersHooks shaders = m_SavedShadersHooks;
        // The cast is unchecked: the hook may only be handed objects that are textures.
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);

        m_Shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        m_Shader->SetScriptText(VelkaStr(UnlitShaderText().c_str()));
        m_Shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Stops here if the device can't use the shader, instead of letting it surface later as
        // wrong colours in the pictures.
        ASSERT_TRUE(m_Shader->IsSupported());
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        TreePrototype prototypes[2];
        // BoxTree creates its material from m_Shader, so the shader has to be loaded before this
        // point.
        prototypes[0].prefab = BoxTree("first", kFirstTree);
        prototypes[1].prefab = BoxTree("second", kSecondTree);
        m_Data->GetTreeDatabase().SetTreePrototypes(prototypes, 2);
        // The tests index prototypes and slices by number, so both trees must have been accepted.
        ASSERT_EQ(m_Data->GetTreeDatabase().GetPrototypes().size(), 2u);

        // The tests change only this camera's angles; the imposters are drawn for its view
        // direction.
        Velka::GameObject* go = CreateGameObject("view", "Transform", nullptr);
        VelkaStr error;
        m_View = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        ASSERT_NE(m_View, nullptr) << error;
    }
    void TearDown() override
    {
        // Without a device the steps in this block are skipped; StopMesaCamera below runs either
        // way.
        if (m_Device != nullptr)
        {
            // m_Data is still null when SetUp stopped at an earlier assertion, such as the shader
            // check.
            if (m_Data != nullptr)
                m_Data->GetTreeDatabase().Cleanup();
            // Goes before the shader rows are uninstalled, because the saved copy contains those
            // rows and would bring them back if it were set afterwards.
            SetShadersHooks(m_SavedShadersHooks);
            UninstallHookRows(CameraHookRows());
            // The saved groups are set after the camera rows are uninstalled, so that the
            // uninstall can't overwrite them.
            SetCameraHookGroup(&CameraHooks::culling, m_SavedCulling);
            SetCameraHookGroup(&CameraHooks::renderLoopLights, m_SavedLights);
            SetCameraHookGroup(&CameraHooks::renderLoop, m_SavedServices);
            UninstallTextureHooks();
            UninstallHookRows(MeshesHookRows());
            UninstallHookRows(ShadersHookRows());
            SetManagerPtrInContext(4, nullptr);
            // No render texture may stay active while the render managers and the buffers are
            // taken down.
            RenderTexture::SetActive(nullptr);
            ReleaseRenderManager();
            DestroyRendererScene();
            // The buffer manager may not exist, so the pointer is tested before the reference is
            // used.
            if (GetRenderBufferManagerPtr() != nullptr)
            {
                GetRenderBufferManager().Cleanup();
                DestroyRenderBufferManager();
            }
            ResetMesaShaderScene();
        }
        StopMesaCamera();
    }

    // Makes a game object to serve as a tree prefab. Each call creates its own mesh and its own
    // material, so recolouring one tree leaves the other alone.
    Velka::GameObject* BoxTree(const char* name, const ColorRGBAf& color)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        VelkaStr error;
        auto* filter = static_cast<MeshFilter*>(AddComponentWithRequirements(*go, CLASS_ID(MeshFilter), nullptr, &error));
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        // ASSERT macros return without a value and can't be used in a function that returns one,
        // hence EXPECT.
        EXPECT_TRUE(filter != nullptr && renderer != nullptr) << error;
        filter->SetSharedMesh(MakeBoxMesh());
        Velka::Material* material = Velka::Material::CreateMaterial(m_Shader, 0);
        material->SetColor(Corvex::FastPropertyName("_Color"), color);
        // The slot has to exist before material 0 can be put into it.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        return go;
    }
    // The imposter texture's picture, bottom row first.
    std::vector<uint8_t> ReadTexture(RenderTexture& texture)
    {
        const int w = texture.GetWidth(), h = texture.GetHeight();
        // The readback takes its pixels from the active render target, so the texture is made
        // active first and released from that role afterwards.
        EXPECT_TRUE(RenderTexture::SetActive(&texture));
        Image image(w, h, kTexFormatRGBA32);
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, w, h, 0, 0));
        RenderTexture::SetActive(nullptr);
        // Copies w x h x 4 bytes in one run, which relies on rows without padding: 512 x 256 gives
        // 524288 bytes.
        return std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + size_t(w) * size_t(h) * 4);
    }
    // Replaces the angles instead of adding to them, so a test step doesn't depend on the step
    // before it. Roll stays 0.
    void TurnView(float pitchDegrees, float yawDegrees)
    {
        m_View->GetGameObject().QueryComponentTransform()->SetLocalEulerAngles(Vector3f(pitchDegrees, yawDegrees, 0.0f));
    }

    // Copies of the hook groups as SetUp found them, valid only once SetUp has got past saving
    // them.
    CameraRenderLoopHooks m_SavedServices;
    CameraRenderLoopLightHooks m_SavedLights;
    CameraCullingHooks m_SavedCulling;
    ScriptMapper* m_Mapper = nullptr;
    ShadersHooks m_SavedShadersHooks;
    Shader* m_Shader = nullptr;
    TerrainData* m_Data = nullptr;
    Camera* m_View = nullptr;
};

// Points at the texel's four bytes, red first. Column 384 of row 128 at width 512 starts at (128 x
// 512 + 384) x 4 = 263680. The pointer lives only as long as the vector, and the indices are not
// range-checked.
const uint8_t* Texel(const std::vector<uint8_t>& pixels, int width, int column, int row)
{
    return &pixels[(size_t(row) * size_t(width) + size_t(column)) * 4];
}
} // namespace

TEST_F(MesaImposterTest, EachTreeFillsItsSliceAndTheMarginsKeepTheClearColour)
{
    ImposterRenderTexture imposters(m_Data->GetTreeDatabase());
    RenderTexture* texture = imposters.GetTexture();
    ASSERT_NE(texture, nullptr);
    // Aspects 0.95 each: 2 x (0.95 x 256 + 1) = 488 texels, drawn into 512.
    ASSERT_EQ(texture->GetWidth(), 512);
    ASSERT_EQ(imposters.GetAreas().size(), 2u);
    imposters.UpdateImposters(*m_View);
    const std::vector<uint8_t> pixels = ReadTexture(*texture);
    // Slice 0 covers columns 1 .. 253, slice 1 columns 257 .. 509.
    struct Column
    {
        int column;
        ColorRGBAf expected;
    };
    // The samples sit close to the edges of each slice as well as in its middle, so a tree that is
    // too narrow or shifted by a few texels shows up. Column 255 lies in the gap between the
    // slices; 0, 510 and 511 are the outer margins.
    const Column columns[] = {{0, kClear},        {3, kFirstTree},    {128, kFirstTree},  {251, kFirstTree}, {255, kClear},
                              {259, kSecondTree}, {384, kSecondTree}, {507, kSecondTree}, {510, kClear},     {511, kClear}};
    for (const Column& c : columns)
        for (int row : {2, 128, 253})
        {
            const uint8_t* texel = Texel(pixels, 512, c.column, row);
            // A difference of 2 is allowed for rounding on the way from float colours to bytes.
            EXPECT_TRUE(Near(texel, c.expected, 2)) << "column " << c.column << " row " << row << ": " << Describe(texel);
        }
    // The clear colour's alpha of 0 stays in the margins; the trees are opaque.
    EXPECT_EQ(Texel(pixels, 512, 0, 128)[3], 0);
    EXPECT_EQ(Texel(pixels, 512, 128, 128)[3], 255);
}

// A redraw is detected in two ways: by the count of skipped updates and by colour. The tree's
// material gets a new colour before each update, so the picture changes only if it was really
// drawn again.
TEST_F(MesaImposterTest, DrawsAgainOnlyWhenTheViewTurnedOrTheTextureWasReleased)
{
    ImposterRenderTexture imposters(m_Data->GetTreeDatabase());
    RenderTexture* texture = imposters.GetTexture();
    ASSERT_NE(texture, nullptr);
    // The material that the database holds for the first tree; a colour set on it appears in the
    // next drawing.
    Velka::Material* copy = m_Data->GetTreeDatabase().GetPrototypes()[0].materials[0];
    ASSERT_NE(copy, nullptr);
    TurnView(10.0f, 20.0f);
    // The first drawing, which makes pitch 10 and yaw 20 the angles the steps are measured from.
    imposters.UpdateImposters(*m_View);

    // Each step: the view's angles in degrees, whether the texture is
    // released first, and whether the pictures are drawn again. The angles
    // are measured from the last drawn ones, the shortest way round.
    struct Step
    {
        float pitch, yaw;
        bool release;
        bool drawn;
    };
    // Step 2 is only 0.1 from step 0's pitch but 0.15 from the drawn 10.0, so it draws. Step 7
    // goes from 359.9 to 0.05, which is 0.15 across zero, and draws; step 8 is 0.07 from there and
    // is skipped.
    const Step steps[] = {
        {10.05f, 20.0f, false, false}, {10.0f, 20.09f, false, false}, {10.15f, 20.0f, false, true},
        {10.15f, 19.85f, false, true}, {10.15f, 19.85f, true, true},  {10.15f, 19.85f, false, false},
        {10.15f, 359.9f, false, true}, {10.15f, 0.05f, false, true},  {10.15f, -0.02f, false, false},
    };
    // Later counts are compared relative to this starting value.
    int skipped = imposters.GetSkippedUpdates();
    // The colour of the last drawing, which a skipped step must leave in the texture.
    ColorRGBAf shown = kFirstTree;
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& s = steps[i];
        // Neighbouring steps differ by 0.08 in red, about 20 of 255 and far more than the
        // tolerance of 2. At step 8 the colour is (0.74, 0.24, 0.5), still within range.
        const ColorRGBAf next(0.1f + 0.08f * float(i), 0.8f - 0.07f * float(i), 0.5f, 1.0f);
        // Set on skipped steps too, so an unwanted redraw would show this colour instead of the
        // old one.
        copy->SetColor(Corvex::FastPropertyName("_Color"), next);
        if (s.release)
            texture->Release();
        TurnView(s.pitch, s.yaw);
        imposters.UpdateImposters(*m_View);
        if (s.drawn)
            shown = next;
        else
            ++skipped;
        EXPECT_EQ(imposters.GetSkippedUpdates(), skipped) << "step " << i;
        // After a release this shows that the update created the texture again.
        EXPECT_TRUE(texture->IsCreated()) << "step " << i;
        const std::vector<uint8_t> pixels = ReadTexture(*texture);
        // Column 128 lies in slice 0, the tree whose material is being recoloured.
        const uint8_t* centre = Texel(pixels, texture->GetWidth(), 128, 128);
        EXPECT_TRUE(Near(centre, shown, 2)) << "step " << i << ": " << Describe(centre);
    }
}
