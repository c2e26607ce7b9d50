/*
 * Keeps a trail in two parallel deques, positions and times, newest in front, and turns them into
 * a ribbon. The transform message raises a moved flag; UpdateTrail then expires old points,
 * records the new position, decides on autodestruction and clears the flag. Render draws a copy of
 * the points with the live object position as head. Both of them maintain the bounds: the update
 * extends them, and a successful draw replaces them with the box it measured.
 */
#include "Runtime/Renderers/TrailRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Renderers/RendererFields.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(TrailRenderer, &TrailRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

namespace
{
// The fixed five-colour "Gradient" of trails.
struct StoredTrailColors
{
    // Points at the renderer's own five colours and does not own them, so a read writes straight
    // into the renderer.
    ColorRGBA32* colors;
    static constexpr const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
        {
            // The wrapper keeps the colour's four bytes in the same order in the stream even when
            // the data is byte swapped.
            StreamOrderColor color{colors[i]};
            transfer.Transfer(color, kNames[i]);
        }
    }
};

MinMaxAABB Grown(const MinMaxAABB& box, float b) { return MinMaxAABB(box.m_Min - Vector3f(b, b, b), box.m_Max + Vector3f(b, b, b)); }
} // namespace

TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererTrail, label, mode) {}

void TrailRenderer::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(TrailRenderer), kTransformChanged, &TransformChangedMessage, kMessageDataInt);
}

void TrailRenderer::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto* trail = static_cast<TrailRenderer*>(receiver);
    trail->TransformChanged(int(data.m_Data));
    // Remembered until the next UpdateTrail, so several moves between two updates record at most
    // one point.
    trail->m_Moved = true;
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", kRendererFieldFlag);
    transfer.Transfer(m_StartWidth, "m_StartWidth", kRendererFieldFlag);
    transfer.Transfer(m_EndWidth, "m_EndWidth", kRendererFieldFlag);
    StoredTrailColors colors{m_Colors};
    transfer.Transfer(colors, "m_Colors", kRendererFieldFlag);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    // A trail read with autodestruct off has to reach two points again before a later autodestruct
    // can act on it.
    if (transfer.IsReading() && !m_Autodestruct)
        m_HasBeenVisible = false;
}

void TrailRenderer::Reset()
{
    Super::Reset();
    for (int i = 0; i < 4; ++i)
        m_Colors[i] = ColorRGBA32(255, 255, 255, 255);
    // The last colour is fully transparent, so the tail fades out.
    m_Colors[4] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    // Counts as a move so that the first update records the place where the object already stands.
    m_Moved = true;
    m_Points.clear();
    m_Times.clear();
}

void TrailRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    UpdateTrail(float(GetTimeManager().GetCurTime()));
}

void TrailRenderer::UpdateTrail(float now)
{
    // The oldest point is at the back, so the loop can stop at the first one still in time. The
    // comparison is strict: with a time of 5, a point from 0 survives an update at 5 and goes at
    // 5.5. Points and times must be popped together to stay paired.
    while (!m_Times.empty() && now > m_Times.back() + m_Time)
    {
        m_Points.pop_back();
        m_Times.pop_back();
    }
    if (m_Moved && GetGameObjectPtr() != nullptr)
    {
        const Vector3f p = GetTransform().GetPosition();
        if (IsFinite(p))
        {
            const float minDistance = m_MinVertexDistance;
            // The distance is measured from the newest recorded point, so slow movement adds up
            // until it is far enough. An empty trail takes the position at any distance.
            if (m_Points.empty() || SqrMagnitude(p - m_Points.front()) > minDistance * minDistance)
            {
                m_Points.push_front(p);
                m_Times.push_front(now);
                if (m_Points.size() > kMaxPoints)
                {
                    m_Points.pop_back();
                    m_Times.pop_back();
                }
            }
            const float b = std::max(m_StartWidth, m_EndWidth) * 0.5f;
            // The deque cannot be empty here, because the branch above records a point when it is.
            const Vector3f newest = m_Points.front();
            m_Bounds.Encapsulate(newest - Vector3f(b, b, b));
            m_Bounds.Encapsulate(newest + Vector3f(b, b, b));
            BoundsChanged();
        }
    }
    // Two points are the least that Render draws. Once a trail has had them, falling back to one
    // or none means it has died out, and with autodestruct on its game object is queued for
    // destruction while the world is playing.
    if (m_Points.size() > 1)
        m_HasBeenVisible = true;
    else if (m_Autodestruct && m_HasBeenVisible && IsWorldPlaying() && GetGameObjectPtr() != nullptr)
    {
        // Never at once: other renderers of this frame may still be walked.
        if (DelayedCallManager* manager = GetDelayedCallManager())
            DestroyObjectDelayed(*manager, GetGameObjectPtr(), -100.0f);
    }
    UpdateManagerState(true);
    m_Moved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    const Transform& transform = GetTransform();
    m_TransformInfo.transformType = transform.CalculateTransformMatrix(m_TransformInfo.worldMatrix);
    // Written as a negated comparison so that a NaN bound also counts as empty, like a minimum
    // above the maximum. An empty box becomes the zero box.
    const bool empty = !(m_Bounds.m_Min.x <= m_Bounds.m_Max.x);
    m_TransformInfo.worldAABB = empty ? AABB::zero : AABB(m_Bounds);
    AABB moved = m_TransformInfo.worldAABB;
    // The points are in world space, so the local box is made by taking the object's position off
    // the centre and then undoing its rotation.
    moved.m_Center -= transform.GetPosition();
    InverseRotateAABB(moved, Vector3f(0, 0, 0), transform.GetRotation(), m_TransformInfo.localAABB);
}

void TrailRenderer::Render(int, const ChannelAssigns& channels)
{
    const int count = int(m_Points.size());
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (count < 2 || camera == nullptr)
        return;
    // The head is replaced in a copy, which leaves the recorded point as the base for the next
    // distance check.
    TemporaryPoints points(count);
    std::copy(m_Points.begin(), m_Points.end(), points.data);
    // The head follows the object between recorded points.
    const Vector3f head = GetTransform().GetPosition();
    if (IsFinite(head))
        points.data[0] = head;
    m_Parameters.startWidth = m_StartWidth;
    m_Parameters.endWidth = m_EndWidth;
    MinMaxAABB scratch;
    if (!DrawLineStrip(m_Parameters, m_Colors, points.data, count, *camera, GetCustomProperties(), channels, &scratch))
        return;
    // Half the larger width is added on all axes: widths of 1 and 3 grow the box by 1.5 on each
    // side. When nothing was drawn, the old bounds stay.
    const MinMaxAABB grown = Grown(scratch, std::max(m_StartWidth, m_EndWidth) * 0.5f);
    if (!(grown == m_Bounds))
    {
        m_Bounds = grown;
        BoundsChanged();
    }
}
