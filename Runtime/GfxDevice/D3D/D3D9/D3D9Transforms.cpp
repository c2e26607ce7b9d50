// The Direct3D 9 device's transforms, viewport, scissor and dynamic vertex
// buffer.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

namespace
{
// The engine's column-major matrix read row by row is the Direct3D matrix
// for row vectors.
D3DMATRIX ToD3D(const Matrix4x4f& matrix)
{
    D3DMATRIX out;
    // The raw copy below is only valid while both types have the same size.
    static_assert(sizeof(out) == sizeof(matrix.m_Data));
    memcpy(&out, matrix.m_Data, sizeof(out));
    return out;
}

// The scissor state is sent only to hardware that has the test.
bool HasScissorTest() { return (gD3D9Caps.caps.RasterCaps & D3DPRASTERCAPS_SCISSORTEST) != 0; }
} // namespace

// Resets the engine-side transforms together with the view and projection that shaders read, so
// the two sides agree. Nothing is sent to the native device here.
void GfxDeviceD3D9::ResetTransforms()
{
    m_Transform = TransformState();
    m_Projection = Matrix4x4f::identity;
    m_BuiltinParams.GetMatrix(kShaderMatView) = Matrix4x4f::identity;
    m_BuiltinParams.GetMatrix(kShaderMatProj) = Matrix4x4f::identity;
}

// Only records the change. GetWorldViewMatrix builds the product when asked and
// ApplyFixedFunctionTransforms sends the matrix, so several world changes before a draw cost one
// upload.
void GfxDeviceD3D9::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_Transform.world = matrix;
    m_Transform.worldViewDirty = true;
    m_Transform.dirty |= TransformState::kWorldDirty;
}

void GfxDeviceD3D9::SetViewMatrix(const Matrix4x4f& matrix)
{
    // A new view starts the objects over at the identity.
    m_Transform.view = matrix;
    m_Transform.world = Matrix4x4f::identity;
    m_Transform.worldViewDirty = true;
    // The world bit is set as well, because the world matrix was just replaced.
    m_Transform.dirty |= TransformState::kWorldDirty | TransformState::kViewDirty;
    m_BuiltinParams.GetMatrix(kShaderMatView) = matrix;
    // Matrix 2 holds projection times view. SetProjectionMatrix rebuilds it too, so it stays right
    // whichever of the two is set last.
    MultiplyMatrices4x4(&m_BuiltinParams.GetMatrix(kShaderMatProj), &matrix, &m_BuiltinParams.GetMatrix(2));
}

// m_Projection keeps the matrix as given, while the shaders get a copy adjusted for the device's
// clip space.
void GfxDeviceD3D9::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    Matrix4x4f device = matrix;
    // Clip depth 0..1: never the OpenGL conventions here.
    CalculateDeviceProjectionMatrix(device, false, GetInvertProjectionMatrix());
    m_BuiltinParams.GetMatrix(kShaderMatProj) = device;
    MultiplyMatrices4x4(&device, &m_Transform.view, &m_BuiltinParams.GetMatrix(2));
    m_Transform.dirty |= TransformState::kProjectionDirty;
}

// Multiplies view by world only after one of them has changed. The returned reference is to the
// cached product, which a later call may overwrite, so copy it to keep a value.
const Matrix4x4f& GfxDeviceD3D9::GetWorldViewMatrix() const
{
    if (m_Transform.worldViewDirty)
    {
        MultiplyMatrices4x4(&m_Transform.view, &m_Transform.world, &m_Transform.worldView);
        m_Transform.worldViewDirty = false;
    }
    return m_Transform.worldView;
}

// Sends only the matrices whose dirty bit is set. Without a device it returns before clearing the
// bits, so the changes stay pending.
void GfxDeviceD3D9::ApplyFixedFunctionTransforms()
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr || m_Transform.dirty == 0)
        return;
    if (m_Transform.dirty & TransformState::kWorldDirty)
    {
        const D3DMATRIX world = ToD3D(m_Transform.world);
        device->SetTransform(D3DTS_WORLD, &world);
    }
    if (m_Transform.dirty & TransformState::kViewDirty)
    {
        const D3DMATRIX view = ToD3D(m_Transform.view);
        device->SetTransform(D3DTS_VIEW, &view);
    }
    if (m_Transform.dirty & TransformState::kProjectionDirty)
    {
        const D3DMATRIX projection = ToD3D(GetDeviceProjectionMatrix());
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    m_Transform.dirty = 0;
}

// Engine rectangles count y from the bottom and the back buffer from the top, so y is flipped for
// the back buffer only. With a height of 600, y 10 and height 100 become y 600 - 10 - 100 = 490.
// Other targets get the rectangle unchanged.
RectT<int> GfxDeviceD3D9::ToTargetRect(const RectT<int>& rect)
{
    RenderSurfaceHandle active;
    GetActiveRenderColorSurface(&active, 0);
    if (active.object == nullptr || !active.object->backBuffer)
        return rect;
    RectT<int> out = rect;
    out.y = GetD3D9BackBufferHeight() - rect.y - rect.height;
    return out;
}

void GfxDeviceD3D9::SetViewport(const RectT<int>& rect)
{
    // Stored before the flip and the clamping, and even without a device, so GetViewport returns
    // exactly what was set.
    m_Viewport = rect;
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return;
    const RectT<int> target = ToTargetRect(rect);
    // Direct3D takes no negative origin or empty extent.
    D3DVIEWPORT9 viewport = {DWORD(std::max(target.x, 0)),
                             DWORD(std::max(target.y, 0)),
                             DWORD(std::max(target.width, 1)),
                             DWORD(std::max(target.height, 1)),
                             0.0f,
                             1.0f};
    device->SetViewport(&viewport);
}

RectT<int>* GfxDeviceD3D9::GetViewport(RectT<int>* out) const
{
    *out = m_Viewport;
    return out;
}

void GfxDeviceD3D9::SetScissorRect(const RectT<int>& rect)
{
    // Tested against 1 here and against 0 in DisableScissor, so a value that is neither makes
    // either call send the state.
    if (m_ScissorEnabled != 1)
    {
        if (HasScissorTest())
            SetState(D3DRS_SCISSORTESTENABLE, TRUE);
        m_ScissorEnabled = 1;
    }
    m_Scissor = rect;
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return;
    const RectT<int> target = ToTargetRect(rect);
    // A RECT holds edges, not a size: x 10 with width 50 gives left 10 and right 60, the right
    // edge being outside.
    const RECT box = {LONG(target.x), LONG(target.y), LONG(target.x + target.width), LONG(target.y + target.height)};
    device->SetScissorRect(&box);
}

// Only the test is switched off; the stored rectangle stays readable through GetScissorRect.
void GfxDeviceD3D9::DisableScissor()
{
    if (m_ScissorEnabled == 0)
        return;
    if (HasScissorTest())
        SetState(D3DRS_SCISSORTESTENABLE, FALSE);
    m_ScissorEnabled = 0;
}

RectT<int>* GfxDeviceD3D9::GetScissorRect(RectT<int>* out) const
{
    *out = m_Scissor;
    return out;
}

DynamicVBO* GfxDeviceD3D9::CreateDynamicVBO() { return VELKA_NEW(DynamicVertexBuffer, kMemGfxDevice)(*this, 2, 4194304, 65536); }
