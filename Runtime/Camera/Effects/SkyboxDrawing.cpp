/*
 * Draws the sky in a fixed order: save the device's matrices, set the sky's own, write the light
 * values, then draw the cube or the sphere. Both mesh paths look up a pass in the active
 * sub-shader, set it on the material and hand the resulting channels to one shared draw helper.
 * Buffers and formats come from the mesh getters, and a null one makes the helper draw nothing.
 * The only state held here is the count of running probe renders, which the lighting step reads.
 */
#include "Runtime/Camera/Effects/SkyboxDrawing.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Effects/SkyboxMeshes.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"

namespace skyboxdrawing
{
// A count and not a flag, so nested scopes keep it above zero until the outermost one ends.
int s_ReflectionProbeRenders = 0;

Vector4f& SkyBuiltinVector(GfxDevice& device, const char* name)
{
    // Takes the writes for names that are not built-in vectors, so callers can assign without a
    // test. It is shared between such names, and its contents mean nothing.
    static Vector4f unused;
    int index = -1;
    return IsBuiltinVectorParam(name, index) ? device.GetBuiltinParamValues().GetVector(index) : unused;
}

// The pass of the material's active sub-shader at index, or null.
Corvex::Pass* ActivePass(Shader* shader, int index)
{
    const Corvex::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->subShaders.empty())
        return nullptr;
    const Corvex::SubShader& sub = parsed->GetActiveSubShader();
    return index >= 0 && size_t(index) < sub.passes.size() ? sub.passes[size_t(index)] : nullptr;
}

void DrawSkyBuffer(VertexBuffer* buffer, uint32_t stride, VertexFormat* format, uint32_t firstVertex, uint32_t vertexCount,
                   const ChannelAssigns& channels)
{
    if (buffer == nullptr || format == nullptr)
        return;
    MeshBuffers buffers;
    buffers.streams[0] = VertexStreamSource{buffer, stride};
    buffers.streamCount = 1;
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    // Can change the stream count, so the draw call must read it after this line.
    AddDefaultVertexStreamsForMesh(buffers, range, channels.sourceMap, format->GetChannelMask());
    VertexDeclaration* declaration = format->GetVertexDeclaration(channels.sourceMap, nullptr);
    GetGfxDevice().DrawBuffers(nullptr, buffers.streams, buffers.streamCount, &range, 1, declaration, channels);
}

Matrix4x4f SkyWorldMatrix(float scale, const Vector3f& position)
{
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    return world;
}
} // namespace skyboxdrawing

int GetReflectionProbeRenderCount() { return skyboxdrawing::s_ReflectionProbeRenders; }
ReflectionProbeRenderScope::ReflectionProbeRenderScope() { ++skyboxdrawing::s_ReflectionProbeRenders; }
ReflectionProbeRenderScope::~ReflectionProbeRenderScope() { --skyboxdrawing::s_ReflectionProbeRenders; }

// The index picks both the pass and the face, so face 2 starts at vertex 12. A negative index or
// one past the last pass draws nothing; keeping it at 5 or below is left to the caller.
void DrawSkyboxFacePass(Velka::Material* material, int index)
{
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    Corvex::Pass* pass = skyboxdrawing::ActivePass(shader, index);
    if (pass == nullptr || pass->GetType() != Corvex::kPassTypeNormal)
        return;
    const ChannelAssigns* channels = material->SetPassFast(pass, GetDefaultPassContext(), shader, index, true);
    if (channels == nullptr)
        return;
    skyboxdrawing::DrawSkyBuffer(GetSkyboxCubeVertexBuffer(), sizeof(SkyboxCubeVertex), GetSkyboxCubeVertexFormat(), uint32_t(6 * index), 6,
                                 *channels);
}

void DrawSkyboxMesh(Velka::Material* material)
{
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    const int passCount = material->GetPassCount();
    for (int i = 0; i < passCount; ++i)
    {
        Corvex::Pass* pass = skyboxdrawing::ActivePass(shader, i);
        if (pass == nullptr || pass->GetType() != Corvex::kPassTypeNormal)
            continue;
        const int mode = pass->GetLightMode();
        if (mode != Corvex::kLightModeAlways && mode != Corvex::kLightModeVertex && mode != Corvex::kLightModeForwardBase)
            continue;
        const ChannelAssigns* channels = material->SetPassFast(pass, GetDefaultPassContext(), shader, i, true);
        if (channels == nullptr)
            continue;
        // Must be fetched before the vertex count, which is set while the sphere is built. A
        // statement of its own fixes that order, since C++ does not specify the order in which
        // arguments are evaluated.
        VertexBuffer* buffer = GetSkyboxSphereVertexBuffer();
        skyboxdrawing::DrawSkyBuffer(buffer, sizeof(SkyboxSphereVertex), GetSkyboxSphereVertexFormat(), 0,
                                     uint32_t(GetSkyboxSphereVertexCount()), *channels);
    }
    // The player's unit tests each bring their own device: no buffer may outlive one.
    if (IsRunningUnitTests())
        CleanupSkyboxMeshes();
}

