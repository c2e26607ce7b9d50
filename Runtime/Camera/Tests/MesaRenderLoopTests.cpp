// The forward and vertex-lit loops on the OpenGL core device (EGL, Mesa
// llvmpipe): two lit cubes drawn by a camera into a render surface, read back
// and compared at probe pixels with the lighting formula computed here (base
// pass and one additive point light; per-object vertex lights), and the
// camera's depth texture read back with GL and compared with the projected
// depth of the cubes' faces. The lighting double writes the light values a
// lighting library would; the render-texture services are the pool's and
// RenderTexture's own. On failure the picture is written beside the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopPlayerServices.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/Shadows/ShadowMapRender.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Screenshot.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestImage.h"

namespace
{
// Width and height of the test pictures; pixel buffers are indexed as (y * kSize + x) * 4 with row
// 0 at the bottom. The grab-pass shader below divides gl_FragCoord by a literal 64.0, and the
// screenshot test reasons about pixel centre 32.5, so both count on this being 64.
constexpr int kSize = kMesaPictureSize;

// One light as the test shaders need it. With w 0 the xyz is a unit direction that the base and
// vertex-lit shaders use as it is; with w 1 it is a world position, from which the additive pass
// subtracts the fragment's own position. The colour is uploaded with alpha 1.
struct TestLight
{
    Vector4f position; // w 0: direction towards the light
    Vector3f color;
};
// Keyed by the address of the light inside results.activeLights.lights, so a test must push all
// its lights before it takes the first address: a later push_back may move the elements and leave
// the keys pointing nowhere. A light without an entry gets a value-initialised one from
// operator[].
std::map<const ActiveLight*, TestLight> g_LightValues;
// Read by the Ambient hook and by the expected-colour formulas alike, so a changed value moves
// both sides together.
Vector3f g_Ambient(0.1f, 0.1f, 0.1f);
// The cameras' clear colour. Through ToByte it is 64, 128, 191: three different bytes, so swapped
// channels show up at a background probe.
const Vector3f kBackground(0.25f, 0.5f, 0.75f);

// Hands out a reference into the device's built-in parameter values, so the hooks below write
// shader inputs by plain assignment. A name that is not a built-in vector yields one shared static
// instead, and a value written there reaches no shader. The index is filled in by the lookup and
// used when that succeeds.
Vector4f& Builtin(const char* name)
{
    static Vector4f dummy;
    int index = -1;
    return IsBuiltinVectorParam(name, index) ? GetGfxDevice().GetBuiltinParamValues().GetVector(index) : dummy;
}

// Puts one light into the two built-ins that both forward passes read. Base and additive draws
// share these slots, so the values hold until the next light hook overwrites them; a light must be
// set right before the draws it belongs to.
void SetLightValues(const ActiveLight& light)
{
    const TestLight& values = g_LightValues[&light];
    Builtin("_WorldSpaceLightPos0") = values.position;
    Builtin("_LightColor0") = Vector4f(values.color.x, values.color.y, values.color.z, 1);
}
// Hook for the base pass. Without a main light the built-ins keep what the previous light left in
// them; BuildLights fills mainLight for each object, so that branch is not taken by tests that use
// both hooks.
void LightBase(const ForwardLightRecord& record, Corvex::ShaderPassContext&)
{
    if (record.mainLight != nullptr)
        SetLightValues(*record.mainLight);
}
// Hook for one additive pass. It ignores the float argument: the test shader has no attenuation,
// and neither has the expected value computed in the tests.
void LightAdd(const ActiveLight& light, float, Corvex::ShaderPassContext&) { SetLightValues(light); }
// Hook for the vertex-lit loop. Light i of the current object goes into the pair of built-ins with
// suffix i, so an object's first light lands in velka_LightPosition0 and velka_LightColor0, the
// pair VertexLitShaderText reads. Slots from count upwards keep their old contents.
void VertexLights(int count, const ActiveLight* const* lights, Corvex::ShaderPassContext&)
{
    for (int i = 0; i < count; ++i)
    {
        const TestLight& values = g_LightValues[lights[i]];
        const std::string index = std::to_string(i);
        Builtin(("velka_LightPosition" + index).c_str()) = values.position;
        Builtin(("velka_LightColor" + index).c_str()) = Vector4f(values.color.x, values.color.y, values.color.z, 1);
    }
}
void Ambient() { Builtin("glstate_lightmodel_ambient") = Vector4f(g_Ambient.x, g_Ambient.y, g_Ambient.z, 1); }
// Maps a renderer's position in visibleRenderers to the indices of the lights that reach it
// additively. {1: {1}} means the second cube added gets activeLights.lights[1]. Renderers without
// an entry get an empty list from operator[], hence the base pass alone.
std::map<int, std::vector<int>> g_Additive;
// Stands in for the per-object light assignment. Light 0 is the main light of each object, so the
// results must hold at least one active light and the sun has to be pushed first. Additional
// lights are appended at out.pixelLightCount, which this function advances but does not reset. The
// record stores pointers into results, so it must not outlive them.
void BuildLights(const CullResults& results, int visibleIndex, const ForwardLightParams& params, ForwardLightRecord& out)
{
    out.mainLight = &results.activeLights.lights[0];
    // The caller can ask for no additive lights; the main light is already set by then, so the
    // base pass still has its light.
    if ((params.flags & kForwardLightNoAdditivePass) != 0)
        return;
    for (int light : g_Additive[visibleIndex])
        out.lights[out.pixelLightCount++] = &results.activeLights.lights[size_t(light)];
}

// Vertex stage shared by the lit passes. The normal goes through the upper 3x3 of the object
// matrix, which keeps its direction right for rotation and uniform scale but not for uneven scale;
// the fragment stage normalises it, so its length does not matter. The batching test scales its
// cubes uniformly for this reason.
const char* const kVertex = "#ifdef VERTEX\n#version 330\n"
                            "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
                            "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\nout vec3 worldPos;\n"
                            "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * in_NORMAL0;"
                            " worldPos = (_Object2World * in_POSITION0).xyz; }\n#endif\n";
// Wraps a fragment body into the two program blocks of a pass. The body finds the unit normal n
// and worldPos ready and has to assign SV_Target0. It ends up inside a quoted string of the shader
// text, so it must not contain a double quote itself.
std::string Program(const std::string& fragmentBody)
{
    const std::string text = std::string("\"!!GL3x\n") + kVertex +
                             "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\n"
                             "uniform vec4 glstate_lightmodel_ambient;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
                             "in vec3 worldNormal;\nin vec3 worldPos;\nlayout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { vec3 n = normalize(worldNormal); " +
                             fragmentBody + " }\n#endif\n\"";
    // The same GLSL text stands in both blocks, with the VERTEX and FRAGMENT sections picked by
    // the preprocessor. The object matrices are bound in the vertex block, colour and light
    // vectors in the fragment block.
    return "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"normal\" Normal Matrix 0 [glstate_matrix_mvp] "
           "Matrix 4 [_Object2World] " +
           text +
           " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] Vector 1 [glstate_lightmodel_ambient] Vector 2 [_LightColor0] "
           "Vector 3 [_WorldSpaceLightPos0] " +
           text + " } }";
}

// Depth only: the camera's depth texture draws this pass. Cull Off as the
// other passes: the cube's faces do not share one winding.
std::string ShadowCasterPassText()
{
    // The colour output is a constant, since the targets this pass draws to are read for their
    // depth. The position is computed with the same expression as in the lit passes, so both give
    // the same depth for the same matrix.
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nlayout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = vec4(0.0); }\n#endif\n\"";
    // This is one pass, not a whole shader: it is meant for the extraPasses argument of
    // LitShaderText, which puts it behind the two lighting passes inside the SubShader braces.
    return " Pass { Tags { \"LightMode\"=\"ShadowCaster\" } Cull Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex "
           "Matrix 0 [glstate_matrix_mvp] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { " + text + " } } }";
}

// Shader with the lighting the tests recompute on the CPU. The base pass writes colour * (ambient
// + light * n.l); the additive pass adds colour * light * n.l with Blend One One, and its alpha of
// 0 leaves the alpha already there. The additive pass does not write depth, as the base pass has
// laid it down. Neither pass fades with distance, so a change here needs the same change in the
// expected values.
std::string LitShaderText(const std::string& extraPasses = "")
{
    return "Shader \"Test/Lit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { "
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off " +
           Program("SV_Target0 = vec4(_Color.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * max(0.0, dot(n, "
                   "normalize(_WorldSpaceLightPos0.xyz)))), 1.0);") +
           " } Pass { Tags { \"LightMode\"=\"ForwardAdd\" } Cull Off ZWrite Off Blend One One " +
           Program("vec3 l = normalize(_WorldSpaceLightPos0.xyz - worldPos); SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * max(0.0, "
                   "dot(n, l)), 0.0);") +
           " }" + extraPasses + " } }";
}

// Lit per vertex from vertex light 0 (a direction, w 0) and the ambient.
std::string VertexLitShaderText()
{
    // The light is evaluated at the vertices and interpolated. On a flat cube face with one
    // normal, the corners get the same value, so each pixel of the face shows the plain formula
    // and the test can probe the middle of it. The direction is not normalised here; the test has
    // to supply a unit vector.
    const std::string text =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\n"
        "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\nuniform vec4 _Color;\n"
        "uniform vec4 glstate_lightmodel_ambient;\nuniform vec4 velka_LightColor0;\nuniform vec4 velka_LightPosition0;\n"
        "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 lit;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; vec3 n = normalize(mat3(_Object2World) * in_NORMAL0);"
        " lit = _Color.rgb * (glstate_lightmodel_ambient.rgb + velka_LightColor0.rgb * max(0.0, dot(n, velka_LightPosition0.xyz)));"
        " }\n#endif\n#ifdef FRAGMENT\n#version 330\nin vec3 lit;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = vec4(lit, 1.0); }\n#endif\n\"";
    return "Shader \"Test/VertexLit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { "
           "Pass { Tags { \"LightMode\"=\"Vertex\" } Cull Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex "
           "Bind \"normal\" Normal " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { " + text + " } } } } }";
}

// One colour, no lighting: what command buffers and filters draw with.
std::string UnlitShaderText()
{
    // The output is _Color itself, which makes draws with this shader independent of the light
    // hooks: a yellow (1,1,0) cube must read back as exactly that, whatever lights are set.
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = _Color; }\n#endif\n\"";
    // The pass carries no LightMode tag, unlike the lit passes. It is used both by a command
    // buffer's mesh draw and as an ordinary renderer's material in the forward loop.
    return "Shader \"Test/Unlit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { Pass { Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] " + text + " } } } } }";
}

// A full-screen pass over "_MainTex": the copy blits use and the
// filters' colour inversion. The quad's 0..1 corners are placed directly.
std::string BlitShaderText(const char* name, const char* colour)
{
    // The vertex stage maps the quad's 0..1 corners to clip space with x * 2 - 1, so 0 becomes -1
    // and 1 becomes +1 and the quad fills the target without any matrix having to be set.
    const std::string text =
        std::string("\"!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\n"
                    "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); uv = in_TEXCOORD0.xy; }\n#endif\n"
                    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\n"
                    "layout(location = 0) out vec4 SV_Target0;\nvoid main() { vec4 c = texture(_MainTex, uv); SV_Target0 = ") +
        colour + "; }\n#endif\n\"";
    // Depth testing and writing are off, so a blit covers the whole target whatever its depth
    // surface holds and leaves that depth as it was.
    return std::string("Shader \"") + name +
           "\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {} } SubShader { Pass { "
           "ZTest Always ZWrite Off Cull Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { SetTexture 0 [_MainTex] 2D 0 " + text + " } } } } }";
}

// Full-screen passes over a cube face: the quad's texture coordinate is the
// face direction. The GL program is one for both stages, so the bindings
// stand in both (per-draw values reach the program through the vertex's).
std::string CubeFaceShaderText(const char* name, const std::string& properties, const std::string& bindings, const std::string& uniforms,
                               const std::string& colour)
{
    // The uniforms are declared in the fragment section, where the colour expression uses them
    // along with dir. The direction is interpolated and not normalised, so on a face its major
    // axis stays constant, which the direction test relies on.
    const std::string text = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD0;\nout vec3 dir;\n"
                             "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); dir = in_TEXCOORD0.xyz; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\n" +
                             uniforms + "in vec3 dir;\nlayout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = " + colour +
                             "; }\n#endif\n\"";
    return std::string("Shader \"") + name + "\" { Properties { " + properties +
           " } SubShader { Pass { ZTest Always ZWrite Off Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 " +
           bindings + " " + text + " } } Program \"fp\" { SubProgram \"glcore \" { " + bindings + " " + text + " } } } } }";
}

