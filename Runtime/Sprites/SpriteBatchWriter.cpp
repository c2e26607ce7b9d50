#include "Runtime/Sprites/SpriteBatchWriter.h"

#include <cstring>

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
        uint32_t color;
        std::memcpy(&color, t.bytes + 24, 4);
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
        const uint32_t base = baseVertex + written;
        for (uint32_t i = 0; i < indexCount; ++i)
            *indexWrite++ = uint16_t(indices[i] + base);
        written += vertexCount;
        ++objects;
    }
    return objects;
}
