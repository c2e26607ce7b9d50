#include "Runtime/Sprites/SpriteBatchWriter.h"

#include <cstring>

SpriteTemplate MakeSpriteTemplate(const SpriteVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                  ColorRGBA32 color)
{
    SpriteTemplate t = {};
    std::memcpy(t.bytes, &vertices, 8);
    std::memcpy(t.bytes + 8, &indices, 8);
    std::memcpy(t.bytes + 16, &vertexCount, 4);
    std::memcpy(t.bytes + 20, &indexCount, 4);
    std::memcpy(t.bytes + 24, &color, 4);
    return t;
}

bool MakeSpriteInstance(const Matrix4x4f& m, uint8_t templateIndex, float* instance)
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

int WriteSpriteBatchGeometry(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex, const SpriteTemplate* templates,
                             int templateCount, const float* instanceData, int instanceDataWords)
{
    const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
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
        uint32_t vertexCount, indexCount;
        std::memcpy(&vertices, t.bytes, 8);
        std::memcpy(&indices, t.bytes + 8, 8);
        std::memcpy(&vertexCount, t.bytes + 16, 4);
        std::memcpy(&indexCount, t.bytes + 20, 4);
        const float a = in[0], b = in[1], c = in[2], d = in[4], tx = in[5], ty = in[6], tz = in[7];
        for (uint32_t v = 0; v < vertexCount; ++v, vertexWrite += 40)
        {
            const SpriteVertex& sv = vertices[v];
            const float p[3] = {a * sv.pos.x + c * sv.pos.y + tx, b * sv.pos.x + d * sv.pos.y + ty, sv.pos.z + tz};
            std::memcpy(vertexWrite, p, 12);
            std::memcpy(vertexWrite + 12, t.bytes + 24, 4);
            std::memcpy(vertexWrite + 16, &sv.uv, 8);
            std::memcpy(vertexWrite + 24, tangent, 16);
        }
        const uint32_t base = baseVertex + written;
        for (uint32_t i = 0; i < indexCount; ++i)
            *indexWrite++ = uint16_t(indices[i] + base);
        written += vertexCount;
        ++objects;
    }
    return objects;
}