// A filter callback is a plain function without state of its own, so the material it blits with
// has to be global. MesaImageFilterTest creates it in SetUp, before a filter can run, and the base
// TearDown clears it with the rest of the scene.
Velka::Material* g_InvertMaterial = nullptr;
// Source and destination of each filter run, in call order. The sources are pool textures, so they
// may be looked at after the frame but not once TearDown has destroyed the pool.
std::vector<std::pair<RenderTexture*, RenderTexture*>> g_FilterCalls;
// The filter under test: it notes the two textures it was given and writes the inverted source
// into the destination. Applied once it is visible at a probe, and applied twice it would cancel
// out, which is why the tests also check the number of recorded calls.
void InvertFilter(Velka::Component*, RenderTexture* source, RenderTexture* destination)
{
    g_FilterCalls.emplace_back(source, destination);
    BlitWithMaterial(source, destination, g_InvertMaterial, -1, true, -1);
}

// Every temporary the camera's pool service hands out is kept, released or
// not; the service itself is the player's.
std::vector<RenderTexture*> g_TempsHandedOut;
// The pool's own service, saved by UseRenderTexturePool before RecordedGetTemp takes its place. It
// has to be set by the time the wrapper is called.
decltype(CameraRenderLoopHooks::getTempBuffer) g_PoolGetTemp = nullptr;
RenderTexture* RecordedGetTemp(const TempRenderTextureDesc& desc)
{
    RenderTexture* texture = g_PoolGetTemp(desc);
    g_TempsHandedOut.push_back(texture);
    return texture;
}

// Fixture that runs the real render loops on a real device while the hooks above supply the light
// choice and light values. Tests fill a CullResults by hand instead of culling a scene, render it
// through a camera into m_Color and m_Depth, and compare single pixels. Derived fixtures add
// filters, screenshots, cube maps and the deferred paths.
class MesaRenderLoopTest : public MesaCameraTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves this function but not the derived SetUp that called it. That is
        // why the derived fixtures test m_Device for null right after calling the base, and why
        // TearDown guards its device work the same way.
        ASSERT_TRUE(
            StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                             &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Renderer,
                             &RegisterClass_MeshRenderer, &RegisterClass_Texture, &RegisterClass_RenderTexture, &RegisterClass_GameManager,
                             &RegisterClass_GlobalGameManager, &RegisterClass_PlayerSettings, &RegisterClass_BuildSettings}))
            << "EGL with Mesa must start for these tests";
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InitializeShaderGlobals();
        // Both hook groups are global, so they are saved before they are replaced and TearDown
        // puts them back for the next test.
        m_SavedServices = GetCameraHooks().renderLoop;
        m_SavedLights = GetCameraHooks().renderLoopLights;
        // Starts with an empty group of loop services. Tests that need temporary render textures
        // fill it later through UseRenderTexturePool.
        SetCameraHookGroup(&CameraHooks::renderLoop, CameraRenderLoopHooks{});
        CameraRenderLoopLightHooks lights;
        lights.buildObjectLightSet = &BuildLights;
        lights.setupForwardBaseLights = &LightBase;
        lights.setupForwardAddLight = &LightAdd;
        lights.setupAmbient = &Ambient;
        lights.setupVertexLights = &VertexLights;
        SetCameraHookGroup(&CameraHooks::renderLoopLights, lights);
        // These containers are keyed by, or hold, addresses from an earlier test. A new test's
        // lights can get the same addresses, so stale entries would be taken for its own.
        g_LightValues.clear();
        g_Additive.clear();
        g_TempsHandedOut.clear();
        g_FilterCalls.clear();
    }
    void TearDown() override
    {
        UninstallHookRows(MeshesHookRows());
        UninstallHookRows(ShadersHookRows());
        SetCameraHookGroup(&CameraHooks::renderLoop, m_SavedServices);
        SetCameraHookGroup(&CameraHooks::renderLoopLights, m_SavedLights);
        // Without a device the start-up failed and none of the managers below were set up by a
        // test, so there is nothing to take down.
        if (m_Device != nullptr)
        {
            ReleaseRenderManager();
            SetManagerPtrInContext(4, nullptr);
            SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
            g_InvertMaterial = nullptr;
            // Only tests that called UseRenderTexturePool or CreateRenderBufferManager have a
            // pool. It is emptied before it is destroyed, and both happen while the device is
            // still running.
            if (GetRenderBufferManagerPtr() != nullptr)
            {
                GetRenderBufferManager().Cleanup();
                DestroyRenderBufferManager();
            }
            ResetMesaShaderScene();
        }
        StopMesaCamera();
    }

    // Adds one drawable cube with its own mesh and material and appends it to visibleRenderers.
    // Its index there is the key used by g_Additive and by forwardLightOffsets, so the order of
    // the AddCube calls decides which cube gets which light. The cube reaches one unit from its
    // centre each way, so one placed at z 0 has its front face at z -1.
    MeshRenderer* AddCube(CullResults& results, Shader* shader, const Vector3f& position, const ColorRGBAf& color)
    {
        Velka::GameObject* go = CreateGameObjectWithHideFlags("cube", true, 0, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error;
        renderer->OnMeshChanged(PPtr<Mesh>(MakeFaceNormalCube()));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        material->SetColor(Corvex::FastPropertyName("_Color"), color);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        // The transform info is read after the position, mesh and material are set. Moving the
        // object after AddCube would not go through this code again, so a cube has to be given its
        // final position in the call.
        VisibleRenderer visible;
        visible.transformInfo = static_cast<BaseRenderer*>(renderer)->GetTransformInfo();
        visible.renderer = renderer;
        results.visibleRenderers.push_back(visible);
        return renderer;
    }

    // Material for draws that have no renderer of their own: blits, filters, command-buffer meshes
    // and cube faces. It also serves tests that share one material between renderers.
    Velka::Material* MakeMaterial(Shader* shader, const ColorRGBAf& color)
    {
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        material->SetColor(Corvex::FastPropertyName("_Color"), color);
        return material;
    }
    // Builds a shader from source text. It does not check the outcome; callers assert IsSupported,
    // so that a text the device rejects stops the test there and not at a wrong pixel later.
    Shader* MakeShader(const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        return shader;
    }
    // Camera at z -10 looking along +z, so the cubes around the origin show their -z faces and a
    // point's view distance is its z plus 10: a front face at z -1 is 9 units away. It draws into
    // the fixture's own surfaces until a test gives it another target.
    Camera* MakeCamera()
    {
        Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", true, 0, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(0, 0, -10));
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        // The function returns a value, so it cannot use ASSERT. It reports the failure, returns
        // null, and leaves the ASSERT to the caller.
        if (camera == nullptr)
            return nullptr;
        camera->SetClearFlags(Camera::kSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(kBackground.x, kBackground.y, kBackground.z, 1));
        camera->SetTargetBuffers(1, &m_Color, m_Depth);
        return camera;
    }
    // Renders the hand-filled results without a cull step, so renderPath and the visible list are
    // used as the test set them. The pixels are read before the frame ends, while the camera's
    // picture is still the current one.
    std::vector<uint8_t> RenderAndReadBack(Camera& camera, CullResults& results)
    {
        m_Device->BeginFrame();
        camera.Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }
    // A world point and the colour expected where it projects to. The colour is in 0..1 floats and
    // may exceed 1; ToByte clamps it as the 8-bit target does.
    struct Probe
    {
        const char* what;
        Vector3f world;
        Vector3f expected;
    };
    // Each probe's pixel within 1 of its expected colour; the picture is
    // written when any is not.
    void ExpectProbes(Camera& camera, const std::vector<uint8_t>& pixels, const std::vector<Probe>& probes)
    {
        // EXPECT_NEAR does not report its outcome back, so the same comparison is repeated into
        // this flag to decide whether to write the picture.
        bool failed = false;
        for (const Probe& p : probes)
        {
            bool ok = false;
            const Vector3f screen = camera.WorldToScreenPoint(p.world, &ok);
            ASSERT_TRUE(ok) << p.what;
            // Truncation picks the pixel that contains the projected point. Screen y grows upwards
            // and the read-back starts with the bottom row, so y indexes the rows directly without
            // a flip.
            const int x = int(screen.x), y = int(screen.y);
            ASSERT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << p.what;
            const uint8_t* px = &pixels[(size_t(y) * kSize + size_t(x)) * 4];
            // Rounded once, on the CPU. The GPU rounds its own result separately, which is why a
            // difference of 1 is accepted.
            const int expected[3] = {ToByte(p.expected.x), ToByte(p.expected.y), ToByte(p.expected.z)};
            for (int ch = 0; ch < 3; ++ch)
            {
                EXPECT_NEAR(int(px[ch]), expected[ch], 1) << p.what << " channel " << ch << " at " << x << "," << y;
                failed |= std::abs(int(px[ch]) - expected[ch]) > 1;
            }
        }
        if (failed)
            WritePicture("actual", pixels);
    }
    // The camera's temporaries come from the global pool.
    void UseRenderTexturePool()
    {
        // The order matters. The pool has to exist before its services are used, and the service
        // rows have to be installed before getTempBuffer is read, or the wrapper would forward to
        // the empty group's entry. Installing other rows for the same group afterwards could
        // replace the wrapper, so fixtures call this after their own wiring.
        CreateRenderBufferManager();
        InstallHookRows(RenderLoopPlayerServiceRows());
        CameraRenderLoopHooks services = GetCameraHooks().renderLoop;
        g_PoolGetTemp = services.getTempBuffer;
        services.getTempBuffer = &RecordedGetTemp;
        SetCameraHookGroup(&CameraHooks::renderLoop, services);
    }
    // The depth of a texture's depth surface, bottom row first, through a
    // framebuffer of our own.
    std::vector<float> ReadDepth(RenderTexture& texture)
    {
        // Filled with -1, a depth no surface can hold. If the texture has no GL name and the
        // function returns early, each probe fails instead of matching by chance.
        std::vector<float> depth(size_t(kSize) * kSize, -1.0f);
        const RenderSurfaceBase* surface = texture.GetDepthSurfaceHandle().object;
        const GLuint name = surface != nullptr ? GLuint(GetTextureIdMap().QueryNativeTexture(surface->textureID)) : 0;
        EXPECT_NE(name, 0u) << "the depth surface has no GL texture";
        if (name == 0)
            return depth;
        ApiGLES& api = m_Device->GetApi();
        // A temporary framebuffer is used because the depth surface is an ordinary GL texture:
        // attached as the depth attachment, it can be read with glReadPixels, whatever framebuffer
        // the device itself draws it with.
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.BindFramebuffer(0, framebuffer);
        api.BindFramebuffer(1, framebuffer);
        api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, name, 0);
        // There is no colour attachment. With the read buffer left on a missing attachment,
        // desktop GL can report the framebuffer as incomplete, so it is set to none before the
        // status check.
        api.gl.glReadBuffer(GL_NONE);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        api.gl.glReadPixels(0, 0, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        api.DeleteFramebuffer(framebuffer);
        // The GL calls above went around the device, which caches what it believes is bound.
        // Dropping that cache makes it set its state again before the next draw.
        m_Device->InvalidateState();
        return depth;
    }
    static void WriteDepthPng(const std::vector<float>& depth)
    {
        // Writes the depth as an opaque grey picture. Image rows run from the top while the depth
        // starts at the bottom, so output row 0 takes depth row kSize - 1. The -1 of an unread
        // buffer clamps to black.
        std::vector<uint8_t> grey(depth.size() * 4);
        for (int row = 0; row < kSize; ++row)
            for (int x = 0; x < kSize; ++x)
            {
                uint8_t* px = &grey[(size_t(row) * kSize + size_t(x)) * 4];
                px[0] = px[1] = px[2] = uint8_t(ToByte(depth[size_t(kSize - 1 - row) * kSize + size_t(x)]));
                px[3] = 255;
            }
        WriteTestImagePng("depth", kSize, kSize, grey.data());
    }
    // Float channel to byte as an 8-bit target stores it: clamp, scale, round to nearest. 0.25
    // gives 63.75 + 0.5 = 64.25, hence 64, and 1.1 gives 255. NaN becomes 0, as fmax returns its
    // other argument.
    static int ToByte(float v) { return int(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f + 0.5f); }

    CameraRenderLoopHooks m_SavedServices;
    CameraRenderLoopLightHooks m_SavedLights;
};

