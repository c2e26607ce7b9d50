#include "Runtime/Sprites/SpriteBatchWriter.h"

#include <emmintrin.h>

#include <cstring>

namespace
{
// A four-corner sprite laid out for whole-register work: the corners' x, y
// and z side by side, and each corner's uv ahead of the tangent's 1 and 0.
struct QuadCorners
{
    const SpriteVertex* vertices = nullptr;
    __m128 x = _mm_setzero_ps(), y = _mm_setzero_ps(), z = _mm_setzero_ps();
    __m128 uvTangent[4] = {};

    void Load(const SpriteVertex* v)
    {
        vertices = v;
        x = _mm_setr_ps(v[0].pos.x, v[1].pos.x, v[2].pos.x, v[3].pos.x);
        y = _mm_setr_ps(v[0].pos.y, v[1].pos.y, v[2].pos.y, v[3].pos.y);
        z = _mm_setr_ps(v[0].pos.z, v[1].pos.z, v[2].pos.z, v[3].pos.z);
        for (int i = 0; i < 4; ++i)
            uvTangent[i] = _mm_setr_ps(v[i].uv.x, v[i].uv.y, 1.0f, 0.0f);
    }
};

// The same sums as the scalar loop, four corners a register: x = a px + c py
// + tx, y = b px + d py + ty, z = pz + tz, in that order, so every bit
// agrees. Each 40-byte vertex goes as two 16-byte stores and one of 8.
void WriteQuad(uint8_t* out, const QuadCorners& q, const float* in, uint32_t color)
{
    const __m128 i0 = _mm_loadu_ps(in), i1 = _mm_loadu_ps(in + 4);
    const __m128 a = _mm_shuffle_ps(i0, i0, _MM_SHUFFLE(0, 0, 0, 0)), b = _mm_shuffle_ps(i0, i0, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 c = _mm_shuffle_ps(i0, i0, _MM_SHUFFLE(2, 2, 2, 2)), d = _mm_shuffle_ps(i1, i1, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 tx = _mm_shuffle_ps(i1, i1, _MM_SHUFFLE(1, 1, 1, 1)), ty = _mm_shuffle_ps(i1, i1, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 tz = _mm_shuffle_ps(i1, i1, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, q.x), _mm_mul_ps(c, q.y)), tx);
    const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b, q.x), _mm_mul_ps(d, q.y)), ty);
    const __m128 z = _mm_add_ps(q.z, tz);
    const __m128 col = _mm_castsi128_ps(_mm_set1_epi32(int32_t(color)));
    // Corner rows (x, y, z, colour): moves only, the bits pass unchanged.
    const __m128 xy01 = _mm_unpacklo_ps(x, y), xy23 = _mm_unpackhi_ps(x, y);
    const __m128 zc01 = _mm_unpacklo_ps(z, col), zc23 = _mm_unpackhi_ps(z, col);
    const __m128 rows[4] = {_mm_movelh_ps(xy01, zc01), _mm_movehl_ps(zc01, xy01), _mm_movelh_ps(xy23, zc23), _mm_movehl_ps(zc23, xy23)};
    const __m128 tangentTail = _mm_setr_ps(0.0f, -1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i, out += 40)
    {
        _mm_storeu_ps(reinterpret_cast<float*>(out), rows[i]);
        _mm_storeu_ps(reinterpret_cast<float*>(out + 16), q.uvTangent[i]);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 32), tangentTail);
    }
}
} // namespace

int WriteSpriteBatchGeometry(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex, const SpriteTemplate* templates,
                             int templateCount, const float* instanceData, int instanceDataWords)
{
    const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    // Neighbouring instances mostly name the same sprite: its corners and
    // its six indices are loaded once for the run.
    QuadCorners quad;
    const uint16_t* sixFrom = nullptr;
    __m128i six = _mm_setzero_si128();
    int objects = 0;
    uint32_t written = 0;
    for (int w = 0; w + kSpriteInstanceWords <= instanceDataWords; w += kSpriteInstanceWords)
    {
        const float* in = instanceData + w;
        const uint8_t which = reinterpret_cast<const uint8_t*>(in)[15];
        if (which >= templateCount)
            continue;
        const SpriteTemplate& t = templates[which];
        const SpriteVertex* vertices;
        const uint16_t* indices;
        uint32_t vertexCount, indexCount, color;
        std::memcpy(&vertices, t.bytes, 8);
        std::memcpy(&indices, t.bytes + 8, 8);
        std::memcpy(&vertexCount, t.bytes + 16, 4);
        std::memcpy(&indexCount, t.bytes + 20, 4);
        std::memcpy(&color, t.bytes + 24, 4);
        if (vertexCount == 4)
        {
            if (vertices != quad.vertices)
                quad.Load(vertices);
            WriteQuad(vertexWrite, quad, in, color);
            vertexWrite += 4 * 40;
        }
        else
        {
            const float a = in[0], b = in[1], c = in[2], d = in[4], tx = in[5], ty = in[6], tz = in[7];
            for (uint32_t v = 0; v < vertexCount; ++v, vertexWrite += 40)
            {
                const SpriteVertex& sv = vertices[v];
                // Each coordinate stored on its own: a staged array would be
                // read back in wider pieces than it was written, which stalls.
                const float x = a * sv.pos.x + c * sv.pos.y + tx, y = b * sv.pos.x + d * sv.pos.y + ty, z = sv.pos.z + tz;
                std::memcpy(vertexWrite, &x, 4);
                std::memcpy(vertexWrite + 4, &y, 4);
                std::memcpy(vertexWrite + 8, &z, 4);
                std::memcpy(vertexWrite + 12, &color, 4);
                std::memcpy(vertexWrite + 16, &sv.uv, 8);
                std::memcpy(vertexWrite + 24, tangent, 16);
            }
        }
        const uint32_t base = baseVertex + written;
        if (indexCount == 6)
        {
            if (indices != sixFrom)
            {
                uint32_t last2;
                std::memcpy(&last2, indices + 4, 4);
                six = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices)), _mm_cvtsi32_si128(int32_t(last2)));
                sixFrom = indices;
            }
            // Sums wrap at 16 bits, as the narrowing below does.
            const __m128i moved = _mm_add_epi16(six, _mm_set1_epi16(int16_t(uint16_t(base))));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(indexWrite), moved);
            const uint32_t tail = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(moved, 8)));
            std::memcpy(indexWrite + 4, &tail, 4);
            indexWrite += 6;
        }
        else
        {
            for (uint32_t i = 0; i < indexCount; ++i)
                *indexWrite++ = uint16_t(indices[i] + base);
        }
        written += vertexCount;
        ++objects;
    }
    return objects;
}
