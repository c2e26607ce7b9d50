/*
 * Turns a rectangle of a texture into a small indexed mesh and answers geometric questions about
 * it. Initialize stores the rectangle, pivot offset and scale, builds positions as a four-corner
 * quad or from an outline traced on the pixels, and marks the texture coordinates dirty;
 * GenerateUVs later derives them from uvTransform, textureRect and the packing rotation. Create
 * checks its arguments before making the object, then runs Initialize and AwakeFromLoad in that
 * order, because the second consumes the flag the first sets. Initialize, OverrideGeometry and
 * MainThreadCleanup wait on the render fence before the geometry changes or goes.
 */
#include "Runtime/Sprites/Sprite.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Sprites/Polygon2D.h"
#include "Runtime/Sprites/SpriteMeshGenerator.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"

IMPLEMENT_REGISTER_CLASS(Sprite)
IMPLEMENT_OBJECT_SERIALIZE(Sprite)

namespace
{
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Indices are 16-bit; with this many vertices the highest valid index is 65534, which still fits.
constexpr size_t kMaxSpriteVertices = 65535;
// A tight mesh is traced only from rectangles at least this large.
constexpr float kMinTightSize = 32.0f;
// Extrudes that do not fit the outline call's int are refused at creation.
constexpr uint32_t kMaxExtrude = 0x7fffffffu;

// The pixels of the texture's level 0 when it keeps them in memory.
bool ReadPixels(const Texture2D& texture, std::vector<ColorRGBA32>& pixels)
{
    // The same width and height go to GenerateSpriteOutlineFromPixels together with these pixels,
    // so the row length must come from this pair.
    const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
    if (w <= 0 || h <= 0)
        return false;
    pixels.resize(size_t(w) * size_t(h));
    return texture.GetPixels32(0, pixels.data(), int(pixels.size()));
}
} // namespace

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Vertices are stored without texture coordinates and uvDirty starts true, so a newly loaded
    // sprite gets its coordinates here.
    if (m_RD.uvDirty)
        GenerateUVs(false, GetTextureRectPivot(), m_Rect);
}

void Sprite::WaitOnRenderFence()
{
    if (!m_RenderFenceValid)
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice().WaitOnCPUFence(m_RenderFence);
    // Cleared even when no device exists, so each fence is waited on at most once until
    // SetRenderFence sets another.
    m_RenderFenceValid = false;
}

void Sprite::MainThreadCleanup()
{
    WaitOnRenderFence();
    IntermediateUsers::Notify(m_IntermediateUsers, IntermediateUsers::kAssetDeleted);
    Super::MainThreadCleanup();
}