// One directional light in the base pass, plus one point light that reaches the green cube alone.
// The red cube shows that the point light does not leak to its neighbour, and the green one that
// the additive pass is laid over the base pass.
TEST_F(MesaRenderLoopTest, LitCubesMatchTheLightingFormula)
{
    Shader* shader = MakeShader(LitShaderText());
    ASSERT_TRUE(shader->IsSupported());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);

    CullResults results;
    results.isValid = true;
    results.sceneCullingParameters.renderPath = 1; // forward
    ActiveLight sun, point;
    sun.lightType = 1;
    point.lightType = 2;
    point.screenRect = Rectf(0, 0, 1, 1);
    // The sun has to come first, since BuildLights takes element 0 as the main light. Both lights
    // are in place before their addresses become keys of g_LightValues.
    results.activeLights.lights.push_back(sun);
    results.activeLights.lights.push_back(point);
    const Vector3f toSun = NormalizeSafe(Vector3f(0.3f, 0.4f, -1.0f));
    g_LightValues[&results.activeLights.lights[0]] = {Vector4f(toSun.x, toSun.y, toSun.z, 0), Vector3f(0.8f, 0.7f, 0.6f)};
    const Vector3f pointPosition(1.5f, 0, -6);
    g_LightValues[&results.activeLights.lights[1]] = {Vector4f(pointPosition.x, pointPosition.y, pointPosition.z, 1),
                                                      Vector3f(0.3f, 0.3f, 0.3f)};

    const ColorRGBAf red(1.0f, 0.2f, 0.2f, 1), green(0.2f, 1.0f, 0.4f, 1);
    AddCube(results, shader, Vector3f(-1.5f, 0, 0), red);
    AddCube(results, shader, Vector3f(1.5f, 0, 0), green);
    g_Additive[1] = {1}; // the point light reaches the green cube

    const std::vector<uint8_t> pixels = RenderAndReadBack(*camera, results);

    // Each cube's front face (normal -z) at the pixel its centre projects
    // to: the base pass's sun and ambient, on the green cube the additive
    // point light too. The back faces (Cull Off) lose the depth test.
    const float nDotSun = std::fmax(0.0f, Dot(Vector3f(0, 0, -1), toSun));
    // The sun's direction (0.3, 0.4, -1) has length 1.118, so n.l on a front face is 0.894 and the
    // lit factor is (0.816, 0.726, 0.637). Times red (1, 0.2, 0.2) this gives the bytes 208, 37,
    // 32.
    const Vector3f sunLit = Vector3f(0.8f, 0.7f, 0.6f) * nDotSun + g_Ambient;
    const Vector3f redFront(red.r * sunLit.x, red.g * sunLit.y, red.b * sunLit.z);
    const Vector3f greenFace(1.5f, 0, -1);
    // The point light stands at z -6 straight in front of the face centre at z -1, so the
    // normalised direction is (0, 0, -1) and n.l is 1. It adds 0.3 times green, (0.06, 0.3, 0.12);
    // the green channel then comes to about 1.03 and is clamped to 255, while blue reaches 96 and
    // still shows the addition.
    const float nDotPoint = std::fmax(0.0f, Dot(Vector3f(0, 0, -1), NormalizeSafe(pointPosition - greenFace)));
    const Vector3f greenFront =
        Vector3f(green.r * sunLit.x, green.g * sunLit.y, green.b * sunLit.z) + Vector3f(green.r, green.g, green.b) * 0.3f * nDotPoint;
    // The background probe at y 3.5 lies well above the cubes, whose tops are at y 1.
    ExpectProbes(*camera, pixels,
                 {{"red front", Vector3f(-1.5f, 0, -1), redFront},
                  {"green front", greenFace, greenFront},
                  {"background", Vector3f(0, 3.5f, -1), kBackground}});
}

// Both lights share one direction and differ in colour alone. A cube that received its neighbour's
// light, or both lights, would have the wrong colour, so the test shows that the vertex lights are
// set per object.
TEST_F(MesaRenderLoopTest, VertexLitCubesTakeTheirOwnVertexLights)
{
    Shader* shader = MakeShader(VertexLitShaderText());
    ASSERT_TRUE(shader->IsSupported());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);

    CullResults results;
    results.isValid = true;
    results.sceneCullingParameters.renderPath = 0; // vertex-lit
    ActiveLight warm, cold;
    warm.lightType = cold.lightType = 1;
    results.activeLights.lights.push_back(warm);
    results.activeLights.lights.push_back(cold);
    const Vector3f fromFront = NormalizeSafe(Vector3f(-0.2f, 0.3f, -1.0f));
    g_LightValues[&results.activeLights.lights[0]] = {Vector4f(fromFront.x, fromFront.y, fromFront.z, 0), Vector3f(0.9f, 0.6f, 0.3f)};
    g_LightValues[&results.activeLights.lights[1]] = {Vector4f(fromFront.x, fromFront.y, fromFront.z, 0), Vector3f(0.2f, 0.4f, 0.9f)};

    const ColorRGBAf white(1, 1, 1, 1), grey(0.5f, 0.5f, 0.5f, 1);
    AddCube(results, shader, Vector3f(-1.5f, 0, 0), white);
    AddCube(results, shader, Vector3f(1.5f, 0, 0), grey);
    // The first cube sees the warm light, the second the cold one.
    results.forwardLights.push_back(ForwardLightEntry{0, 1.0f});
    // The offsets form ranges: renderer i uses forwardLights[offsets[i]] up to, but not including,
    // forwardLights[offsets[i + 1]]. With 0, 1, 2 the first cube owns entry 0 (light 0) and the
    // second entry 1 (light 1). There is one more offset than there are renderers, as the last one
    // closes the final range.
    results.forwardLights.push_back(ForwardLightEntry{1, 1.0f});
    results.forwardLightOffsets.push_back(0);
    results.forwardLightOffsets.push_back(1);
    results.forwardLightOffsets.push_back(2);

    const std::vector<uint8_t> pixels = RenderAndReadBack(*camera, results);

    // The direction (-0.2, 0.3, -1) has length 1.063, so n.l is 0.941. The warm cube's red comes
    // to 0.9 * 0.941 + 0.1 = 0.947; the grey cube halves ambient and light together, because its
    // colour multiplies the whole sum.
    const float nDotL = std::fmax(0.0f, Dot(Vector3f(0, 0, -1), fromFront));
    const Vector3f warmLit = Vector3f(0.9f, 0.6f, 0.3f) * nDotL + g_Ambient;
    const Vector3f coldLit = (Vector3f(0.2f, 0.4f, 0.9f) * nDotL + g_Ambient) * 0.5f;
    ExpectProbes(*camera, pixels,
                 {{"warm cube", Vector3f(-1.5f, 0, -1), warmLit},
                  {"cold cube", Vector3f(1.5f, 0, -1), coldLit},
                  {"background", Vector3f(0, 3.5f, -1), kBackground}});
}

// Cubes of one mesh and one material go through the batch renderer's
// multi-draw; with the build settings' dynamic batching they are transformed
// into one dynamic chunk, without it drawn one by one. Both pictures must be
// the same: a grid of turned, lit cubes, in the same place and shade.
TEST_F(MesaRenderLoopTest, DynamicallyBatchedCubesDrawWhatUnbatchedCubesDraw)
{
    Shader* shader = MakeShader(LitShaderText());
    ASSERT_TRUE(shader->IsSupported());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // The settings object is what the test switches batching with. It goes into the manager
    // context for the test and TearDown clears the slot again.
    auto* settings = static_cast<BuildSettings*>(Object::Produce(CLASS_ID(BuildSettings), 0, kMemBaseObject, kObjectCreationLocked));
    SetManagerPtrInContext(ManagerContext::kBuildSettings, settings);
    // One mesh and one material are shared by all the cubes, which is what lets them join a batch.
    // AddCube would give each cube its own of both, so the objects are built by hand below.
    Mesh* cube = MakeFaceNormalCube();
    Velka::Material* material = MakeMaterial(shader, ColorRGBAf(1.0f, 0.6f, 0.3f, 1));
    const Vector3f toSun = NormalizeSafe(Vector3f(0.4f, 0.6f, -1.0f));

    // The smallest batch, a small odd one, and one large enough to put a good many transformed
    // vertices into the dynamic buffers.
    for (const int count : {2, 3, 300})
    {
        CullResults results;
        results.isValid = true;
        results.sceneCullingParameters.renderPath = 1; // forward
        ActiveLight sun;
        sun.lightType = 1;
        results.activeLights.lights.push_back(sun);
        g_LightValues[&results.activeLights.lights[0]] = {Vector4f(toSun.x, toSun.y, toSun.z, 0), Vector3f(0.8f, 0.8f, 0.8f)};
        // A grid of cells over 10 x 7.5 units in front of the camera, each
        // cube turned differently and scaled uniformly to its cell.
        const int columns = int(std::ceil(std::sqrt(float(count) * 4.0f / 3.0f)));
        // Rounded up so the last, partly filled row counts. For 300 cubes the columns are
        // ceil(sqrt(400)) = 20 and the rows (300 + 19) / 20 = 15, so a cell is min(10 / 20, 7.5 /
        // 15) = 0.5 units. For 3 cubes it is a 2 x 2 grid with cells of 3.75.
        const int rows = (count + columns - 1) / columns;
        const float cell = std::fmin(10.0f / float(columns), 7.5f / float(rows));
        std::vector<Velka::GameObject*> objects;
        for (int i = 0; i < count; ++i)
        {
            Velka::GameObject* go = CreateGameObjectWithHideFlags("cube", true, 0, "Transform", nullptr);
            Transform* transform = go->QueryComponentTransform();
            // The grid is centred on the camera's axis: with two columns the factors are -0.5 and
            // +0.5, so cells of 5 units put the cubes at x -2.5 and +2.5.
            transform->SetLocalPosition(
                Vector3f((float(i % columns) - float(columns - 1) * 0.5f) * cell, (float(i / columns) - float(rows - 1) * 0.5f) * cell, 0));
            // The three angles repeat with periods 7, 5 and 3, so a combination comes back after
            // 105 cubes. Neighbours are turned differently, and a batch that applied one cube's
            // matrix to another would change the picture.
            transform->SetLocalRotation(
                EulerToQuaternion(Vector3f(0.5f + 0.1f * float(i % 7), 0.7f + 0.2f * float(i % 5), 0.1f * float(i % 3))));
            // The mesh is two units wide, so a scale of 0.3 cells gives an edge of 0.6 cells and
            // leaves space between neighbours. The scale is uniform because the shader's normal
            // transform needs that.
            transform->SetLocalScale(Vector3f(0.3f, 0.3f, 0.3f) * cell);
            VelkaStr error;
            auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
            ASSERT_NE(renderer, nullptr) << error;
            renderer->OnMeshChanged(PPtr<Mesh>(cube));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
            VisibleRenderer visible;
            visible.transformInfo = static_cast<BaseRenderer*>(renderer)->GetTransformInfo();
            visible.renderer = renderer;
            results.visibleRenderers.push_back(visible);
            objects.push_back(go);
        }

        std::vector<uint8_t> pictures[2];
        int batchedMeshes[2] = {};
        // Unbatched first, as pictures[0] is the reference. The bool serves as the array index in
        // both arrays.
        for (const bool batching : {false, true})
        {
            settings->m_Flags[BuildSettings::kEnableDynamicBatching] = batching ? 1 : 0;
            // Reset per picture, so the count of batched meshes belongs to this one render and not
            // to the sum of both.
            m_Device->ResetFrameStats();
            m_Device->BeginFrameStats();
            pictures[batching] = RenderAndReadBack(*camera, results);
            m_Device->EndFrameStats();
            // As the player loop ends its frames: the next frame's chunks
            // take this frame's buffers again.
            m_Device->EndDynamicVBOFrame();
            batchedMeshes[batching] = m_Device->GetFrameStats().GetDynamicBatchStats().batchedMeshes;
        }
        // Without these two counts, equal pictures would prove little: they would also come out
        // equal if the switch had no effect and both runs drew the cubes one by one.
        EXPECT_EQ(batchedMeshes[0], 0) << count << " cubes";
        EXPECT_EQ(batchedMeshes[1], count) << count << " cubes: one dynamic batch of them all";

        // The reference holds every cube: a pixel next to each cube's
        // projected centre is not the background.
        const std::vector<uint8_t>& expected = pictures[0];
        // Looks at the reference picture. Coordinates are clamped, so the 3 x 3 neighbourhood of a
        // cube near the border stays inside the buffer.
        const auto isBackground = [&](int x, int y) {
            const size_t pixel = size_t(std::clamp(y, 0, kSize - 1)) * kSize + size_t(std::clamp(x, 0, kSize - 1));
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(int(expected[pixel * 4 + size_t(ch)]) - ToByte(kBackground[ch])) > 2)
                    return false;
            return true;
        };
        int missing = 0;
        for (Velka::GameObject* go : objects)
        {
            bool ok = false;
            const Vector3f screen = camera->WorldToScreenPoint(go->QueryComponentTransform()->GetPosition(), &ok);
            bool drawn = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    drawn |= !isBackground(int(screen.x) + dx, int(screen.y) + dy);
            // A centre that does not project counts as missing too, so a bad projection cannot
            // make this check pass.
            missing += ok && drawn ? 0 : 1;
        }
        EXPECT_EQ(missing, 0) << count << " cubes: cubes missing from the unbatched picture";

        // The same picture within 2 per channel; the CPU transform may move
        // an edge pixel across an edge, so a few such pixels are allowed.
        int differing = 0;
        // Counts pixels, not channels: the break leaves the channel loop at the first one that
        // differs by more than 2.
        for (size_t pixel = 0; pixel < size_t(kSize) * kSize; ++pixel)
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(int(pictures[1][pixel * 4 + size_t(ch)]) - int(expected[pixel * 4 + size_t(ch)])) > 2)
                {
                    ++differing;
                    break;
                }
        // At a picture size of 64 this allows 8 of 4096 pixels, too few to hide a misplaced cube
        // in the smaller grids, where a cube covers far more than that.
        EXPECT_LE(differing, kSize / 8) << count << " cubes: pixels where the batched picture differs";
        if (differing > kSize / 8)
        {
            WritePicture("unbatched-" + std::to_string(count), expected);
            WritePicture("batched-" + std::to_string(count), pictures[1]);
        }
        // The objects of one round go before the next round begins. The results still hold
        // pointers to their renderers but are not used again; they end with this iteration.
        for (Velka::GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
}