void SetSkyboxMatrices(const Camera& camera, GfxDevice& device)
{
    const float n = float(0.01 * double(camera.GetNear()));
    const float f = float(10.0 * double(camera.GetFar()));
    Matrix4x4f projection;
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        camera.GetSkyboxProjectionMatrix(n, projection);
    // Depth lands just inside the far plane whatever the camera's range.
    projection.Get(2, 2) = -0.999999f;
    // With a perspective matrix, a point at depth d gets z = 0.999999 d - 1.999999 n and w = d, so
    // z / w is -1 at d = n and approaches 0.999999 far away. A camera near of 0.3 gives n = 0.003,
    // and d = 10000 then gives about 0.9999984.
    projection.Get(2, 3) = -1.999999f * n;
    projection.Get(3, 2) = -1.0f;
    device.SetWorldMatrix(skyboxdrawing::SkyWorldMatrix(f, camera.GetPosition()));
    device.SetProjectionMatrix(projection);
}

void SetupSkyboxLighting(const Camera*, GfxDevice& device)
{
    const CameraRenderLoopLightHooks& lights = GetCameraHooks().renderLoopLights;
    ColorRGBAf color(0, 0, 0, 0);
    Vector3f direction(0, 0, -1);
    // Kept apart from the values written below, so a hook that returns false cannot alter the
    // defaults.
    ColorRGBAf sunColor(0, 0, 0, 0);
    Vector3f sunDirection(0, 0, -1);
    if (lights.getSun != nullptr && lights.getSun(sunColor, sunDirection))
    {
        // During a probe render only the colour is withheld; the direction still follows the sun.
        if (GetReflectionProbeRenderCount() == 0)
            color = sunColor;
        direction = sunDirection;
    }
    skyboxdrawing::SkyBuiltinVector(device, "_LightColor0") = Vector4f(color.r, color.g, color.b, color.a);
    skyboxdrawing::SkyBuiltinVector(device, "_WorldSpaceLightPos0") = Vector4f(direction, 0.0f);
    if (lights.setupNoLights != nullptr)
        lights.setupNoLights(GetDefaultPassContext());
    // A zero probe: every coefficient vector zero but the constant term's w.
    static const char* const kNames[7] = {"velka_SHAr", "velka_SHAg", "velka_SHAb", "velka_SHBr", "velka_SHBg", "velka_SHBb", "velka_SHC"};
    for (const char* name : kNames)
        skyboxdrawing::SkyBuiltinVector(device, name) = Vector4f(0, 0, 0, 0);
    // Has to follow the loop, which clears this vector too.
    skyboxdrawing::SkyBuiltinVector(device, "velka_SHC").w = 1.0f;
}

void DrawSkybox(Velka::Material* material, Camera* camera)
{
    if (material == nullptr || camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    GfxMatrixStateSaver saved(device);
    // The cube's corners lie sqrt(3) from its centre, so this divisor puts them at 0.99 of the far
    // distance: with far 1000 the scale is about 571.6 and a corner is 990 away. The projection
    // stays as the device has it.
    if (camera->GetStereoEnabled())
        device.SetWorldMatrix(skyboxdrawing::SkyWorldMatrix(camera->GetFar() * 0.99f / std::sqrt(3.0f), camera->GetPosition()));
    else
        SetSkyboxMatrices(*camera, device);
    SetupSkyboxLighting(camera, device);
    Shader* shader = material->GetShader();
    const Corvex::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // Six passes that include a lit one go to the sphere. So does a material without a parsed
    // shader, for which the sphere path then finds no pass and draws nothing.
    if (material->GetPassCount() == 6 && parsed != nullptr && !parsed->hasLitPasses)
        for (int i = 0; i < 6; ++i)
            DrawSkyboxFacePass(material, i);
    else
        DrawSkyboxMesh(material);
}