void Sprite::BuildFullRectQuad()
{
    const Rectf& r = m_Rect;
    const Vector2f& o = m_Offset;
    const float p = m_PixelsToUnits;
    const float hw = r.width * 0.5f, hh = r.height * 0.5f;
    // Packed as scale x, offset x, scale y, offset y, mapping a local position to texels. With r.x
    // = 10, width 20, a centred pivot and p = 100, the x offset is 20; the left corner at -0.1
    // units maps to 100 * -0.1 + 20 = 10, the rectangle's left edge.
    m_RD.uvTransform = Vector4f(p, r.x + hw + o.x, p, r.y + hh + o.y);
    m_RD.vertices = {
        SpriteVertex{Vector3f((-hw - o.x) / p, (hh - o.y) / p, 0), Vector2f(0, 0)},
        SpriteVertex{Vector3f((hw - o.x) / p, (hh - o.y) / p, 0), Vector2f(0, 0)},
        SpriteVertex{Vector3f((-hw - o.x) / p, (-hh - o.y) / p, 0), Vector2f(0, 0)},
        SpriteVertex{Vector3f((hw - o.x) / p, (-hh - o.y) / p, 0), Vector2f(0, 0)},
    };
    // Corners run top left, top right, bottom left, bottom right, and both triangles wind
    // clockwise with y up. Other corner orders need other indices.
    m_RD.indices = {0, 1, 2, 2, 1, 3};
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, uint32_t extrude,
                        SpriteMeshType meshType, const Vector4f& border)
{
    WaitOnRenderFence();
    m_Rect = rect;
    // The offset is the pivot's distance in texels from the rectangle's centre, not from its
    // corner. A pivot of 0.25 on a width of 100 gives 25 - 50 = -25.
    m_Offset = Vector2f((rect.x + pivot.x * rect.width) - (rect.width * 0.5f + rect.x),
                        (rect.y + pivot.y * rect.height) - (rect.height * 0.5f + rect.y));
    m_Extrude = extrude;
    m_PixelsToUnits = pixelsToUnits;
    m_Border = border;
    m_RD.texture = texture;

    std::vector<ColorRGBA32> pixels;
    // ReadPixels stands last so that the whole level is copied only once the cheaper tests have
    // passed. A small rectangle or a texture without pixels in memory falls back to the quad.
    const bool tight = meshType == kSpriteMeshTypeTight && rect.width >= kMinTightSize && rect.height >= kMinTightSize &&
                       texture != nullptr && texture->GetSharedTextureData() != nullptr && ReadPixels(*texture, pixels);
    if (tight)
    {
        std::vector<Vector2f> points;
        Rectf meshRect(0, 0, 0, 0);
        float uv[4] = {m_RD.uvTransform.x, m_RD.uvTransform.y, m_RD.uvTransform.z, m_RD.uvTransform.w};
        SpriteOutlineOutputs outputs;
        outputs.meshVertices = &points;
        outputs.meshIndices = &m_RD.indices;
        outputs.meshRect = &meshRect;
        outputs.uvTransform = uv;
        const bool ran = GenerateSpriteOutlineFromPixels(pixels.data(), texture->GetDataWidth(), texture->GetDataHeight(), pixelsToUnits,
                                                         rect, m_Offset, -1.0f, 0, true, extrude, outputs);
        if (ran)
        {
            m_RD.uvTransform = Vector4f(uv[0], uv[1], uv[2], uv[3]);
            if (!points.empty())
            {
                m_RD.vertices.resize(points.size());
                for (size_t i = 0; i < points.size(); ++i)
                    m_RD.vertices[i] = SpriteVertex{Vector3f(points[i].x, points[i].y, 0), Vector2f(0, 0)};
            }
        }
        // The generator reports meshRect relative to the sprite's rectangle, while textureRect is
        // in texture texels, so the rectangle's origin is added.
        m_RD.textureRect = Rectf(meshRect.x + rect.x, meshRect.y + rect.y, meshRect.width, meshRect.height);
        m_RD.SetMeshType(kSpriteMeshTypeTight);
    }
    else
    {
        BuildFullRectQuad();
        m_RD.textureRect = rect;
        // Keeps the requested type even though a quad was built, so a sprite that asked for a
        // tight mesh and fell back still passes the type test in OverrideGeometryFromScript.
        m_RD.SetMeshType(meshType);
    }
    m_RD.uvDirty = true;
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
}

Sprite* Sprite::Create(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, uint32_t extrude,
                       SpriteMeshType meshType, const Vector4f& border, std::string* error)
{
    if (texture == nullptr)
        return nullptr;
    std::string message;
    // Finiteness is tested first because comparisons with NaN are false and would slip past the
    // range test. On a texture 64 texels wide, x = 40 with width = 30 ends at 70 and is refused.
    const bool finite = IsFinite(rect);
    if (!finite || rect.x + rect.width > float(texture->GetDataWidth()) || rect.y + rect.height > float(texture->GetDataHeight()))
        message = Format("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect.x, rect.y, rect.width, rect.height,
                         texture->GetDataWidth(), texture->GetDataHeight());
    // Arguments that would divide by zero or size an unbounded mask.
    else if (!(rect.width > 0) || !(rect.height > 0) || rect.x < 0 || rect.y < 0)
        message = Format("Could not create sprite: the rectangle (%f, %f, %f, %f) is empty or negative.", rect.x, rect.y, rect.width,
                         rect.height);
    else if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y))
        message = "Could not create sprite: the pivot is not a number.";
    else if (!(pixelsToUnits > 0) || !std::isfinite(pixelsToUnits))
        message = Format("Could not create sprite: pixels per unit must be above 0 (%f).", pixelsToUnits);
    else if (extrude > kMaxExtrude)
        message = Format("Could not create sprite: extrude %u is above %u.", extrude, kMaxExtrude);
    if (!message.empty())
    {
        // A caller that passes error receives the text there and nothing is logged.
        if (error)
            *error = message;
        else
            ErrorString(message.c_str());
        return nullptr;
    }
    auto* sprite = static_cast<Sprite*>(Object::Produce(CLASS_ID(Sprite), 0, kMemBaseObject, kObjectCreationLocked));
    if (sprite == nullptr)
        return nullptr;
    sprite->Reset();
    sprite->Initialize(texture, rect, pivot, pixelsToUnits, extrude, meshType, border);
    sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
    return sprite;
}

void Sprite::FillTextureProperties(MaterialPropertyBlock& block) const { SetSpriteRenderDataProperties(block, *this); }

