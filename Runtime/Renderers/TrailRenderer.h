#pragma once
// TrailRenderer (class 96): a fading ribbon behind a moving game object. It
// records the object's world position as timed points once it has moved far
// enough, drops points older than "m_Time" and draws the rest from the object
// (head) to the oldest point (tail). It can destroy its game object, later
// in the frame, once the trail has died out.
// Threading: main thread. Errors: positions that are not finite are not
// recorded; a trail keeps at most kMaxPoints points, dropping the oldest.
#include <deque>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Renderers/LineBuilder.h"

struct MessageData;

class TrailRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(TrailRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Beyond the time window, a trail of a fast or teleporting object is
    // also capped here so that it cannot grow without bound.
    static constexpr size_t kMaxPoints = 10000;

    TrailRenderer(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int materialIndex, const ChannelAssigns& channels) override;

    // One update at time now: expiry, recording, autodestruction.
    void UpdateTrail(float now);

    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    float GetStartWidth() const { return m_StartWidth; }
    void SetStartWidth(float width) { m_StartWidth = width; }
    float GetEndWidth() const { return m_EndWidth; }
    void SetEndWidth(float width) { m_EndWidth = width; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool value) { m_Autodestruct = value; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    ColorRGBA32* GetColors() { return m_Colors; }
    const ColorRGBA32* GetColors() const { return m_Colors; }

    // Newest first.
    const std::deque<Vector3f>& GetPoints() const { return m_Points; }
    const MinMaxAABB& GetBoundsBox() const { return m_Bounds; }
    bool HasBeenVisible() const { return m_HasBeenVisible; }

protected:
    ~TrailRenderer() override = default;

private:
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);

    float m_Time = 0.0f;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    ColorRGBA32 m_Colors[5];
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;

    std::deque<Vector3f> m_Points;
    std::deque<float> m_Times;
    MinMaxAABB m_Bounds;
    LineParameters m_Parameters;
    bool m_Moved = false;
    bool m_HasBeenVisible = false;
};

void RegisterClass_TrailRenderer();
