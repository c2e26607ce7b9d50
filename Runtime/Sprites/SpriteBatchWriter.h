#pragma once
// The sprite library's side of GfxDevice::DynamicBatchSprite: 44-byte
// templates name a sprite's vertices and indices (by address) with one
// colour; 32-byte instances place a template with a flat transform. The
// writer packs 40-byte vertices (position, colour, uv, tangent), the layout
// of a batch whose pass reads those four channels.
// Threading: the writer runs where the device runs (the render thread of a
// threaded device); the arrays the templates name must outlive the batch,
// which the CPU fence on the sprite ensures.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Sprites/Sprite.h"

// Bytes 0-7 vertex address, 8-15 index address, 16-19 vertex count, 20-23
// index count, 24-27 colour (device byte order), 28-43 reserved.
struct SpriteTemplate
{
    uint8_t bytes[44];
};
static_assert(sizeof(SpriteTemplate) == 44, "the threaded device copies 44-byte templates");

// Words 0-2: x' = w0 x + w2 y, y' = w1 x + w4 y (w3's last byte, the 16th
// of the instance, names the template); words 5-7: the translation; z'
// is z plus w7.
inline constexpr int kSpriteInstanceWords = 8;

// The template written in place, for loops that fill arrays of them.
inline void WriteSpriteTemplate(SpriteTemplate& t, const SpriteVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                                uint32_t indexCount, ColorRGBA32 color)
{
    std::memcpy(t.bytes, &vertices, 8);
    std::memcpy(t.bytes + 8, &indices, 8);
    std::memcpy(t.bytes + 16, &vertexCount, 4);
    std::memcpy(t.bytes + 20, &indexCount, 4);
    std::memcpy(t.bytes + 24, &color, 4);
    std::memset(t.bytes + 28, 0, 16);
}

inline SpriteTemplate MakeSpriteTemplate(const SpriteVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                         ColorRGBA32 color)
{
    SpriteTemplate t;
    WriteSpriteTemplate(t, vertices, vertexCount, indices, indexCount, color);
    return t;
}

// False when the matrix is no flat placement (x and y axes in the plane,
// z axis (0, 0, 1), no projection): such a sprite needs the full matrix.
inline bool MakeSpriteInstance(const Matrix4x4f& m, uint8_t templateIndex, float* instance)
{
    if (m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 2) != 0.0f || m.Get(2, 2) != 1.0f ||
        m.Get(3, 0) != 0.0f || m.Get(3, 1) != 0.0f || m.Get(3, 2) != 0.0f || m.Get(3, 3) != 1.0f)
        return false;
    instance[0] = m.Get(0, 0);
    instance[1] = m.Get(1, 0);
    instance[2] = m.Get(0, 1);
    const uint32_t word = uint32_t(templateIndex) << 24;
    std::memcpy(instance + 3, &word, 4);
    instance[4] = m.Get(1, 1);
    instance[5] = m.Get(0, 3);
    instance[6] = m.Get(1, 3);
    instance[7] = m.Get(2, 3);
    return true;
}

// MakeSpriteInstance's answer and bits from whole columns, without a branch
// an element: the form the batch loop uses. The instance is left unwritten
// for a matrix that is no flat placement.
inline bool MakeSpriteInstanceFromColumns(const Matrix4x4f& m, uint8_t templateIndex, float* instance)
{
    const __m128 c0 = _mm_loadu_ps(&m.Get(0, 0)), c1 = _mm_loadu_ps(&m.Get(0, 1));
    const __m128 c2 = _mm_loadu_ps(&m.Get(0, 2)), c3 = _mm_loadu_ps(&m.Get(0, 3));
    // Not-equal is true for a NaN, as the scalar comparisons are.
    const int off = _mm_movemask_ps(_mm_cmpneq_ps(_mm_movehl_ps(c1, c0), _mm_setzero_ps())) |
                    _mm_movemask_ps(_mm_cmpneq_ps(c2, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f))) |
                    (_mm_movemask_ps(_mm_cmpneq_ps(c3, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f))) & 8);
    if (off != 0)
        return false;
    // Words 0-3: m00, m10, m01 and the template's word; 4-7: m11 and the
    // translation. Shuffles and masks move the bits unchanged.
    const __m128i word = _mm_setr_epi32(0, 0, 0, int32_t(uint32_t(templateIndex) << 24));
    const __m128i keep = _mm_setr_epi32(-1, -1, -1, 0);
    const __m128 first = _mm_or_ps(_mm_and_ps(_mm_movelh_ps(c0, c1), _mm_castsi128_ps(keep)), _mm_castsi128_ps(word));
    const __m128 second = _mm_move_ss(_mm_shuffle_ps(c3, c3, _MM_SHUFFLE(2, 1, 0, 0)), _mm_shuffle_ps(c1, c1, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_storeu_ps(instance, first);
    _mm_storeu_ps(instance + 4, second);
    return true;
}

// The writer SetSpriteGeometryWriter installs.
int WriteSpriteBatchGeometry(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex, const SpriteTemplate* templates,
                             int templateCount, const float* instanceData, int instanceDataWords);