// Has the camera make its depth texture from the ShadowCaster pass, then checks three things: the
// depths in it, that the frame handed the texture back, and that the colour picture is undisturbed
// by the extra pass.
TEST_F(MesaRenderLoopTest, DepthTextureHoldsTheCubesDepthAndThePoolIsEmptyAfterTheFrame)
{
    UseRenderTexturePool();
    Shader* shader = MakeShader(LitShaderText(ShadowCasterPassText()));
    ASSERT_TRUE(shader->IsSupported());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // Near and far close in, so a misplaced face moves the depth by more
    // than the tolerance.
    camera->SetNear(1.0f);
    camera->SetFar(20.0f);
    // Asking for the depth texture is what makes the camera take a temporary from the pool; the
    // test finds that texture through the recording wrapper, since the camera lets go of it at the
    // end of the frame.
    camera->SetDepthTextureMode(1);

    CullResults results;
    results.isValid = true;
    results.sceneCullingParameters.renderPath = 1; // forward
    ActiveLight sun;
    sun.lightType = 1;
    results.activeLights.lights.push_back(sun);
    // The light shines straight at the front faces, so n.l is 1 and the colours expected further
    // down are simply colour * (0.8 + ambient).
    g_LightValues[&results.activeLights.lights[0]] = {Vector4f(0, 0, -1, 0), Vector3f(0.8f, 0.8f, 0.8f)};
    // At different distances, so each draw's own transform shows.
    const ColorRGBAf red(1.0f, 0.2f, 0.2f, 1), green(0.2f, 1.0f, 0.4f, 1);
    AddCube(results, shader, Vector3f(-1.5f, 0, 0), red);
    AddCube(results, shader, Vector3f(1.5f, 0, 3), green);

    const std::vector<uint8_t> pixels = RenderAndReadBack(*camera, results);

    // Exactly one temporary: the depth texture. Any other texture taken during the frame would
    // make this fail before the wrong texture is examined.
    ASSERT_EQ(g_TempsHandedOut.size(), 1u);
    RenderTexture* texture = g_TempsHandedOut[0];
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), std::string("Camera DepthTexture"));
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatDepth);
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormatWithStencil);
    EXPECT_EQ(camera->GetDepthTexture(), nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    // Released is not destroyed: the pool keeps the texture on its free list, and that is why its
    // depth can still be read back below, after the frame has ended.
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 1);

    // Window depth of view distance z: f (z - n) / (z (f - n)); the clear
    // leaves the far value.
    const float n = camera->GetNear(), f = camera->GetFar();
    // With near 1 and far 20, the near cube's front at distance 9 gives 20 * 8 / (9 * 19) =
    // 0.9357, and the far one at 12 gives 20 * 11 / (12 * 19) = 0.9649. The two are 0.029 apart,
    // far more than the tolerance of 0.001, so swapped transforms are noticed.
    const auto windowDepth = [&](float z) { return f * (z - n) / (z * (f - n)); };
    struct DepthProbe
    {
        const char* what;
        Vector3f world;
        float expected;
    };
    const DepthProbe probes[] = {
        {"near cube front", Vector3f(-1.5f, 0, -1), windowDepth(9.0f)},
        {"far cube front", Vector3f(1.5f, 0, 2), windowDepth(12.0f)},
        {"background", Vector3f(0, 3.5f, -1), 1.0f},
    };
    const std::vector<float> depth = ReadDepth(*texture);
    bool failed = false;
    for (const DepthProbe& p : probes)
    {
        bool ok = false;
        const Vector3f screen = camera->WorldToScreenPoint(p.world, &ok);
        ASSERT_TRUE(ok) << p.what;
        const int x = int(screen.x), y = int(screen.y);
        ASSERT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << p.what;
        const float seen = depth[size_t(y) * kSize + size_t(x)];
        EXPECT_NEAR(seen, p.expected, 1e-3f) << p.what << " at " << x << "," << y;
        // Written as a negated <= so that a NaN counts as a failure and the picture is written for
        // it as well.
        failed |= !(std::fabs(seen - p.expected) <= 1e-3f);
    }
    if (failed)
        WriteDepthPng(depth);

    // The colour pass still lands in the camera's own target after the
    // depth texture's: front faces lit head-on.
    const float lit = 0.8f + g_Ambient.x;
    ExpectProbes(*camera, pixels,
                 {{"near cube colour", Vector3f(-1.5f, 0, -1), Vector3f(red.r, red.g, red.b) * lit},
                  {"far cube colour", Vector3f(1.5f, 0, 2), Vector3f(green.r, green.g, green.b) * lit},
                  {"background colour", Vector3f(0, 3.5f, -1), kBackground}});
}

// A directional light straight down -z over three cubes: its one-cascade
// map holds the cubes' front depth where they stand and the cleared 1
// elsewhere, and the pool has the map back once it is released.
TEST_F(MesaRenderLoopTest, DirectionalShadowMapHoldsTheCastersDepth)
{
    // The pool is needed here but the recording wrapper and the player's loop services are not, so
    // this does not go through UseRenderTexturePool.
    CreateRenderBufferManager();
    Shader* shader = MakeShader(LitShaderText(ShadowCasterPassText()));
    ASSERT_TRUE(shader->IsSupported());
    CullResults results;
    ActiveLight light;
    ShadowMapJobData data(results, light, nullptr);
    const float xs[] = {-4.0f, 0.0f, 4.0f};
    std::vector<AABB> bounds;
    // The caster infos keep pointers to elements of this vector. Reserving the full size up front
    // keeps push_back from reallocating and leaving the earlier pointers dangling.
    bounds.reserve(std::size(xs));
    for (const float x : xs)
    {
        MeshRenderer* cube = AddCube(results, shader, Vector3f(x, 0, 0), ColorRGBAf(1, 1, 1, 1));
        Velka::Material* material = cube->GetMaterial(0);
        ShadowCasterRenderer r;
        r.renderer = cube;
        r.materialCount = 1;
        data.casterRenderers.push_back(r);
        ShadowCasterPass pass;
        pass.shader = shader;
        pass.material = material;
        data.casterPasses.push_back(pass);
        bounds.push_back(static_cast<BaseRenderer*>(cube)->GetTransformInfo().worldAABB);
        ShadowCasterInfo info;
        info.worldAABB = &bounds.back();
        // Each caster has one renderer and one pass, so all three lists run in step: caster i uses
        // renderer i and the pass range from i up to, but not including, i + 1. The index is read
        // before the info itself is pushed.
        info.rendererIndex = int(data.casters.size());
        info.passBegin = int(data.casters.size());
        info.passEnd = info.passBegin + 1;
        data.casters.push_back(info);
    }
    data.lightType = kShadowLightDirectional;
    data.width = data.height = kSize;
    data.format = kRTFormatDepth;
    data.light.shadowType = data.shadowType = 1;
    // With no bias the map holds the plain geometric depth, so the expected value needs no
    // correction.
    data.shadowBias = 0.0f;
    // A single cascade that fills the whole map, so a texel's position in the map follows from the
    // one orthographic projection below.
    data.cascadeCount = data.cascadeColumns = data.cascadeRows = 1;
    data.cascadeWidth = data.cascadeHeight = kSize;
    // The shadow camera at z = 10 looking down -z over 16 x 16 world units.
    const float nearPlane = 0.1f, farPlane = 20.0f;
    ShadowCascadeInfo& cascade = data.cascades[0];
    cascade.enabled = true;
    cascade.viewMatrix.SetTranslate(Vector3f(0, 0, -10));
    cascade.projectionMatrix.SetOrtho(-8, 8, -8, 8, nearPlane, farPlane);
    // World units per texel: 16 units over 64 texels is 0.25.
    cascade.texelSizeX = cascade.texelSizeY = 16.0f / kSize;
    cascade.orthoNear = nearPlane;
    cascade.orthoFar = farPlane;

    m_Device->BeginFrame();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    RenderTexture* map = RenderShadowMapTexture(data, context);
    ASSERT_NE(map, nullptr);
    // Read inside the frame and before the map is released, while its contents are certain to be
    // those just drawn.
    const std::vector<float> depth = ReadDepth(*map);
    m_Device->EndFrame();

    // The cubes' faces towards the light, at their boxes' top z.
    const float front = (10.0f - (bounds[0].GetCenter().z + bounds[0].GetExtent().z) - nearPlane) / (farPlane - nearPlane);
    // Maps -8..8 world units to 0..64 texels: -4 gives 16, 0 gives 32, 4 gives 48. World x -2
    // gives texel 24, midway between the left cube's edge at -3 and the middle cube's at -1, and y
    // 3 gives 44, above the cubes' tops at 1.
    const auto texel = [](float world) { return int((world + 8.0f) / 16.0f * kSize); };
    struct DepthProbe
    {
        const char* what;
        int x, y;
        float expected;
    };
    // Orthographic depth is linear in distance. The faces are at z 1, 9 units from the light's
    // view point, so front is (9 - 0.1) / 19.9 = 0.447, well away from the cleared 1 that the gaps
    // must show.
    const DepthProbe probes[] = {
        {"left cube", texel(-4), texel(0), front},     {"middle cube", texel(0), texel(0), front},
        {"right cube", texel(4), texel(0), front},     {"between the cubes", texel(-2), texel(0), 1.0f},
        {"above the cubes", texel(0), texel(3), 1.0f}, {"the inset border", 0, 0, 1.0f},
    };
    bool failed = false;
    for (const DepthProbe& p : probes)
    {
        const float seen = depth[size_t(p.y) * kSize + size_t(p.x)];
        EXPECT_NEAR(seen, p.expected, 0.01f) << p.what << " at " << p.x << "," << p.y;
        failed |= !(std::fabs(seen - p.expected) <= 0.01f);
    }
    if (failed)
        WriteDepthPng(depth);
    // The map may still be the active render target after it was drawn, so the active target is
    // cleared before the map goes back to the pool.
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(map);
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
}

