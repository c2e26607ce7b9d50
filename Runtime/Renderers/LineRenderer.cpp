/*
 * Holds a polyline with its widths and two colours, stores and loads it, and draws it as a ribbon.
 * The setters and loading change the points and call BoundsChanged; UpdateTransformInfo later
 * rebuilds the local and world boxes from the points when the bounds are dirty. The renderer is
 * visible only with at least two points, a rule kept wherever the count changes. Render converts
 * the points to world space for the current camera and leaves the geometry to DrawLineStrip.
 */
#include "Runtime/Renderers/LineRenderer.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Renderers/RendererFields.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(LineRenderer, &LineRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

namespace
{
// The stored form of LineParameters. It holds a reference, so reading writes straight into the
// live parameters. Only widths and colours are stored; the output pointers, gradient and camera
// matrix are set anew for each draw.
struct StoredLineParameters
{
    LineParameters& p;
    static constexpr const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(p.startWidth, "startWidth", kRendererFieldFlag);
        transfer.Transfer(p.endWidth, "endWidth", kRendererFieldFlag);
        // These wrap references to the colours, so a read through them lands in p without a copy
        // back.
        StreamOrderColor start{p.color1}, end{p.color2};
        transfer.Transfer(start, "m_StartColor", kRendererFieldFlag);
        transfer.Transfer(end, "m_EndColor", kRendererFieldFlag);
    }
};
} // namespace

// Hidden at first because there are no points yet; Reset, AwakeFromLoad or SetVertexCount shows
// it.
LineRenderer::LineRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererLine, label, mode) { SetVisible(false); }

// Lets data that names the flag m_WorldSpace fill the field that Transfer calls m_UseWorldSpace.
void LineRenderer::InitializeClass() { RegisterAllowNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace"); }

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferStoredVector3s(transfer, m_Positions, "m_Positions", kRendererFieldFlag);
    StoredLineParameters parameters{m_Parameters};
    transfer.Transfer(parameters, "m_Parameters", kRendererFieldFlag);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    // Two points are the fewest that draw, so a reset line can be made visible at once.
    m_Positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    m_Parameters.color1 = m_Parameters.color2 = ColorRGBA32(255, 255, 255, 255);
    SetVisible(true);
}

void LineRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetVisible(m_Positions.size() >= 2);
    if ((int(mode) & 1) == 0)
        BoundsChanged();
}

void LineRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    if (IsBoundsDirty())
        BoundsChanged();
}

// With two points the valid indices are 0 and 1; index 2 logs an error and leaves the points
// alone.
void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    UpdateManagerState(true);
    if (index < 0 || index >= int(m_Positions.size()))
        DebugStringToFile("LineRenderer.SetPosition index out of bounds!", 0, __FILE__, __LINE__, kError);
    else
        m_Positions[size_t(index)] = position;
    BoundsChanged();
}

// Growing adds points at the origin and shrinking drops the tail, while the remaining points keep
// their values. A count of -3 logs an error, then empties and hides the line; a count above the
// maximum returns before anything is touched.
void LineRenderer::SetVertexCount(int count)
{
    if (count < 0)
    {
        DebugStringToFile("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!", 0, __FILE__, __LINE__, kError);
        count = 0;
    }
    if (count > kMaxVertexCount)
    {
        DebugStringToFile(Format("LineRenderer.SetVertexCount: Vertex count can't be more than %d!", kMaxVertexCount).c_str(), 0, __FILE__,
                          __LINE__, kError);
        return;
    }
    UpdateManagerState(true);
    m_Positions.resize(size_t(count), Vector3f(0, 0, 0));
    SetVisible(count >= 2);
    BoundsChanged();
}

// The points are not converted: the same numbers are read in the other space from now on.
void LineRenderer::SetUseWorldSpace(bool world)
{
    m_UseWorldSpace = world;
    UpdateManagerState(true);
    BoundsChanged();
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
    BoundsChanged();
}

// Colours have no part in the box, so the bounds are left as they are.
void LineRenderer::SetColors(const ColorRGBAf& start, const ColorRGBAf& end)
{
    m_Parameters.color1 = ColorRGBA32(uint8_t(NormalizedToByte(start.r)), uint8_t(NormalizedToByte(start.g)),
                                      uint8_t(NormalizedToByte(start.b)), uint8_t(NormalizedToByte(start.a)));
    m_Parameters.color2 = ColorRGBA32(uint8_t(NormalizedToByte(end.r)), uint8_t(NormalizedToByte(end.g)), uint8_t(NormalizedToByte(end.b)),
                                      uint8_t(NormalizedToByte(end.a)));
}

void LineRenderer::UpdateTransformInfo()
{
    if (IsTransformDirty())
        m_TransformInfo.transformType = GetTransform().CalculateTransformMatrix(m_TransformInfo.worldMatrix);
    if (!IsBoundsDirty())
        return;
    MinMaxAABB box;
    for (const Vector3f& p : m_Positions)
        if (IsFinite(p))
            box.Encapsulate(p);
    // A box that took no finite point still has its minimum above its maximum, and a zero box
    // replaces it.
    const AABB bounds = m_Positions.empty() || box.m_Min.x > box.m_Max.x ? AABB::zero : AABB(box);
    // The points give the box of their own space directly; the box of the other space is derived
    // by transforming it.
    if (m_UseWorldSpace)
    {
        m_TransformInfo.worldAABB = bounds;
        TransformAABB(bounds, GetTransform().GetWorldToLocalMatrix(), m_TransformInfo.localAABB);
    }
    else
    {
        m_TransformInfo.localAABB = bounds;
        TransformAABB(bounds, GetTransform().GetLocalToWorldMatrix(), m_TransformInfo.worldAABB);
    }
}

void LineRenderer::Render(int, const ChannelAssigns& channels)
{
    const int count = int(m_Positions.size());
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (count < 2 || camera == nullptr)
        return;
    // Sized for all points, since leaving some out can only lower the number kept.
    TemporaryPoints points(count);
    const Transform& transform = GetTransform();
    int kept = 0;
    for (const Vector3f& p : m_Positions)
    {
        const Vector3f world = m_UseWorldSpace ? p : transform.TransformPoint(p);
        // Tested after the transform, so a finite point that overflows on the way to world space
        // is dropped as well.
        if (IsFinite(world))
            points.data[kept++] = world;
    }
    // kept can be below two here, in which case DrawLineStrip draws nothing. Blending runs over
    // the kept points: five points with one dropped get t = 0, 1/3, 2/3 and 1. The null gradient
    // selects color1 and color2.
    DrawLineStrip(m_Parameters, nullptr, points.data, kept, *camera, GetCustomProperties(), channels, nullptr);
}