SpriteRenderData Sprite::GetRenderData() const
{
    SpriteRenderData data;
    // The view points into the sprite's own vectors, so it holds only until the geometry is next
    // resized or the sprite is destroyed.
    data.vertices = m_RD.vertices.data();
    data.vertexCount = uint32_t(m_RD.vertices.size());
    data.indices = m_RD.indices.data();
    data.indexCount = uint32_t(m_RD.indices.size());
    return data;
}

void Sprite::GenerateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!m_RD.uvDirty && !force)
        return;
    // Without a texture there is no size to divide by; returning here leaves uvDirty set, so a
    // later call can still do the work.
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return;
    const float W = float(texture->GetGLWidth()), H = float(texture->GetGLHeight());
    const float sx = m_RD.uvTransform.x, ox = m_RD.uvTransform.y, sy = m_RD.uvTransform.z, oy = m_RD.uvTransform.w;
    // Steps back from the pivot's texel to the left edge. For the quad above, 20 - 20 * 0.5 = 10.
    // Only the flipped cases use these edges.
    const float left = ox - rect.width * pivot.x;
    const float bottom = oy - rect.height * pivot.y;
    const Rectf& tr = m_RD.textureRect;
    const uint32_t rotation = m_RD.GetPackingRotation();
    if (rotation <= kSPRRotate90)
    {
        for (SpriteVertex& v : m_RD.vertices)
        {
            const float x = v.pos.x, y = v.pos.y;
            const float U = (sx * x + ox) / W, V = (sy * y + oy) / H;
            // Mirrors U between the two edges: left plus right minus U. With edges at texels 10
            // and 30, texel 10 becomes 30 and texel 15 becomes 25.
            const float flippedU = (left + tr.width) / W - U + left / W;
            const float flippedV = (bottom + tr.height) / H - V + bottom / H;
            switch (rotation)
            {
            case kSPRNone: v.uv = Vector2f(U, V); break;
            case kSPRFlipHorizontal: v.uv = Vector2f(flippedU, V); break;
            case kSPRFlipVertical: v.uv = Vector2f(U, flippedV); break;
            case kSPRRotate180: v.uv = Vector2f(flippedU, flippedV); break;
            // Only kSPRRotate90 gets here, given the test above the loop; it feeds y into U and x
            // into V.
            default: v.uv = Vector2f((sx * y + ox) / W, (sy * x + oy) / H); break;
            }
        }
    }
    m_RD.uvDirty = false;
}

AABB Sprite::GetBounds(const Vector2f& extra) const
{
    const float p = m_PixelsToUnits;
    const float hw = m_Rect.width / p * 0.5f, hh = m_Rect.height / p * 0.5f;
    const float ox = m_Offset.x / p, oy = m_Offset.y / p;
    const Vector3f a(extra.x - (ox + hw), (hh - oy) + extra.y, 0.1f);
    const Vector3f b((hw - ox) + extra.x, extra.y - (oy + hh), -0.1f);
    // Sorting the corners keeps the extents from going negative if the width or scale is. A
    // centred 100 by 50 sprite at 100 texels per unit gives half extents 0.5 and 0.25.
    const Vector3f minimum(std::fmin(a.x, b.x), std::fmin(a.y, b.y), -0.1f);
    const Vector3f maximum(std::fmax(a.x, b.x), std::fmax(a.y, b.y), 0.1f);
    return AABB(Vector3f((minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f, 0),
                Vector3f((maximum.x - minimum.x) * 0.5f, (maximum.y - minimum.y) * 0.5f, 0.1f));
}

Vector2f Sprite::GetPivot() const { return Vector2f(m_Rect.width * 0.5f + m_Offset.x, m_Rect.height * 0.5f + m_Offset.y); }

// Gives the pivot as a fraction of textureRect, taking the offset from that rectangle's centre.
// When textureRect equals m_Rect this is the pivot given at creation: width 100 and offset -25
// give 25 / 100 = 0.25. The rectangle must have a size, since both sides are divisors.
Vector2f Sprite::GetTextureRectPivot() const
{
    const Rectf& tr = m_RD.textureRect;
    const float px = tr.width * 0.5f + m_Offset.x;
    const float py = tr.height * 0.5f + m_Offset.y;
    return Vector2f(px / tr.width, py / tr.height);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // Order is left, bottom, right, top. A width of 100 with a 70-texel textureRect starting at 10
    // leaves 10 on the left and 20 on the right.
    return Vector4f(o.x, o.y, m_Rect.width - (tr.width + o.x), m_Rect.height - (tr.height + o.y));
}

Vector4f Sprite::GetOuterUVs() const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    const float iw = 1.0f / float(texture->GetGLWidth()), ih = 1.0f / float(texture->GetGLHeight());
    const Rectf& tr = m_RD.textureRect;
    return Vector4f(tr.x * iw, tr.y * ih, (tr.x + tr.width) * iw, (tr.y + tr.height) * ih);
}

