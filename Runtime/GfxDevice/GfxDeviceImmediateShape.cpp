// The built-in immediate-mode shapes: a cube and a regular dodecahedron.
#include <utility>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// A unit-circumradius dodecahedron with faces on +z and -z: a top pentagon,
// an upper and a lower ring of five, and a bottom pentagon, each listed by
// increasing angle around z.
const Vector3f kDodecahedron[20] = {
    {0.0f, 0.607f, 0.795f},     {-0.577f, 0.188f, 0.795f},  {-0.357f, -0.491f, 0.795f},  {0.357f, -0.491f, 0.795f},
    {0.577f, 0.188f, 0.795f},   {0.0f, 0.982f, 0.188f},     {-0.934f, 0.304f, 0.188f},   {-0.577f, -0.795f, 0.188f},
    {0.577f, -0.795f, 0.188f},  {0.934f, 0.304f, 0.188f},   {0.0f, -0.982f, -0.188f},    {0.934f, -0.304f, -0.188f},
    {0.577f, 0.795f, -0.188f},  {-0.577f, 0.795f, -0.188f}, {-0.934f, -0.304f, -0.188f}, {0.0f, -0.607f, -0.795f},
    {0.577f, -0.188f, -0.795f}, {0.357f, 0.491f, -0.795f},  {-0.357f, 0.491f, -0.795f},  {-0.577f, -0.188f, -0.795f},
};
// Circumradius over inradius: the faces lie at the given size from the centre.
constexpr float kDodecahedronScale = 1.2584079504013062f;

struct Pentagon
{
    int v[5];
};

// The twelve faces as corner indices in order around each face.
void BuildDodecahedronFaces(Pentagon faces[12])
{
    faces[0] = {{0, 1, 2, 3, 4}};
    faces[1] = {{15, 16, 17, 18, 19}};
    for (int k = 0; k < 5; ++k)
    {
        const int k1 = (k + 1) % 5;
        // Upper faces: an edge of the top, two upper-ring corners and the lower-ring corner between them.
        faces[2 + k] = {{k, k1, 5 + k1, 10 + (k + 3) % 5, 5 + k}};
        // Lower faces: the same around the bottom.
        faces[7 + k] = {{15 + k, 15 + k1, 10 + k1, 5 + (k + 3) % 5, 10 + k}};
    }
}

}

void GfxDevice::ImmediateShape(float x, float y, float z, float scale, ImmediateShapeType shape)
{
    if (shape == kImmediateShapeCube)
    {
        const float s = scale;
        // Each face counter-clockwise seen from outside.
        const float corners[6][4][3] = {
            {{+1, -1, -1}, {+1, +1, -1}, {+1, +1, +1}, {+1, -1, +1}}, {{-1, -1, +1}, {-1, +1, +1}, {-1, +1, -1}, {-1, -1, -1}},
            {{-1, +1, -1}, {-1, +1, +1}, {+1, +1, +1}, {+1, +1, -1}}, {{-1, -1, +1}, {-1, -1, -1}, {+1, -1, -1}, {+1, -1, +1}},
            {{-1, -1, +1}, {+1, -1, +1}, {+1, +1, +1}, {-1, +1, +1}}, {{-1, +1, -1}, {+1, +1, -1}, {+1, -1, -1}, {-1, -1, -1}},
        };
        ImmediateBegin(kPrimitiveQuads, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const auto& face : corners)
            for (const auto& c : face)
                ImmediateVertex(x + c[0] * s, y + c[1] * s, z + c[2] * s);
        ImmediateEnd();
        return;
    }
    if (shape == kImmediateShapeDodecahedron)
    {
        Pentagon faces[12];
        BuildDodecahedronFaces(faces);
        const float s = scale * kDodecahedronScale;
        ImmediateBegin(kPrimitiveTriangles, nullptr);
        for (Pentagon& f : faces)
        {
            const Vector3f& a = kDodecahedron[f.v[0]];
            const Vector3f normal = Cross(kDodecahedron[f.v[1]] - a, kDodecahedron[f.v[2]] - a);
            if (Dot(normal, a) < 0.0f) // wound inwards: turn it round
                std::swap(f.v[1], f.v[4]), std::swap(f.v[2], f.v[3]);
            for (int t = 1; t < 4; ++t)
                for (int corner : {f.v[0], f.v[t], f.v[t + 1]})
                {
                    const Vector3f& p = kDodecahedron[corner];
                    ImmediateVertex(x + p.x * s, y + p.y * s, z + p.z * s);
                }
        }
        ImmediateEnd();
        return;
    }
    ErrorString("Unknown ImmediateShape");
}
