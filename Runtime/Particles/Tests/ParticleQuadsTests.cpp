// Particle quads: the corners, normals, colours and sheet UVs each render
// mode writes, the size limit of both camera kinds, and the particles whose
// values would make vertices that are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleQuads.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
// Sine and cosine of 45 degrees. It serves as a corner offset, as the length factor of bent
// normals and as the parts of a quarter turn quaternion.
constexpr float kR = 0.70710677f;

// The camera at the origin without rotation: its view matrix flips z.
Matrix4x4f View()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(2, 2) = -1.0f;
    return m;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// One particle together with the settings it is drawn with. Position, velocity, rotation, size and
// sheet frame count for each particle, but Draw takes all the other fields from the first quad of
// a batch. The defaults give a billboard with corners at +-1, which the size limit of 0.5 * 10 = 5
// leaves alone.
struct Quad
{
    int mode = kParticleRenderBillboard;
    Vector3f position = Vector3f(0, 0, 5);
    Vector3f velocity = Vector3f(0, 0, 0);
    float rotation = 0.0f;
    float size = 2.0f;
    float maxSize = 0.5f;
    float lengthScale = 2.0f;
    float normalDirection = 1.0f;
    bool orthographic = true;
    float farWidth = 10.0f;
    float farDistance = 100.0f;
    int tiles = 1;
    float sheetFrame = -1.0f;
    Matrix4x4f localToWorld = Identity();
};

struct Drawn
{
    std::vector<ParticleVertex> vertices;
    // Counts quads, not vertices: the first written * 4 entries of the vertex array are the ones
    // to look at.
    size_t written = 0;
};

// Runs the whole path for a batch: particles and attributes are filled from the quads, the context
// is set up from the settings, and the quads are generated into a buffer with room for every
// particle. The list must not be empty, because the shared settings come from its first entry.
Drawn Draw(const std::vector<Quad>& quads)
{
    ParticleSystemParticles ps;
    EXPECT_TRUE(ps.Resize(quads.size()));
    std::vector<ColorRGBA32> colors(quads.size(), ColorRGBA32(10, 20, 30, 40));
    std::vector<float> sizes(quads.size());
    std::vector<float> frames(quads.size());
    for (size_t i = 0; i < quads.size(); ++i)
    {
        ps.position[i] = quads[i].position;
        ps.velocity[i] = quads[i].velocity;
        ps.animatedVelocity[i] = Vector3f(0, 0, 0);
        ps.rotation[i] = quads[i].rotation;
        sizes[i] = quads[i].size;
        frames[i] = quads[i].sheetFrame;
    }
    ParticleRenderAttributes attributes;
    attributes.color = colors.data();
    attributes.size = sizes.data();
    // A negative frame in the first quad means no sheet for the whole batch. The context gets its
    // flag from this same pointer, so the two cannot disagree.
    attributes.sheetFrame = quads[0].sheetFrame >= 0.0f ? frames.data() : nullptr;
    attributes.capacity = quads.size();
    ParticleSystemRendererData settings;
    const Quad& q = quads[0];
    settings.renderMode = q.mode;
    settings.maxParticleSize = q.maxSize;
    settings.lengthScale = q.lengthScale;
    settings.normalDirection = q.normalDirection;
    ParticleRenderContext context;
    // The settings must be complete by now, since the context is derived from them.
    SetupParticleRenderContext(context, View(), q.localToWorld, settings, q.orthographic, q.farWidth, q.farDistance, Vector3f(0, 0, 0),
                               q.tiles, q.tiles, attributes.sheetFrame != nullptr);
    Drawn d;
    d.vertices.resize(quads.size() * 4);
    d.written = GenerateParticleQuads(0, d.vertices.data(), attributes, ps, context, settings, quads.size(), q.mode);
    return d;
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what, int corner)
{
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(actual[a], expected[a], 1e-5f) << what << " corner " << corner << " axis " << a;
}

