#pragma once
// LineRenderer (class 120): a polyline that scripts set, drawn for every
// camera and material as a camera-facing ribbon through the line-strip
// builder and the device's dynamic buffer. It keeps no geometry and does not
// batch.
// Threading: main thread. Errors: an out-of-range SetPosition and a negative
// or oversized SetVertexCount log an error and change nothing (the negative
// count continues with 0); points that are not finite are left out of the
// ribbon.
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Renderers/LineBuilder.h"

class LineRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(LineRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    // More points than this would only exhaust memory: the count is refused.
    static constexpr int kMaxVertexCount = 1 << 20;

    LineRenderer(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int materialIndex, const ChannelAssigns& channels) override;

    void SetPosition(int index, const Vector3f& position);
    void SetVertexCount(int count);
    int GetVertexCount() const { return int(m_Positions.size()); }
    const std::vector<Vector3f>& GetPositions() const { return m_Positions; }
    void SetUseWorldSpace(bool world);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBAf& start, const ColorRGBAf& end);
    const LineParameters& GetParameters() const { return m_Parameters; }

protected:
    ~LineRenderer() override = default;

private:
    std::vector<Vector3f> m_Positions;
    LineParameters m_Parameters;
    bool m_UseWorldSpace = true;
};

void RegisterClass_LineRenderer();