Vector4f Sprite::GetInnerUVs() const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0, 0, 1, 1);
    const float iw = 1.0f / float(texture->GetGLWidth()), ih = 1.0f / float(texture->GetGLHeight());
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f padding = GetPadding();
    // Borders are measured from m_Rect but the texture holds only textureRect, so the padding is
    // taken off each side. With m_Rect at 0 and the padding example above, a right border of 24
    // gives 10 + 70 - (24 - 20) = 76, the same as 100 - 24.
    return Vector4f((m_Border.x + tr.x - o.x) * iw, (m_Border.y + tr.y - o.y) * ih, (tr.x + tr.width - (m_Border.z - padding.z)) * iw,
                    (tr.y + tr.height - (m_Border.w - padding.w)) * ih);
}

bool Sprite::OverrideGeometry(const Vector2f* points, size_t count, const uint16_t* indices, size_t indexCount)
{
    // Every check runs on the caller's arrays before anything is copied.
    std::string message;
    if (count > kMaxSpriteVertices)
        message = Format("Vertex array is too large. A sprite mesh may not have more than %d vertices.", int(kMaxSpriteVertices));
    else if (indexCount % 3 != 0)
        message = "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.";
    else if ((count > 0 && points == nullptr) || (indexCount > 0 && indices == nullptr))
        message = "Invalid triangle index array. The arrays are missing.";
    if (message.empty())
        for (size_t i = 0; i < indexCount; ++i)
            if (indices[i] >= count)
            {
                message = Format(
                    "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d.",
                    int(indexCount), int(count));
                break;
            }
    // The negated comparisons also reject NaN; points exactly on the rectangle's edges are
    // accepted.
    if (message.empty())
        for (size_t i = 0; i < count; ++i)
            if (!(points[i].x >= 0) || !(points[i].y >= 0) || points[i].x > m_Rect.width || points[i].y > m_Rect.height)
            {
                message = Format("Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).", m_Rect.width,
                                 m_Rect.height);
                break;
            }
    if (!message.empty())
    {
        ErrorStringObject(message.c_str(), GetInstanceID());
        return false;
    }
    WaitOnRenderFence();
    // Points arrive in texels from the lower-left corner and are stored in units from the pivot.
    // With the pivot at 25 and 100 texels per unit, x = 75 becomes 0.5.
    const Vector2f pivot = GetPivot();
    const float p = m_PixelsToUnits;
    m_RD.vertices.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_RD.vertices[i] = SpriteVertex{Vector3f((points[i].x - pivot.x) / p, (points[i].y - pivot.y) / p, 0), Vector2f(0, 0)};
    // Forced because the flag is normally clear by now, while the new vertices hold zero
    // coordinates. uvTransform and textureRect stay as they were, so the new points sample the
    // same area of the texture.
    GenerateUVs(true, GetTextureRectPivot(), m_Rect);
    m_RD.indices.assign(indices, indices + indexCount);
    return true;
}

bool Sprite::OverrideGeometryFromScript(const Vector2f* points, size_t count, const uint16_t* indices, size_t indexCount)
{
    if (m_RD.GetMeshType() != kSpriteMeshTypeTight)
    {
        ErrorStringObject(Format("Not allowed to override geometry on sprite '%s'", GetName()).c_str(), GetInstanceID());
        return false;
    }
    return OverrideGeometry(points, count, indices, indexCount);
}

void Sprite::GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, Polygon2D& paths, int extrude) const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return;
    std::vector<ColorRGBA32> pixels;
    if (!ReadPixels(*texture, pixels))
    {
        ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
        return;
    }
    // Only the paths output is requested, so the sprite's own mesh is not changed. An extrude of 0
    // is honoured as given; only negative values select m_Extrude.
    SpriteOutlineOutputs outputs;
    outputs.paths = &paths;
    GenerateSpriteOutlineFromPixels(pixels.data(), texture->GetDataWidth(), texture->GetDataHeight(), m_PixelsToUnits, m_Rect, m_Offset,
                                    detail, alphaTolerance, holeDetection, extrude < 0 ? m_Extrude : uint32_t(extrude), outputs);
}

void SetAllSpritesUVDirty()
{
    ObjectArray<Object*> sprites;
    Object::FindObjectsOfType(CLASS_ID(Sprite), sprites);
    // Stored coordinates are divided by the texture's size, so they go stale when that size
    // changes. This only raises the flag; the old values stay until GenerateUVs next runs on the
    // sprite.
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->GetRDForTests().uvDirty = true;
}
