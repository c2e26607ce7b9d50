#pragma once
// The sprite mesh generator: turns the alpha of a rectangle of pixels into
// closed outlines (covered regions counter-clockwise, holes clockwise),
// reduces them to a vertex budget set by the detail value and triangulates
// them. Region coordinates: the pixel at column px, row py (row 0 at the
// bottom) covers the unit square (px, py) to (px + 1, py + 1).
//
// Threading: one generator per call, no shared state; any thread. Nothing is
// reported: bad or empty input gives no paths.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Polygon2D;

class SpriteMeshGenerator
{
public:
    struct Vertex
    {
        float x = 0, y = 0;
        float nx = 0, ny = 0;
        int side = 0;
        float accumulatedError = 0;
        float cost = 0;
        float shift = 0;
    };
    static_assert(sizeof(Vertex) == 32, "the tessellator reads points with this stride");

    struct Mask
    {
        int width = 0, height = 0;
        std::vector<uint64_t> bits;

        void Init(int w, int h);
        bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
        bool Get(int x, int y) const;
        void Set(int x, int y, bool value);
        void Toggle(int x, int y);
    };

    struct Path
    {
        std::vector<Vertex> points;
        int width = 0, height = 0;
        int kind = '+';
        float area = 0;
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        std::vector<Vertex> savedPoints;
        std::vector<int> activeIndices;

        void Reduce(float detail);
        bool CollapseCheapestVertex();
        void Clip();

    private:
        void ComputeNormal(int i);
        void ComputeSide(int i);
        void ComputeCost(int i);
        bool SegmentIntersectsPath(float ax, float ay, float bx, float by) const;
    };

    // detail: already in generator terms (0 keeps the most), negative for
    // automatic; extrude is used as given (callers clamp it).
    void Generate(const ColorRGBA32* pixels, int width, int height, float detail, uint8_t alphaTolerance, bool holeDetection,
                  uint32_t extrude, float shiftDistance);

    const std::vector<Path>& GetPaths() const { return m_Paths; }
    // Path i without its redundant (collinear) points.
    std::vector<Vector2f> GetPath(size_t index) const;
    void Triangulate(std::vector<Vector2f>& outPoints, std::vector<int>& outIndices) const;
    bool GetMeshRect(Rectf& rect) const;

private:
    bool TraceNextOutline(std::vector<Vector2f>& outline, int& kind, float& area);
    void RemoveTracedRegion(const std::vector<Vector2f>& outline);

    std::vector<Path> m_Paths;
    Mask m_Reference;
    Mask m_Working;
};

// Outputs of GenerateSpriteOutlineFromPixels; each is written only when not null.
struct SpriteOutlineOutputs
{
    Polygon2D* paths = nullptr;                    // local units, one path per outline and hole
    std::vector<Vector2f>* meshVertices = nullptr; // local units (z is 0)
    std::vector<uint16_t>* meshIndices = nullptr;
    Rectf* meshRect = nullptr;    // region coordinates
    float* uvTransform = nullptr; // four floats
};

// The pixel side of the sprite outline: the region of rect (texels) in a
// texture of texWidth x texHeight pixels (rows bottom-up), pivot offset in
// texels from the rectangle's centre. detail: negative automatic, else the
// caller's [0, 1] (1 keeps the most). extrude is clamped to [1, 32].
// Returns false without touching any output when the rectangle lies outside
// the texture (one texel of slack, clipped at the fetch).
bool GenerateSpriteOutlineFromPixels(const ColorRGBA32* texture, int texWidth, int texHeight, float pixelsToUnits, const Rectf& rect,
                                     const Vector2f& offset, float detail, uint8_t alphaTolerance, bool holeDetection, uint32_t extrude,
                                     const SpriteOutlineOutputs& outputs);