TEST(ParticleQuadsTest, CornerOffsetsOfEachMode)
{
    struct Case
    {
        const char* name;
        Quad quad;
        Vector3f offsets[4];
    };
    Quad rotated;
    // A positive rotation turns the quad clockwise as seen here: corner 0 moves from (-1, 1) to
    // (1, 1), the place of corner 1.
    rotated.rotation = kPi / 2;
    Quad horizontal;
    // Horizontal and vertical quads have corners at 0.7071 of the half size on each axis, so a
    // size of 2 puts each corner at distance 1 from the centre.
    horizontal.mode = kParticleRenderHorizontalBillboard;
    Quad vertical;
    vertical.mode = kParticleRenderVerticalBillboard;
    Quad still;
    // Without a velocity there is no direction to stretch along. The quad collapses to a line of
    // zero area, but it still counts as written.
    still.mode = kParticleRenderStretched;
    still.size = 1.0f;
    Quad moving = still;
    // The quad trails behind the particle, from x = 0 to x = -2. That length is size 1 times
    // length scale 2; the speed of 10 adds nothing with these settings. The width stays at +-0.5.
    moving.velocity = Vector3f(10, 0, 0);
    // Perspective: far width 200 at 100, limit half of the width at depth 5.
    Quad limited;
    limited.orthographic = false;
    // The view is 200 * 5 / 100 = 10 wide at depth 5, and half of that caps the size at 5. The
    // size of 20 therefore shrinks to corners at +-2.5.
    limited.farWidth = 200.0f;
    limited.size = 20.0f;
    Quad behind = limited;
    // At a negative depth the perspective limit is not applied, so the full size of 20 gives
    // corners at +-10.
    behind.position = Vector3f(0, 0, -5);
    // Orthographic: half of a view width of 3.
    Quad orthoLimited;
    // The cap is 0.5 * 3 = 1.5 at any depth, which puts the corners of the size 2 quad at +-0.75.
    orthoLimited.farWidth = 3.0f;
    const Case cases[] = {
        {"billboard", Quad(), {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}},
        {"billboard turned", rotated, {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}}},
        {"horizontal", horizontal, {{-kR, 0, kR}, {kR, 0, kR}, {kR, 0, -kR}, {-kR, 0, -kR}}},
        {"vertical", vertical, {{-kR, kR, 0}, {kR, kR, 0}, {kR, -kR, 0}, {-kR, -kR, 0}}},
        {"stretched still", still, {{0.5f, 0, 0}, {0.5f, 0, 0}, {-0.5f, 0, 0}, {-0.5f, 0, 0}}},
        {"stretched at speed 10", moving, {{0, -0.5f, 0}, {-2, -0.5f, 0}, {-2, 0.5f, 0}, {0, 0.5f, 0}}},
        {"perspective limit", limited, {{-2.5f, 2.5f, 0}, {2.5f, 2.5f, 0}, {2.5f, -2.5f, 0}, {-2.5f, -2.5f, 0}}},
        {"behind the camera", behind, {{-10, 10, 0}, {10, 10, 0}, {10, -10, 0}, {-10, -10, 0}}},
        {"orthographic limit", orthoLimited, {{-0.75f, 0.75f, 0}, {0.75f, 0.75f, 0}, {0.75f, -0.75f, 0}, {-0.75f, -0.75f, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Drawn d = Draw({c.quad});
        ASSERT_EQ(d.written, 1u);
        for (int k = 0; k < 4; ++k)
        {
            // The transform is the identity here, so taking the particle's position away leaves
            // the bare corner offset.
            ExpectNear(d.vertices[size_t(k)].position - c.quad.position, c.offsets[k], "offset", k);
            EXPECT_EQ(d.vertices[size_t(k)].color.r, 10);
            EXPECT_EQ(d.vertices[size_t(k)].color.a, 40);
        }
    }
}

// A system that moves with its transform keeps local positions: its quads
// are drawn around the transformed position, still facing the camera.
TEST(ParticleQuadsTest, QuadsOfALocalSystemSurroundTheTransformedPosition)
{
    Matrix4x4f moved;
    // The quaternion is a quarter turn about z. It moves the particle's position but must not turn
    // the quad, so the offsets expected below are those of an untransformed billboard.
    moved.SetTR(Vector3f(1, 2, 3), Quaternionf(0.0f, 0.0f, kR, kR));
    // Corner positions must not depend on whether sheet UVs are written.
    for (float sheetFrame : {-1.0f, 0.3f})
    {
        SCOPED_TRACE(sheetFrame < 0 ? "without a sheet" : "with a sheet");
        Quad q;
        q.position = Vector3f(1, 0, 5);
        q.localToWorld = moved;
        q.sheetFrame = sheetFrame;
        q.tiles = 2;
        const Drawn d = Draw({q});
        ASSERT_EQ(d.written, 1u);
        // (1, 0, 5) turned a quarter about z is (0, 1, 5), then moved by (1, 2, 3).
        const Vector3f offsets[4] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
        for (int k = 0; k < 4; ++k)
            ExpectNear(d.vertices[size_t(k)].position, Vector3f(1, 3, 8) + offsets[k], "corner", k);
    }
}

TEST(ParticleQuadsTest, UVsWithoutASheetAndFromA2x2Sheet)
{
    // The corners run top left, top right, bottom right, bottom left, with v growing upwards. The
    // first rect is the current tile, the second the next one, and the blend is the fraction of
    // the way between them.
    struct Case
    {
        float frame;
        Vector2f first[4];
        Vector2f second[4];
        float blend;
    };
    // The frame is a fraction of the whole sheet, so it is multiplied by the 4 tiles. 0.8 gives
    // 3.2: tile 3 with blend 0.2. The tile after it is not wrapped to tile 0 but lies at v from 0
    // to -0.5, which a repeating texture samples as the top row. Without a sheet both rects are
    // the full texture and the blend is 0.
    const Case cases[] = {
        {-1.0f, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, 0.0f},
        // F = 2.4: tile 2 (bottom left), the next is tile 3.
        {0.6f, {{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}, {0, 0}}, {{0.5f, 0.5f}, {1, 0.5f}, {1, 0}, {0.5f, 0}}, 0.4f},
        // The last tile: the next rect is the row below the sheet.
        {0.8f, {{0.5f, 0.5f}, {1, 0.5f}, {1, 0}, {0.5f, 0}}, {{0, 0}, {0.5f, 0}, {0.5f, -0.5f}, {0, -0.5f}}, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        Quad q;
        q.tiles = c.frame >= 0.0f ? 2 : 1;
        q.sheetFrame = c.frame;
        const Drawn d = Draw({q});
        ASSERT_EQ(d.written, 1u);
        for (int k = 0; k < 4; ++k)
        {
            const ParticleVertex& v = d.vertices[size_t(k)];
            EXPECT_NEAR(v.uv.x, c.first[k].x, 1e-6f) << k;
            EXPECT_NEAR(v.uv.y, c.first[k].y, 1e-6f) << k;
            EXPECT_NEAR(v.uvNextAndBlend.x, c.second[k].x, 1e-6f) << k;
            EXPECT_NEAR(v.uvNextAndBlend.y, c.second[k].y, 1e-6f) << k;
            EXPECT_NEAR(v.uvNextAndBlend.z, c.blend, 1e-5f) << k;
            EXPECT_EQ(v.uvNextAndBlend.w, 0.0f);
        }
    }
}

TEST(ParticleQuadsTest, NormalDirectionBlendsTheFlatNormalWithTheCornerOffset)
{
    // Flat: the normal faces the camera (world -z) at every corner.
    Quad flat;
    const Drawn f = Draw({flat});
    for (int k = 0; k < 4; ++k)
        ExpectNear(f.vertices[size_t(k)].normal, Vector3f(0, 0, -1), "flat normal", k);
    // Spherical: only the corner offset, scaled by 0.7071 for billboards.
    Quad bent;
    // With 0 the flat normal has no share at all. A corner offset such as (-1, 1, 0) has length
    // 1.414, so the factor 0.7071 makes the normal a unit vector.
    bent.normalDirection = 0.0f;
    const Drawn b = Draw({bent});
    const Vector3f offsets[4] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
    for (int k = 0; k < 4; ++k)
        ExpectNear(b.vertices[size_t(k)].normal, offsets[k] * kR, "bent normal", k);
    // Horizontal quads: the flat normal is the plane's, bent ones use factor 1.
    Quad horizontal;
    horizontal.mode = kParticleRenderHorizontalBillboard;
    horizontal.normalDirection = 0.0f;
    const Drawn h = Draw({horizontal});
    // The corner offsets of a horizontal quad already hold the 0.7071, so they are unit length as
    // they are.
    ExpectNear(h.vertices[0].normal, Vector3f(-kR, 0, kR), "horizontal bent normal", 0);
}

// Such particles are left out rather than drawn with NaN corners.
TEST(ParticleQuadsTest, NonFiniteParticlesAreSkipped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Quad good;
    Quad nanPosition;
    nanPosition.position = Vector3f(nan, 0, 5);
    Quad huge;
    huge.size = 1e30f;
    // Draw ignores this limit because the particle is not the first of its batch. The limit that
    // counts is set on the first quad below.
    huge.maxSize = nan;
    Quad nanSize;
    nanSize.size = nan;
    for (int mode : {0, 1, 2, 3})
    {
        std::vector<Quad> quads = {good, nanPosition, huge, nanSize, good};
        for (Quad& q : quads)
            q.mode = mode;
        // A NaN size limit applies to the whole batch here. It must neither drop the good
        // particles nor spread into their corners.
        quads[0].maxSize = nan;
        const Drawn d = Draw(quads);
        // The two good particles and the huge one remain. A size of 1e30 is still finite, so being
        // large is no reason to be skipped; only the NaN position and the NaN size are.
        EXPECT_EQ(d.written, 3u) << mode;
        for (size_t v = 0; v < d.written * 4; ++v)
        {
            const ParticleVertex& x = d.vertices[v];
            // One sum tests six values: a NaN or an infinity in any of them makes the sum
            // non-finite, while terms around 1e30 stay far below the float limit of about 3.4e38.
            EXPECT_TRUE(std::isfinite(x.position.x + x.position.y + x.position.z + x.normal.x + x.normal.y + x.normal.z)) << mode;
        }
    }
    // A mode without a generator writes nothing.
    Quad other;
    other.mode = 7;
    EXPECT_EQ(Draw({other}).written, 0u);
}
}