// One buffer runs before the opaque objects and one after. The order is visible in the picture:
// the lit cube survives the buffer's clear because it is drawn later, while the camera's own
// background does not.
TEST_F(MesaRenderLoopTest, CommandBuffersAtCameraEventsClearAndDrawIntoTheCamerasTarget)
{
    UseRenderTexturePool();
    Shader* lit = MakeShader(LitShaderText());
    Shader* unlit = MakeShader(UnlitShaderText());
    ASSERT_TRUE(lit->IsSupported());
    ASSERT_TRUE(unlit->IsSupported());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);

    CullResults results;
    results.isValid = true;
    results.sceneCullingParameters.renderPath = 1; // forward
    ActiveLight sun;
    sun.lightType = 1;
    results.activeLights.lights.push_back(sun);
    g_LightValues[&results.activeLights.lights[0]] = {Vector4f(0, 0, -1, 0), Vector3f(0.8f, 0.8f, 0.8f)};
    const ColorRGBAf red(1.0f, 0.2f, 0.2f, 1);
    AddCube(results, lit, Vector3f(-1.5f, 0, 0), red);

    // Before the opaque objects: a green clear over the camera's own, and a
    // temporary that the buffer never releases. After them: a yellow cube.
    auto* before = VELKA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
    // Left unreleased on purpose by the buffer's commands, so the checks at the end can show that
    // the frame itself returns what a buffer still holds.
    before->AddGetTemporaryRT(Corvex::FastPropertyName("_Scratch").index, 16, 16, 0, 0, 1, 0, 1);
    before->AddClearRenderTarget(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    auto* after = VELKA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
    Matrix4x4f at;
    at.SetTranslate(Vector3f(1.5f, 0, 0));
    // The mesh is drawn by matrix alone, without any game object or entry in the visible list, so
    // this cube can come from nowhere but the command buffer.
    after->AddDrawMesh(at, MakeFaceNormalCube(), MakeMaterial(unlit, ColorRGBAf(1, 1, 0, 1)), 0, -1, nullptr);
    camera->AddCommandBuffer(kCameraEventBeforeForwardOpaque, before);
    camera->AddCommandBuffer(kCameraEventAfterForwardOpaque, after);
    // Gives up the reference from creation. The camera holds its own from AddCommandBuffer on, and
    // the test still reaches the buffer through the camera after the frame.
    before->Release();
    after->Release();

    GetRenderManager().SetCurrentCamera(camera);
    const std::vector<uint8_t> pixels = RenderAndReadBack(*camera, results);

    const float lit01 = 0.8f + g_Ambient.x;
    ExpectProbes(*camera, pixels,
                 {{"lit cube", Vector3f(-1.5f, 0, -1), Vector3f(red.r, red.g, red.b) * lit01},
                  {"buffer's cube", Vector3f(1.5f, 0, -1), Vector3f(1, 1, 0)},
                  {"buffer's clear", Vector3f(0, 3.5f, -1), Vector3f(0, 1, 0)}});
    // The buffer's temporary lived through the frame and went back after it.
    ASSERT_EQ(camera->GetCommandBuffers(kCameraEventBeforeForwardOpaque).size(), 1u);
    EXPECT_TRUE(camera->GetCommandBuffers(kCameraEventBeforeForwardOpaque)[0]->GetTemporaries().empty());
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    // One free texture is the 16 x 16 scratch: it was really allocated, then returned.
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 1);
    camera->RemoveAllCommandBuffers();
}

// The camera's filters on a camera with a target texture: the scene is drawn
// into a pool texture and the filters write the target. The cube sits above
// the centre, so a picture turned upside down misses the probes.
class MesaImageFilterTest : public MesaRenderLoopTest
{
protected:
    void SetUp() override
    {
        MesaRenderLoopTest::SetUp();
        if (m_Device == nullptr)
            return;
        // The player's wiring: the pool sizes camera-relative textures by the
        // current camera, and materials bind textures by their shader facts.
        InstallHookRows(CameraHookRows());
        // The whole group is copied and one entry replaced, so the other shader hooks go on
        // working. The copy saved here is what TearDown restores.
        m_SavedShadersHooks = GetShadersHooks();
        ShadersHooks shaders = m_SavedShadersHooks;
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);
        // After the camera's rows, so that the recording wrapper is put over the services that are
        // finally in use.
        UseRenderTexturePool();
        // The mapper holds the copy shader under its name for the code that blits without a
        // material of its own. Other tests reach the same mapper through this manager slot, and
        // the base TearDown empties the slot.
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper);
        Shader* copy = MakeShader(BlitShaderText("Hidden/BlitCopy", "c"));
        copy->AwakeFromLoad(kDefaultAwakeFromLoad);
        mapper->AddShader(*copy);
        Shader* invert = MakeShader(BlitShaderText("Test/Invert", "vec4(1.0 - c.rgb, 1.0)"));
        ASSERT_TRUE(copy->IsSupported());
        ASSERT_TRUE(invert->IsSupported());
        g_InvertMaterial = MakeMaterial(invert, ColorRGBAf(1, 1, 1, 1));
        m_Lit = MakeShader(LitShaderText());
        ASSERT_TRUE(m_Lit->IsSupported());
        m_Target = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        // The same size as the fixture's pictures, so ReadBack and the probes' pixel arithmetic
        // fit it unchanged.
        m_Target->SetWidth(kSize);
        m_Target->SetHeight(kSize);
        m_Target->SetDepthFormat(kDepthFormatWithStencil);
        ASSERT_TRUE(m_Target->Create());
        m_Camera = MakeCamera();
        ASSERT_NE(m_Camera, nullptr);
        // Replaces the surfaces MakeCamera set. From here on the picture is found in m_Target and
        // not in m_Color, which is why these tests read through RenderAndReadTarget.
        m_Camera->SetTargetTexture(m_Target);

        m_Results.isValid = true;
        m_Results.sceneCullingParameters.renderPath = 1; // forward
        ActiveLight sun;
        sun.lightType = 1;
        m_Results.activeLights.lights.push_back(sun);
        // The key is the address of an element of m_Results, which lives as long as the test. A
        // local CullResults here would leave the key dangling.
        g_LightValues[&m_Results.activeLights.lights[0]] = {Vector4f(0, 0, -1, 0), Vector3f(0.8f, 0.8f, 0.8f)};
        AddCube(m_Results, m_Lit, Vector3f(-1.5f, 1.5f, 0), kRed);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the base last, as it stops the device and
        // drops the scene.
        SetShadersHooks(m_SavedShadersHooks);
        UninstallHookRows(CameraHookRows());
        MesaRenderLoopTest::TearDown();
    }
    // Makes the camera the current one before it renders, since the pool sizes camera-relative
    // textures by it. The target is made active again before reading because filters and copies
    // may leave another texture bound.
    std::vector<uint8_t> RenderAndReadTarget()
    {
        m_Device->BeginFrame();
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Camera->Render(m_Results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
        RenderTexture::SetActive(m_Target);
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }
    static Vector3f Inverted(const Vector3f& c) { return Vector3f(1 - c.x, 1 - c.y, 1 - c.z); }
    // The sun meets the front face head-on, so the factor is 0.8 + 0.1 = 0.9 and the colour (0.9,
    // 0.18, 0.18); inverted it is (0.1, 0.82, 0.82), far from the plain one in each channel.
    Vector3f LitRed() const { return Vector3f(kRed.r, kRed.g, kRed.b) * (0.8f + g_Ambient.x); }

    const ColorRGBAf kRed{1.0f, 0.2f, 0.2f, 1};
    ShadersHooks m_SavedShadersHooks;
    Shader* m_Lit = nullptr;
    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
    // A member, because g_LightValues refers to the lights inside it by address.
    CullResults m_Results;
};

TEST_F(MesaImageFilterTest, AFinalFilterWritesTheInvertedPictureIntoTheTargetTexture)
{
    // The last flag is what the next test sets for a filter that runs after the opaque objects;
    // with it off, the filter runs on the finished picture.
    m_Camera->AddImageFilter(ImageFilter{nullptr, &InvertFilter, false, false});
    const std::vector<uint8_t> pixels = RenderAndReadTarget();

    ExpectProbes(
        *m_Camera, pixels,
        {{"cube", Vector3f(-1.5f, 1.5f, -1), Inverted(LitRed())}, {"background", Vector3f(1.5f, -2.0f, -1), Inverted(kBackground)}});
    // One call, from the camera's scene texture (a pool texture of the
    // camera's size) into the target; nothing is left out of the pool.
    ASSERT_EQ(g_FilterCalls.size(), 1u);
    ASSERT_NE(g_FilterCalls[0].first, nullptr);
    EXPECT_NE(g_FilterCalls[0].first, m_Target);
    EXPECT_EQ(g_FilterCalls[0].first->GetName(), std::string("ImageEffects Temp"));
    EXPECT_EQ(g_FilterCalls[0].first->GetWidth(), kSize);
    EXPECT_EQ(g_FilterCalls[0].second, m_Target);
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    // While filters are on, the scene goes to a pool texture; after the frame the camera must name
    // its real target again and not that temporary.
    EXPECT_EQ(m_Camera->GetCurrentTargetTexture(), m_Target);
}

TEST_F(MesaImageFilterTest, AnOpaqueFilterRunsBeforeTheTransparentObjects)
{
    Shader* unlit = MakeShader(UnlitShaderText());
    ASSERT_TRUE(unlit->IsSupported());
    MeshRenderer* glass = AddCube(m_Results, unlit, Vector3f(1.5f, 1.5f, 0), ColorRGBAf(1, 1, 0, 1));
    // Queue 3000 moves the cube among the transparent objects, so it is drawn after the opaque
    // filter. Its material belongs to it alone, so the other cube's queue is not changed.
    glass->GetMaterial(0)->SetCustomRenderQueue(3000);
    m_Camera->AddImageFilter(ImageFilter{nullptr, &InvertFilter, false, true});
    const std::vector<uint8_t> pixels = RenderAndReadTarget();

    // The opaque cube and the background are inverted; the transparent cube,
    // drawn after the filter, is not.
    ExpectProbes(*m_Camera, pixels,
                 {{"opaque cube", Vector3f(-1.5f, 1.5f, -1), Inverted(LitRed())},
                  {"transparent cube", Vector3f(1.5f, 1.5f, -1), Vector3f(1, 1, 0)},
                  {"background", Vector3f(1.5f, -2.0f, -1), Inverted(kBackground)}});
    ASSERT_EQ(g_FilterCalls.size(), 1u);
    EXPECT_NE(g_FilterCalls[0].second, m_Target); // the opaque run writes the second texture; a copy reaches the target
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);

    // Removal goes by value: a second, equal ImageFilter is passed, not the one that was added.
    // Equality has to cover the flags as well as the callback for filters that differ only there.
    m_Camera->RemoveImageFilter(ImageFilter{nullptr, &InvertFilter, false, true});
    g_FilterCalls.clear();
    // A second frame without the filter shows that it leaves no trace: no call is recorded and the
    // colours are the uninverted ones.
    const std::vector<uint8_t> plain = RenderAndReadTarget();
    EXPECT_TRUE(g_FilterCalls.empty());
    ExpectProbes(*m_Camera, plain,
                 {{"opaque cube", Vector3f(-1.5f, 1.5f, -1), LitRed()}, {"background", Vector3f(1.5f, -2.0f, -1), kBackground}});
}

