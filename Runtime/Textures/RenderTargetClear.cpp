/*
 * Clears the bound target and holds two independent helpers, one for drawing a unit quad and one
 * for binding surfaces. A clear first compares the device's viewport with the target's size; an
 * exact match goes to the device, anything else draws a quad with one pass of a built-in shader.
 * The quad path borrows the device's wireframe mode and three matrices and gives them back before
 * it returns. The shader sits in two file-level variables shared by the lookup and the setter, so
 * whichever ran last decides what the next partial clear uses.
 */
#include "Runtime/Textures/RenderTargetClear.h"

#include <algorithm>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
PPtr<Shader> s_ClearShader;
// Records that a lookup was made, not that it succeeded: a missing shader is searched for once,
// not on every partial clear.
bool s_ClearShaderLookedUp = false;

Shader* GetClearShader()
{
    if (!s_ClearShaderLookedUp)
    {
        s_ClearShaderLookedUp = true;
        Object* found = GetBuiltinResourceManager().GetResource(CLASS_ID(Shader), VelkaStr("Internal-Clear.shader"));
        // GetResource answers a plain Object, so the type is checked before the downcast; a
        // missing or wrongly typed resource is stored as null.
        s_ClearShader = found != nullptr && found->IsDerivedFrom(CLASS_ID(Shader)) ? static_cast<Shader*>(found) : nullptr;
    }
    return s_ClearShader;
}

// The device's world, view and projection, put back when it goes.
class MatrixSaver
{
public:
    explicit MatrixSaver(GfxDevice& device)
        : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
    {
    }
    // Runs at the end of the block that holds the saver, after ImmediateEnd, so the quad is
    // submitted under the orthographic matrices and later drawing sees the old ones.
    ~MatrixSaver()
    {
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    MatrixSaver(const MatrixSaver&) = delete;
    MatrixSaver& operator=(const MatrixSaver&) = delete;

private:
    GfxDevice& m_Device;
    // Held by value: the device's matrices are overwritten while the saver lives, and references
    // could then restore the new values instead of the old.
    Matrix4x4f m_World, m_View, m_Projection;
};

// The unit square over the whole viewport, with the half-texel shift of
// devices that need it; the world matrix too, so an earlier object's
// placement cannot move the quad.
void LoadFullScreenOrtho(GfxDevice& device, float nearPlane, float farPlane)
{
    float dx = 0, dy = 0;
    if (gGraphicsCaps.needsHalfTexelOffset)
    {
        RectT<int> viewport;
        device.GetViewport(&viewport);
        // A 200 x 100 viewport gives dx = 0.0025 and dy = 0.005, half a pixel in units of the
        // quad. An empty viewport gives no shift instead of a division by zero.
        dx = viewport.width != 0 ? 0.5f / float(viewport.width) : 0.0f;
        dy = viewport.height != 0 ? 0.5f / float(viewport.height) : 0.0f;
        if (!device.GetInvertProjectionMatrix())
        {
            dx = -dx;
            dy = -dy;
        }
    }
    Matrix4x4f projection;
    // Both edges move by the same amount, so the visible area stays exactly one unit wide and high
    // and is only shifted.
    projection.SetOrtho(dx, dx + 1.0f, dy, dy + 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}

} // namespace

void SetRenderTargetClearShader(Shader* shader)
{
    s_ClearShader = shader;
    s_ClearShaderLookedUp = shader != nullptr;
}

void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil, Corvex::ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    RectT<int> viewport;
    device.GetViewport(&viewport);
    // The origin has to match as well as the size. A 256 x 256 viewport on a 512 x 512 target
    // fails the test and is filled by the quad, which covers just the viewport.
    if (viewport.x == 0 && viewport.y == 0 && viewport.width == device.GetCurrentTargetWidth() &&
        viewport.height == device.GetCurrentTargetHeight())
    {
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        device.Clear(clearFlags, rgba, depth, stencil);
        return;
    }
    ClearRenderTargetWithQuad(clearFlags, color, depth, stencil, context);
}

void ClearRenderTargetWithQuad(uint32_t clearFlags, const ColorRGBAf& color, float, int, Corvex::ShaderPassContext& context)
{
    Shader* shader = GetClearShader();
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return;
    Corvex::IntShader& parsed = *shader->GetParsedShader();
    // Tested before GetActiveSubShader, so that call is made only when there is a sub-shader to
    // choose. All the early returns come before any device state is changed.
    if (parsed.subShaders.empty())
        return;
    Corvex::SubShader& sub = parsed.GetActiveSubShader();
    if (sub.passes.size() != 8)
        return;
    // One pass for each combination of the three flag bits: colour with stencil, 1 | 4, picks pass
    // 5. The mask drops higher bits, keeping the index within the 8 passes checked above.
    const ChannelAssigns* channels = sub.passes[clearFlags & 7]->ApplyPass(0, nullptr, context, shader);

    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    // In wireframe mode only the quad's edges would be drawn and the area between them would keep
    // its old contents.
    device.SetWireframe(false);
    {
        MatrixSaver saver(device);
        LoadFullScreenOrtho(device, -1.0f, 100.0f);
        // On the far plane of that projection: depth is written as far.
        device.ImmediateBegin(kPrimitiveQuads, channels);
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0.0f, 0.0f, -100.0f);
        device.ImmediateVertex(0.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 0.0f, -100.0f);
        device.ImmediateEnd();
    }
    device.SetWireframe(wireframe);
}

// Sets no matrices or shader of its own: the caller must already have a projection that maps x and
// y from 0 to 1 onto the wanted area. Extents below 1 show part of the texture; with
// flipVertically and vExtent 0.5, the bottom edge samples v = 0.5 and the top edge v = 0.
void DrawImmediateQuad(GfxDevice& device, const ChannelAssigns& channels, bool flipVertically, float uExtent, float vExtent)
{
    const float bottom = flipVertically ? vExtent : 0.0f;
    const float top = flipVertically ? 0.0f : vExtent;
    device.ImmediateBegin(kPrimitiveQuads, &channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoordAll(0.0f, bottom, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, top, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uExtent, top, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uExtent, bottom, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

// Goes straight to the device, so RenderTexture's active table, the viewport and the resolve of
// outgoing anti-aliased textures are left to the caller.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, const RenderSurfaceHandle* colorSurfaces,
                                  RenderSurfaceHandle depthSurface, int mipLevel, int cubeFace, uint32_t flags)
{
    // Zeroed first because TakeRenderSurfaceActions writes nothing for a null handle; such entries
    // then keep action 0.
    GfxRenderTargetSetup setup{};
    colorCount = std::clamp(colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        setup.color[i] = colorSurfaces[i];
        TakeRenderSurfaceActions(colorSurfaces[i], setup.colorLoadAction[i], setup.colorStoreAction[i]);
    }
    setup.depth = depthSurface;
    TakeRenderSurfaceActions(depthSurface, setup.depthLoadAction, setup.depthStoreAction);
    setup.colorCount = colorCount;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}