// Follows the camera's target through its changes: set in SetUp, cleared, set again by ID, and
// finally dropped with the camera. At each step the manager's two camera lists and the camera's
// surfaces must agree.
TEST_F(MesaImageFilterTest, ATargetTextureMovesTheCameraOffScreenAndIsReleasedWithIt)
{
    // Set up with the target: off screen, drawing into the texture's surfaces.
    const RenderManager& manager = GetRenderManager();
    ASSERT_EQ(manager.GetOffscreenCameras().size(), 1u);
    EXPECT_EQ(manager.GetOnscreenCameras().size(), 0u);
    EXPECT_EQ(m_Camera->GetTargetTexture().GetInstanceID(), m_Target->GetInstanceID());
    EXPECT_EQ(m_Camera->GetTargetBufferTexture(0), m_Target);
    EXPECT_TRUE(m_Camera->GetTargetColorBuffer() == m_Target->GetColorSurfaceHandle());
    EXPECT_TRUE(m_Camera->GetTargetDepthBuffer() == m_Target->GetDepthSurfaceHandle());

    // Clearing the target texture sends the camera to the device's back buffer. It does not bring
    // back the surfaces MakeCamera had given it.
    m_Camera->SetTargetTexture(nullptr);
    EXPECT_EQ(manager.GetOffscreenCameras().size(), 0u);
    EXPECT_EQ(manager.GetOnscreenCameras().size(), 1u);
    RenderSurfaceHandle back;
    m_Device->GetBackBufferColorSurface(&back);
    EXPECT_TRUE(m_Camera->GetTargetColorBuffer() == back);
    EXPECT_EQ(m_Camera->GetTargetBufferTexture(0), nullptr);

    // By instance ID, as stored scenes and scripts name it.
    m_Camera->SetTargetTextureID(m_Target->GetInstanceID());
    EXPECT_EQ(m_Camera->GetTargetBufferTexture(0), m_Target);
    ASSERT_EQ(manager.GetOffscreenCameras().size(), 1u);
    ASSERT_TRUE(m_Target->IsCreated());
    // Destroying the camera releases the surfaces of its target, but the RenderTexture object
    // lives on, and so the test can still ask it whether it is created. The member is set to null
    // so that nothing uses the dead camera.
    DestroyObjectHighLevel(&m_Camera->GetGameObject());
    m_Camera = nullptr;
    EXPECT_FALSE(m_Target->IsCreated());
    EXPECT_EQ(manager.GetOffscreenCameras().size(), 0u);
}

// The opposite order of the test before: the texture goes first, while a camera still points at
// it. The camera must notice, log one error and fall back to the screen.
TEST_F(MesaImageFilterTest, ADestroyedTargetTextureSendsTheCameraBackToTheScreen)
{
    RenderSurfaceHandle back;
    m_Device->GetBackBufferColorSurface(&back);
    {
        // The capture covers the destruction alone, so the exact comparison with one message is
        // not disturbed by anything logged in the frame below.
        LogCapture log;
        DestroyObjectHighLevel(m_Target);
        m_Target = nullptr;
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Releasing render texture that is set as Camera.targetTexture!"});
    }
    EXPECT_TRUE(m_Camera->GetTargetTexture().IsNull());
    EXPECT_TRUE(m_Camera->GetTargetColorBuffer() == back);
    EXPECT_EQ(m_Camera->GetTargetBufferTexture(0), nullptr);
    EXPECT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);
    // It renders to the screen, reaching nothing of the texture.
    m_Device->BeginFrame();
    m_Camera->Render(m_Results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
    m_Device->EndFrame();
    EXPECT_EQ(m_Camera->GetCurrentTargetTexture(), nullptr);
}

// A grab pass, wired as in the player (the camera's and the render
// textures' installers): the grab cube's material samples the grabbed
// screen at its own pixels and tints it, so through it the lit cube and the
// background show tinted.
TEST_F(MesaImageFilterTest, AGrabPassDrawsTheGrabbedScreenTinted)
{
    // Installed for this test alone and taken out again below, after the grabbed textures have
    // been released.
    InstallHookRows(RenderTextureHookRows());
    // The grabbed picture is sampled at gl_FragCoord / 64, the fragment's own place on the screen,
    // so the cube acts as a tinted window. The divisor is a literal and has to match kSize.
    const std::string text =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _GrabTexture;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = vec4(texture(_GrabTexture, gl_FragCoord.xy / 64.0).rgb * vec3(1.0, 0.5, 0.25), 1.0); }\n"
        "#endif\n\"";
    Shader* grab =
        MakeShader("Shader \"Test/GrabTint\" { SubShader { GrabPass { } Pass { Cull Off "
                   "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " +
                   text + " } } Program \"fp\" { SubProgram \"glcore \" { SetTexture 0 [_GrabTexture] 2D 0 " + text + " } } } } }");
    ASSERT_TRUE(grab->IsSupported());
    // The window spans x -1.5 to 0.5 with its front at z -4, 6 units from the camera. Queue 3000
    // draws it after the opaque cube, so that the cube is already in the picture that is grabbed.
    MeshRenderer* lens = AddCube(m_Results, grab, Vector3f(-0.5f, 1.5f, -3), ColorRGBAf(1, 1, 1, 1));
    lens->GetMaterial(0)->SetCustomRenderQueue(3000);
    const std::vector<uint8_t> pixels = RenderAndReadTarget();
    // The grab textures are let go while the render-texture rows are still installed, and before
    // the pool is checked for textures in use.
    Corvex::GrabPass::ReleaseTextures();
    UninstallHookRows(RenderTextureHookRows());

    const auto tinted = [](const Vector3f& c) { return Vector3f(c.x, c.y * 0.5f, c.z * 0.25f); };
    // Seen from z -10, the point (-1.2, 1.5, -4) lies in line with (-1.8, 2.25, -1), which is on
    // the red cube's front; (0.3, 1.5, -4) lines up with x 0.45, past the cube's edge at -0.5, so
    // the background is behind it. The third probe passes z -4 at x -1.53, just left of the
    // window, and must show the cube untinted.
    ExpectProbes(*m_Camera, pixels,
                 {{"lit cube through the grab cube", Vector3f(-1.2f, 1.5f, -4), tinted(LitRed())},
                  {"background through the grab cube", Vector3f(0.3f, 1.5f, -4), tinted(kBackground)},
                  {"lit cube", Vector3f(-2.3f, 0.8f, -1), LitRed()},
                  {"background", Vector3f(1.5f, -2.0f, -1), kBackground}});
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
}

// A super-sized screenshot, wired as in the player (the camera library's
// installer): the render manager's on-screen camera, orthographic at one
// world unit a pixel, sees a one-pixel white line whose left edge sits a
// quarter pixel right of a pixel boundary. Each tile of a factor-2 capture
// renders the cameras jittered by its sub-pixel position, so the tiles
// shifted half a pixel see the line one pixel further on.
class MesaScreenshotTest : public MesaRenderLoopTest
{
protected:
    void SetUp() override
    {
        MesaRenderLoopTest::SetUp();
        if (m_Device == nullptr)
            return;
        InstallHookRows(CameraHookRows());
        // The base fixture's light hooks take the address of activeLights.lights[0]. This scene
        // has no light, so they are replaced by an empty group.
        SetCameraHookGroup(&CameraHooks::renderLoopLights, CameraRenderLoopLightHooks{});
        m_SavedDeviceHooks = GetGfxDeviceHooks();
        GfxDeviceHooks device = m_SavedDeviceHooks;
        // Gives the screen the same size as the test pictures. A plain function pointer is needed
        // here; the lambda captures nothing, and kSize as a constant needs no capture.
        device.screenSize = [](int& width, int& height) {
            width = height = kSize;
            return true;
        };
        SetGfxDeviceHooks(device);
        CreateRendererScene();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The scene's objects go first, then the renderer scene that tracks them, then the
            // hooks. The base TearDown follows with the device still alive.
            ResetScene();
            DestroyRendererScene();
            SetGfxDeviceHooks(m_SavedDeviceHooks);
            UninstallHookRows(CameraHookRows());
        }
        MesaRenderLoopTest::TearDown();
    }
    // Adds a quad one unit wide and 80 high at z 0. The height goes beyond the 64 units the camera
    // sees, so each row of the picture crosses the line and the vertical jitter makes no
    // difference.
    void AddLine(Shader* shader, float left)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        const Vector3f positions[4] = {{left, -40, 0}, {left + 1, -40, 0}, {left + 1, 40, 0}, {left, 40, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetVertices(positions, 4);
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
        mesh->UploadMeshData(false);
        Velka::GameObject* go = CreateGameObjectWithHideFlags("line", true, 0, "Transform", nullptr);
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        ASSERT_NE(renderer, nullptr) << error;
        renderer->OnMeshChanged(PPtr<Mesh>(mesh));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(MakeMaterial(shader, ColorRGBAf(1, 1, 1, 1))), 0);
    }
    // Reads a pixel as one 32-bit value, which needs a four-byte image format. The values are
    // compared for equality alone, so the order of the channels does not matter.
    static uint32_t Pixel(const Image& image, int x, int y) { return reinterpret_cast<const uint32_t*>(image.GetRowPtr(y))[x]; }

    GfxDeviceHooks m_SavedDeviceHooks;
};

TEST_F(MesaScreenshotTest, AFactorTwoScreenshotSamplesTheLineAtTheJitteredTiles)
{
    Shader* unlit = MakeShader(UnlitShaderText());
    ASSERT_TRUE(unlit->IsSupported());
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetOrthographic(true);
    // The orthographic size is half the height: 32 gives 64 units over 64 pixels, one unit a
    // pixel, with world x 0 at the boundary between pixels 31 and 32.
    camera->SetOrthographicSize(kSize / 2.0f);
    ASSERT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);
    // The line covers 32.25 to 33.25 in pixel units: centre 32.5 is inside and 33.5 is not.
    // Shifted right by half a pixel it covers 32.75 to 33.75, and the two centres change roles.
    AddLine(unlit, 0.25f);

    m_Device->BeginFrame();
    RenderAllCameras();
    // The factor-1 capture is the reference for the tiles of the factor-2 one, taken in the same
    // frame from the same scene.
    Image* plain = CaptureScreenshotImage(1);
    Image* super = CaptureScreenshotImage(2);
    m_Device->EndFrame();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(super, nullptr);
    ASSERT_EQ(super->GetWidth(), 2 * kSize);
    ASSERT_EQ(super->GetHeight(), 2 * kSize);

    // The line covers pixel centre 32.5 of the plain picture, and 33.5 once
    // shifted half a pixel right.
    const int y = kSize / 2;
    const uint32_t line = Pixel(*plain, kSize / 2, y);
    const uint32_t background = Pixel(*plain, kSize / 2 + 1, y);
    EXPECT_NE(line, background);
    EXPECT_EQ(Pixel(*plain, kSize / 2 - 1, y), background);

    // The tile of no jitter (column 1, row 1) is the plain picture; the
    // tiles of column 0 see the line a pixel to the right.
    int unjitteredDifferences = 0;
    // Tiles are interleaved: plain pixel (px, py) corresponds to the 2 x 2 block at (2 px, 2 py),
    // and the member at offset (1, 1) is the unjittered one. It must match the plain picture at
    // each pixel, not just near the line.
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px)
            unjitteredDifferences += Pixel(*super, 2 * px + 1, 2 * py + 1) != Pixel(*plain, px, py);
    EXPECT_EQ(unjitteredDifferences, 0);
    for (int row = 0; row < 2; ++row)
    {
        const int sy = 2 * y + row;
        // In numbers: super column 65 (plain pixel 32) shows the line and 67 (plain pixel 33) does
        // not, while column 66, the shifted tile's pixel 33, does. Both rows of the block are
        // checked, as the horizontal offset must not depend on the row.
        EXPECT_EQ(Pixel(*super, 2 * (kSize / 2) + 1, sy), line) << row;
        EXPECT_EQ(Pixel(*super, 2 * (kSize / 2 + 1) + 1, sy), background) << row;
        EXPECT_EQ(Pixel(*super, 2 * (kSize / 2 + 1), sy), line) << row << ": the jittered tile sees the line a pixel on";
        EXPECT_NE(Pixel(*super, 2 * (kSize / 2 + 1), sy), Pixel(*plain, kSize / 2 + 1, y)) << row;
    }
    // The capture leaves the camera's projection as its settings give it.
    Matrix4x4f after = camera->GetProjectionMatrix();
    // Computes the matrix afresh from the camera's settings. If the capture had left its jitter in
    // the projection, the copy taken before this call would differ.
    camera->ResetProjectionMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], camera->GetProjectionMatrix()[i]) << i;
    // The captured images belong to the caller and are deleted with the label they are expected to
    // carry.
    VELKA_DELETE(plain, kMemNewDelete);
    VELKA_DELETE(super, kMemNewDelete);
}

// Cube render textures drawn face by face with a material, and blended.
class MesaCubemapTest : public MesaImageFilterTest
{
protected:
    // Makes a cube texture of colour surfaces alone, optionally with a mip chain. A creation
    // failure is reported by EXPECT, as the function has to return a value.
    RenderTexture* MakeCube(int size, bool mips)
    {
        auto* cube = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        cube->SetWidth(size);
        cube->SetHeight(size);
        cube->SetDimension(kTexDimCube);
        cube->SetMipMap(mips);
        cube->SetDepthFormat(kDepthFormatNone);
        EXPECT_TRUE(cube->Create());
        return cube;
    }
    // The texel of one face and level, read through the active target.
    std::array<int, 4> Texel(RenderTexture& cube, int face, int level, int x, int y)
    {
        // Each level halves the edge, but not below 1: a size of 8 gives 8, 4, 2, 1. The image has
        // the size of the level, so x and y must stay within it.
        const int size = std::max(cube.GetWidth() >> level, 1);
        // Face and level are chosen by making them the active target, which stays set on return.
        // Code after a call must not count on the previous target.
        RenderTexture::SetActive(&cube, level, face);
        Image image(size, size, kTexFormatRGBA32);
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, size, size, 0, 0));
        const uint8_t* p = image.GetImageData() + (size_t(y) * size_t(size) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

// "_Level" per mip goes to the device as a per-draw value; the GLES device
// does not hand per-draw values to an immediate-mode draw, so the level is
// not read back here.
TEST_F(MesaCubemapTest, EveryFaceOfEveryLevelIsDrawnWithItsDirection)
{
    Shader* direction = MakeShader(CubeFaceShaderText("Test/CubeDirection", "", "", "", "vec4(dir * 0.5 + 0.5, 1.0)"));
    Shader* zero = MakeShader(CubeFaceShaderText("Test/CubeZero", "", "", "", "vec4(0.0)"));
    ASSERT_TRUE(direction->IsSupported());
    ASSERT_TRUE(zero->IsSupported());
    RenderTexture* cube = MakeCube(8, true);
    // 8, 4, 2 and 1 make four levels, the bound of the mip loop below.
    ASSERT_EQ(cube->CountMipmaps(), 4);
    RenderTexture* plain = MakeCube(8, false);
    m_Device->BeginFrame();
    // The zeros go in first so that a face or level the second call misses reads as 0 and not as
    // whatever the memory held.
    RenderCubemapFacesWithMaterial(MakeMaterial(zero, ColorRGBAf(1, 1, 1, 1)), 63, *cube);
    RenderCubemapFacesWithMaterial(MakeMaterial(direction, ColorRGBAf(1, 1, 1, 1)), 63, *cube);
    RenderCubemapFacesWithMaterial(MakeMaterial(zero, ColorRGBAf(1, 1, 1, 1)), 63, *plain);
    // The mask has one bit per face. 63 selects all six; without bit 4 it is 47, and face 4 must
    // keep the zeros.
    RenderCubemapFacesWithMaterial(MakeMaterial(direction, ColorRGBAf(1, 1, 1, 1)), 63 & ~(1 << 4), *plain);
    // Drawing the faces changes the active target; it has to be put back to none afterwards.
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    // Each face's own axis is constant over the face (+1 gives 255, -1
    // gives 0); its top-left texel looks towards its corner 0, so the other
    // two channels are near the corner's.
    const int axis[6] = {0, 0, 1, 1, 2, 2};
    for (int mip = 0; mip < 4; ++mip)
        for (int face = 0; face < 6; ++face)
        {
            const std::array<int, 4> texel = Texel(*cube, face, mip, 0, 0);
            const float* corner = kCubemapFaceCorners[face][0];
            const int size = 8 >> mip;
            for (int ch = 0; ch < 3; ++ch)
            {
                // The texel centre sits half a texel in from the corner.
                const float inset = ch == axis[face] ? 0.0f : 1.0f / float(size);
                // The centre of the corner texel is 1/size short of the corner on a -1..1 face. At
                // size 8 a corner value of 1 becomes 0.875, stored as 0.9375 or about 239; at size
                // 1 the inset is 1, the texel looks straight along the axis, and the channel is
                // 127.5.
                const float expected = (corner[ch] * (1.0f - inset)) * 0.5f + 0.5f;
                EXPECT_NEAR(texel[size_t(ch)], expected * 255.0f, 2.0f) << "face " << face << " level " << mip << " channel " << ch;
            }
        }
    // Face 4 was left out of the mask and keeps the zeros drawn before.
    const int full[6] = {255, 0, 255, 0, 255, 0};
    for (int face = 0; face < 6; ++face)
    {
        // A texel near the middle will do, as only the face's own axis is compared, and that is
        // the same all over the face.
        const std::array<int, 4> texel = Texel(*plain, face, 0, 3, 3);
        if (face == 4)
            EXPECT_EQ(texel, (std::array<int, 4>{0, 0, 0, 0})) << face;
        else
            EXPECT_NEAR(texel[size_t(axis[face])], full[face], 1) << face;
    }
    m_Device->EndFrame();
}

// Fills one cube with red and one with blue and blends them into a third, so the weight can be
// read straight from the red and blue channels.
TEST_F(MesaCubemapTest, BlendCubemapMixesTwoCubesByTheClampedWeight)
{
    Shader* colour = MakeShader(CubeFaceShaderText("Test/CubeColour", "_Color (\"Color\", Color) = (1,1,1,1)", "Vector 0 [_Color]",
                                                   "uniform vec4 _Color;\n", "_Color"));
    Shader* blend = MakeShader(
        CubeFaceShaderText("Hidden/CubeBlend", "_TexA (\"A\", Cube) = \"\" {} _TexB (\"B\", Cube) = \"\" {} _value (\"Value\", Float) = 0",
                           "SetTexture 0 [_TexA] CUBE 0 SetTexture 1 [_TexB] CUBE 1 Float 0 [_value]",
                           "uniform samplerCube _TexA;\nuniform samplerCube _TexB;\nuniform float _value;\n",
                           "mix(texture(_TexA, dir), texture(_TexB, dir), _value)"));
    ASSERT_TRUE(colour->IsSupported());
    ASSERT_TRUE(blend->IsSupported());
    RenderTexture* red = MakeCube(4, false);
    RenderTexture* blue = MakeCube(4, false);
    RenderTexture* out = MakeCube(4, false);
    m_Device->BeginFrame();
    // Without the blend shader nothing is drawn.
    EXPECT_FALSE(BlendCubemap(red, blue, 0.5f, *out));
    RenderCubemapFacesWithMaterial(MakeMaterial(colour, ColorRGBAf(1, 0, 0, 1)), 63, *red);
    RenderCubemapFacesWithMaterial(MakeMaterial(colour, ColorRGBAf(0, 0, 1, 1)), 63, *blue);
    // Registers the shader with the mapper that the image-filter fixture installed. BlendCubemap
    // returned false before this call and has to succeed after it.
    static_cast<ScriptMapper*>(GetManagerPtrFromContext(4))->AddShader(*blend);
    struct Case
    {
        float t;
        int red;
        int blue;
    } cases[] = {{0.25f, 191, 64}, {1.7f, 0, 255}, {-3.0f, 255, 0}};
    // 0.25 leaves 0.75 of red, 191, and 0.25 of blue, 64. The weights 1.7 and -3 must act like 1
    // and 0; unclamped, mix would run past the ends.
    for (const Case& c : cases)
    {
        ASSERT_TRUE(BlendCubemap(red, blue, c.t, *out)) << c.t;
        for (int face = 0; face < 6; ++face)
        {
            const std::array<int, 4> texel = Texel(*out, face, 0, 1, 2);
            EXPECT_NEAR(texel[0], c.red, 1) << "t " << c.t << " face " << face;
            EXPECT_NEAR(texel[2], c.blue, 1) << "t " << c.t << " face " << face;
        }
    }
    m_Device->EndFrame();
}
// Both deferred paths with their loops, the built-in deferred shaders and
// the player's texture services, into the target texture: the red cube has
// deferred and pre-pass passes that light it with an emission of half its
// colour, the green one only a forward pass and comes back to the forward
// loop. No light reaches the deferred lighting (the lights have no deferred
// values here), so the red cube shows the G-buffer's light buffer through
// the final pass, or the fake light buffer's nothing plus its emission.
class MesaDeferredPathTest : public MesaImageFilterTest
{
protected:
    void SetUp() override
    {
        MesaImageFilterTest::SetUp();
        if (m_Device == nullptr)
            return;
        // The capability flags are global. They are saved before DeriveDeferredSupport sets them
        // and TearDown restores them.
        m_SavedPrePass = gGraphicsCaps.hasPrePassRenderLoop;
        m_SavedDeferred = gGraphicsCaps.hasDeferredRenderLoop;
        gGraphicsCaps.DeriveDeferredSupport();
        // The base fixture's class list does not contain GraphicsSettings, so the class is
        // registered here, before the first object of it is produced.
        AddObjectModelClasses({[] {
            RegisterInitializeClassCallback(CLASS_ID(GraphicsSettings), &GraphicsSettings::RegisterClass, nullptr, nullptr, nullptr);
        }});
        m_Graphics = static_cast<GraphicsSettings*>(Object::Produce(CLASS_ID(GraphicsSettings), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(6, m_Graphics);
        m_Graphics->GetDeferred().m_Shader = MakeShader(DeferredShadingShaderText());
        m_Graphics->GetDeferredReflections().m_Shader = MakeShader(DeferredReflectionsShaderText());
        m_Graphics->GetLegacyDeferred().m_Shader = MakeShader(PrePassLightingShaderText());
        // Checked one by one with the shader's name in the message, as a built-in shader that does
        // not compile would otherwise show up as nothing more than a wrong colour.
        for (const PPtr<Shader>* builtin : {&m_Graphics->GetDeferred().m_Shader, &m_Graphics->GetDeferredReflections().m_Shader,
                                            &m_Graphics->GetLegacyDeferred().m_Shader})
            ASSERT_TRUE(static_cast<Shader*>(*builtin)->IsSupported()) << static_cast<Shader*>(*builtin)->GetName();
        Shader* deferred = MakeShader(DeferredCubeShaderText());
        ASSERT_TRUE(deferred->IsSupported());
        // Swaps the shader on the red cube that the base SetUp added as renderer 0. Its material
        // keeps the _Color set there. The green cube added next uses the forward-only shader.
        static_cast<MeshRenderer*>(m_Results.visibleRenderers[0].renderer)->GetMaterial(0)->SetShader(deferred);
        AddCube(m_Results, m_Lit, Vector3f(1.5f, 1.5f, 0), kGreen);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The loops are reset while the device and the pool still exist; both end in the base
            // TearDown.
            ResetDeferredRenderLoops();
            ResetPrePassRenderLoop();
            SetManagerPtrInContext(6, nullptr);
            gGraphicsCaps.hasPrePassRenderLoop = m_SavedPrePass;
            gGraphicsCaps.hasDeferredRenderLoop = m_SavedDeferred;
        }
        MesaImageFilterTest::TearDown();
    }
    // A shader with the passes of both deferred paths, written so that each path must end at half
    // the cube's colour when no light arrives. This lets the test use one expected value for both.
    static std::string DeferredCubeShaderText()
    {
        const std::string vertex = "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
                                   "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
                                   "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
                                   "in_NORMAL0; }\n#endif\n";
        // Builds one pass from its light mode, output declarations, body and additional fragment
        // bindings. The body finds the unit normal n, and the complete GLSL text stands in both
        // program blocks, as in the forward shaders.
        const auto pass = [&](const char* mode, const std::string& outputs, const std::string& body, const std::string& bindings) {
            const std::string glsl = "!!GL3x\n" + vertex +
                                     "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform sampler2D _LightBuffer;\n"
                                     "uniform vec4 _ScreenParams;\nin vec3 worldNormal;\n" +
                                     outputs + "void main() { vec3 n = normalize(worldNormal); " + body + " }\n#endif\n";
            return std::string("Pass { Tags { \"LightMode\" = \"") + mode +
                   "\" } Cull Off\nProgram \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"normal\" Normal "
                   "Matrix 0 [glstate_matrix_mvp] Matrix 4 [_Object2World] \"" +
                   glsl + "\" } }\nProgram \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] " + bindings + "\"" + glsl + "\" } }\n}\n";
        };
        const std::string mrt = "layout(location = 0) out vec4 SV_Target0;\nlayout(location = 1) out vec4 SV_Target1;\n"
                                "layout(location = 2) out vec4 SV_Target2;\nlayout(location = 3) out vec4 SV_Target3;\n";
        const std::string one = "layout(location = 0) out vec4 SV_Target0;\n";
        // The light buffer is kept as exp2(-light). The deferred pass stores its emission that
        // way: for red 1 it writes exp2(-0.5) = 0.707, which decodes to 0.5. The pre-pass final
        // pass decodes with -log2, so an unlit buffer value of 1 gives 0 and the colour is
        // multiplied by 0.5 alone. The floor of 1e-4 keeps log2 away from 0.
        return "Shader \"Test/DeferredCube\" {\nProperties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\nSubShader {\n" +
               pass("Deferred", mrt,
                    "SV_Target0 = _Color; SV_Target1 = vec4(0.0); SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);"
                    " SV_Target3 = vec4(exp2(-_Color.rgb * 0.5), 1.0);",
                    "") +
               pass("PrePassBase", one, "SV_Target0 = vec4(n * 0.5 + 0.5, 0.0);", "") +
               pass("PrePassFinal", one,
                    "vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb, vec3(1e-4)));"
                    " SV_Target0 = vec4(_Color.rgb * (0.5 + light), 1.0);",
                    "Vector 1 [_ScreenParams] SetTexture 0 [_LightBuffer] 2D 0 ") +
               "}\nFallback Off\n}\n";
    }
    const ColorRGBAf kGreen{0.2f, 1.0f, 0.4f, 1};
    GraphicsSettings* m_Graphics = nullptr;
    bool m_SavedPrePass = false, m_SavedDeferred = false;
};

TEST_F(MesaDeferredPathTest, DeferredObjectsShowTheirLightBufferAndForwardOnesTheForwardLoop)
{
    // Checked first, since without the loops the camera would fall back to forward and the picture
    // would say nothing about the deferred paths.
    ASSERT_NE(GetCameraHooks().renderLoop.renderDeferredLoop, nullptr);
    ASSERT_NE(GetCameraHooks().renderLoop.renderPrePassLoop, nullptr);
    const Vector3f halfRed = Vector3f(kRed.r, kRed.g, kRed.b) * 0.5f;
    const Vector3f litGreen = Vector3f(kGreen.r, kGreen.g, kGreen.b) * (0.8f + g_Ambient.x);
    for (int path : {3, 2})
    {
        SCOPED_TRACE(path == 3 ? "deferred shading" : "light pre-pass");
        m_Camera->SetRenderingPath(path);
        // Confirms that the device and settings let the camera keep the path it was given. The
        // results' renderPath is then set by hand, because this fixture does not run the cull
        // step.
        ASSERT_EQ(m_Camera->CalculateRenderingPath(), path);
        m_Results.sceneCullingParameters.renderPath = path;
        LogCapture log;
        // The second frame runs with the loop's resources from the first one already in place, so
        // something kept or left bound wrongly shows here.
        for (int frame = 0; frame < 2; ++frame)
        {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const std::vector<uint8_t> pixels = RenderAndReadTarget();
            const std::vector<Probe> probes = {{"deferred cube", Vector3f(-1.5f, 1.5f, -1), halfRed},
                                               {"forward cube", Vector3f(1.5f, 1.5f, -1), litGreen},
                                               {"background", Vector3f(1.5f, -2.0f, -1), kBackground}};
            ExpectProbes(*m_Camera, pixels, probes);
            EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
        }
        // The test world has no built-in resource file, so no error shader.
        std::vector<std::string> errors;
        // Drops the one expected message and keeps any other error, so the comparison with an
        // empty list prints the unexpected ones.
        for (const std::string& m : log.Messages(LogType_Error))
            if (m.find("error shader could not be loaded") == std::string::npos)
                errors.push_back(m);
        EXPECT_EQ(errors, std::vector<std::string>{});
    }
}

// A camera set to light pre-pass or deferred shading, by itself or through
// the player settings, while neither loop is installed: it draws what a
// forward camera draws, with the player's render-texture services, and
// leaves no render texture behind, active or taken from the pool.
class MesaDeferredFallbackTest : public MesaRenderLoopTest
{
protected:
    void SetUp() override
    {
        MesaRenderLoopTest::SetUp();
        if (m_Device == nullptr)
            return;
        // As the device selection does once the device is made.
        m_SavedPrePass = gGraphicsCaps.hasPrePassRenderLoop;
        m_SavedDeferred = gGraphicsCaps.hasDeferredRenderLoop;
        gGraphicsCaps.DeriveDeferredSupport();
        InstallHookRows(CameraHookRows());
        // The camera's rows are installed first and the two loop entries cleared afterwards; in
        // the other order the rows could fill them in again. The pool's wrapper goes on top as the
        // last step.
        CameraRenderLoopHooks loops = GetCameraHooks().renderLoop;
        loops.renderPrePassLoop = nullptr;
        loops.renderDeferredLoop = nullptr;
        SetCameraHookGroup(&CameraHooks::renderLoop, loops);
        UseRenderTexturePool();
        // The camera's own cull step decides the path; nothing else of the
        // scene cull runs (the renderers and lights are the test's).
        m_SavedCulling = GetCameraHooks().culling;
        // With an empty culling group, Cull leaves the hand-filled renderers and lights in place
        // while it still settles the rendering path.
        SetCameraHookGroup(&CameraHooks::culling, CameraCullingHooks{});
        m_Settings = static_cast<PlayerSettings*>(Object::Produce(CLASS_ID(PlayerSettings), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
        m_Lit = MakeShader(LitShaderText());
        ASSERT_TRUE(m_Lit->IsSupported());
        m_Camera = MakeCamera();
        ASSERT_NE(m_Camera, nullptr);

        ActiveLight sun, point;
        sun.lightType = 1;
        point.lightType = 2;
        point.screenRect = Rectf(0, 0, 1, 1);
        m_Results.activeLights.lights.push_back(sun);
        m_Results.activeLights.lights.push_back(point);
        g_LightValues[&m_Results.activeLights.lights[0]] = {Vector4f(0, 0, -1, 0), Vector3f(0.8f, 0.7f, 0.6f)};
        g_LightValues[&m_Results.activeLights.lights[1]] = {Vector4f(1.5f, 0, -6, 1), Vector3f(0.3f, 0.3f, 0.3f)};
        AddCube(m_Results, m_Lit, Vector3f(-1.5f, 0, 0), kRed);
        AddCube(m_Results, m_Lit, Vector3f(1.5f, 0, 0), kGreen);
        // The green cube is the second one added, index 1, and gets the point light at index 1 in
        // addition to the sun.
        g_Additive[1] = {1};
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
            SetCameraHookGroup(&CameraHooks::culling, m_SavedCulling);
            UninstallHookRows(CameraHookRows());
            gGraphicsCaps.hasPrePassRenderLoop = m_SavedPrePass;
            gGraphicsCaps.hasDeferredRenderLoop = m_SavedDeferred;
        }
        MesaRenderLoopTest::TearDown();
    }
    // One frame as the render manager runs a camera: cull, then render.
    std::vector<uint8_t> Frame()
    {
        // Clears the target to magenta, culls, renders and reads the target. Magenta is neither
        // the background nor a colour of the lit cubes, so a frame that drew nothing cannot match
        // the reference.
        m_Device->BeginFrame();
        GfxRenderTargetSetup target{};
        // The struct is zeroed first, and 0 would name a face; -1 says that the target is not a
        // cube map.
        target.cubemapFace = -1;
        target.color[0] = m_Color;
        target.depth = m_Depth;
        target.colorCount = 1;
        // The last frame's picture must not pass for this one's.
        m_Device->SetRenderTargets(target);
        const float magenta[4] = {1, 0, 1, 1};
        m_Device->Clear(7, magenta, 1.0f, 0);
        // The cull step writes renderPath into the results, and Render goes by that. It has to
        // come after the path settings were changed and before Render.
        m_Camera->Cull(m_Results);
        m_Camera->Render(m_Results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
        // Taken before the target is set again below, so it tells what the frame itself left
        // active.
        m_ActiveAfterFrame = RenderTexture::GetActive(0);
        // The camera's own target, wherever the frame left the device.
        m_Device->SetRenderTargets(target);
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }

    const ColorRGBAf kRed{1.0f, 0.2f, 0.2f, 1}, kGreen{0.2f, 1.0f, 0.4f, 1};
    CameraCullingHooks m_SavedCulling;
    bool m_SavedPrePass = false, m_SavedDeferred = false;
    PlayerSettings* m_Settings = nullptr;
    Shader* m_Lit = nullptr;
    Camera* m_Camera = nullptr;
    CullResults m_Results;
    RenderTexture* m_ActiveAfterFrame = nullptr;
};

TEST_F(MesaDeferredFallbackTest, DeferredPathsWithoutTheirLoopDrawWhatAForwardCameraDraws)
{
    ASSERT_TRUE(gGraphicsCaps.hasPrePassRenderLoop && gGraphicsCaps.hasDeferredRenderLoop) << "the core device offers both paths";
    ASSERT_EQ(GetCameraHooks().renderLoop.renderPrePassLoop, nullptr);
    ASSERT_EQ(GetCameraHooks().renderLoop.renderDeferredLoop, nullptr);

    // The explicit forward path gives the reference picture. It is itself checked against the
    // formula, so that the later comparisons do not just match one wrong picture with another.
    m_Camera->SetRenderingPath(1);
    const std::vector<uint8_t> forward = Frame();
    // The forward picture itself is right: the sun and ambient on both
    // fronts, the point light on the green one (head-on enough to count it
    // as the formula's).
    const Vector3f sunLit = Vector3f(0.8f, 0.7f, 0.6f) + g_Ambient;
    // The light is straight in front of the face, so this is 1. The green cube's front comes to
    // (0.24, 1.1, 0.4), with the middle channel clamped to 1.
    const float nDotPoint = Dot(Vector3f(0, 0, -1), NormalizeSafe(Vector3f(1.5f, 0, -6) - Vector3f(1.5f, 0, -1)));
    ExpectProbes(*m_Camera, forward,
                 {{"red front", Vector3f(-1.5f, 0, -1), Vector3f(kRed.r * sunLit.x, kRed.g * sunLit.y, kRed.b * sunLit.z)},
                  {"green front", Vector3f(1.5f, 0, -1),
                   Vector3f(kGreen.r * sunLit.x, kGreen.g * sunLit.y, kGreen.b * sunLit.z) +
                       Vector3f(kGreen.r, kGreen.g, kGreen.b) * 0.3f * nDotPoint},
                  {"background", Vector3f(0, 3.5f, -1), kBackground}});
    EXPECT_EQ(m_ActiveAfterFrame, nullptr);
    // In use plus free is 0: a plain forward frame takes no temporary at all, so the fallback
    // frames are held to the same.
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount() + GetRenderBufferManager().GetFreeCount(), 0);

    // A camera path of -1 leaves the choice to the player settings. In the first two cases the
    // settings say forward, so the deferred request can come from the camera alone; in the last
    // two it comes from the settings alone.
    struct Case
    {
        const char* what;
        int cameraPath;
        int settingsPath;
    } cases[] = {
        {"camera on light pre-pass", 2, 1},
        {"camera on deferred shading", 3, 1},
        {"player settings on light pre-pass", -1, 2},
        {"player settings on deferred shading", -1, 3},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Camera->SetRenderingPath(c.cameraPath);
        m_Settings->m_RenderingPath = c.settingsPath;
        // Two frames: what one frame leaves behind shows in the next.
        for (int frame = 0; frame < 2; ++frame)
        {
            const std::vector<uint8_t> pixels = Frame();
            int worst = 0;
            // Compares the whole picture with the forward one and not just the probes. Alpha, each
            // fourth byte, is left out, because the comparison is about the visible colour.
            for (size_t i = 0; i < pixels.size(); ++i)
                if (i % 4 != 3)
                    worst = std::max(worst, std::abs(int(pixels[i]) - int(forward[i])));
            EXPECT_LE(worst, 1) << "frame " << frame;
            if (worst > 1)
            {
                // The read-back starts with the bottom row and the image file with the top one, so
                // the rows are copied in reverse.
                std::vector<uint8_t> topDown(pixels.size());
                for (int row = 0; row < kSize; ++row)
                    std::copy_n(&pixels[size_t(kSize - 1 - row) * kSize * 4], kSize * 4, &topDown[size_t(row) * kSize * 4]);
                WriteTestImagePng("fallback", kSize, kSize, topDown.data());
            }
            EXPECT_EQ(m_ActiveAfterFrame, nullptr) << "frame " << frame;
            EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0) << "frame " << frame;
            EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 0) << "frame " << frame;
        }
        // The cull step itself has settled on forward, so the equal pictures come from the forward
        // path being chosen and not from a deferred path that happened to match.
        EXPECT_EQ(m_Results.sceneCullingParameters.renderPath, 1);
    }
    // Messages of all kinds count here, not just errors: the fallback has to be silent.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}

} // namespace
