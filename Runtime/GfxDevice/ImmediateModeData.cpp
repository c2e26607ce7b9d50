/*
 * Turns begin / attribute / vertex / end calls into draws. Vertex stamps the current attributes
 * with a position and appends the whole record at m_Write, which is non-null exactly while a
 * primitive is open. A full batch or End goes through Draw, which hands the memory back to the
 * device and issues the draw; Vertex then opens fresh memory and goes on. Each step has two paths,
 * a chunk of the shared dynamic VBO or a vertex buffer owned here, chosen once in the constructor.
 */
#include "Runtime/GfxDevice/ImmediateModeData.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// The starting state of the current vertex: everything zero except an opaque white colour, so a
// caller that gives no colour gets white.
ImmediateVertex WhiteVertex()
{
    ImmediateVertex v;
    v.vertex = Vector3f(0.0f, 0.0f, 0.0f);
    v.normal = Vector3f(0.0f, 0.0f, 0.0f);
    for (Vector3f& t : v.texCoords)
        t = Vector3f(0.0f, 0.0f, 0.0f);
    v.color = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    return v;
}

// Whole primitives in n vertices; leftovers are dropped. Seven vertices make 2 triangles, 5 strip
// triangles, 1 quad, 3 lines or 6 line-strip segments. Draw uses the result only to decide whether
// there is anything to draw.
uint32_t ImmediatePrimitiveCount(GfxPrimitiveType type, uint32_t n)
{
    switch (type)
    {
    case kPrimitiveTriangles: return n / 3;
    // The test comes before the subtraction because n is unsigned: with n = 1, n - 2 would wrap to
    // 4294967295 and Draw would take an empty strip for a huge one.
    case kPrimitiveTriangleStrip: return n > 2 ? n - 2 : 0;
    case kPrimitiveQuads: return n / 4;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n > 1 ? n - 1 : 0;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}
} // namespace

// The capability flags are read here, so gGraphicsCaps must be filled before this object is built.
// m_UseDynamicVBO keeps its value for the object's life; switching paths while a primitive is open
// would return memory to the wrong owner.
ImmediateModeData::ImmediateModeData(GfxDevice& device)
    : m_Device(device), m_Current(WhiteVertex()), m_Carried(WhiteVertex()), m_UseDynamicVBO(gGraphicsCaps.immediateUsesDynamicVBO)
{
    const bool generic = gGraphicsCaps.useGenericVertexAttributes;
    // The source order matches the field order of ImmediateVertex, and targets pairs with it by
    // index. The normal therefore goes to target 2 and the colour to target 1; with generic
    // attributes the targets run from 12 for the position to 18 for the last texture coordinate.
    const ShaderChannel sources[] = {kShaderChannelVertex,    kShaderChannelNormal,    kShaderChannelColor,    kShaderChannelTexCoord0,
                                     kShaderChannelTexCoord1, kShaderChannelTexCoord2, kShaderChannelTexCoord3};
    const int targets[] = {0, 2, 1, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i)
        m_DefaultChannels.Bind(sources[i], generic ? 12 + i : targets[i]);
}

ImmediateModeData::~ImmediateModeData() { ReleaseBuffers(); }

// Clearing the pointers makes a second call harmless, which matters because the destructor calls
// this again after a device that has already released its buffers itself. The next Begin on the
// own-buffer path creates a new vertex buffer, and the next quad batch that needs indices a new
// index buffer.
void ImmediateModeData::ReleaseBuffers()
{
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteVertexBuffer(m_VertexBuffer);
    if (m_QuadIndexBuffer != nullptr)
        m_Device.DeleteIndexBuffer(m_QuadIndexBuffer);
    m_VertexBuffer = nullptr;
    m_QuadIndexBuffer = nullptr;
    m_Write = nullptr;
    m_Count = 0;
}

void ImmediateModeData::Reset() { m_Current = WhiteVertex(); }

void ImmediateModeData::TexCoordAll(float x, float y, float z)
{
    for (Vector3f& t : m_Current.texCoords)
        t = Vector3f(x, y, z);
}

void ImmediateModeData::TexCoord(int unit, float x, float y, float z)
{
    if (unit >= 0 && unit < kMaxTexCoords)
        m_Current.texCoords[unit] = Vector3f(x, y, z);
}

// Bit c of the mask selects row c of the two tables. Mask 5 (bits 0 and 2) gives the position at
// offset 0 with 3 floats and the colour at offset 24 with 4. Offsets do not close up when a
// channel is left out, since Append writes the full 88-byte record whatever the channels are.
VertexChannelsLayout ImmediateModeData::LayoutForChannels(uint32_t sourceMap)
{
    VertexChannelsLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    // Byte offsets within ImmediateVertex; they must change together with that struct. The last
    // one, 76, plus 12 bytes gives the stride of 88.
    const uint8_t offsets[] = {0, 12, 24, 40, 52, 64, 76};
    const uint8_t dimensions[] = {3, 3, 4, 3, 3, 3, 3};
    for (int c = 0; c < 7; ++c)
        if ((sourceMap & (1u << c)) != 0)
            layout.channels[c] = {0, offsets[c], kChannelFormatFloat, dimensions[c]};
    return layout;
}

// Gets room for a full batch and restarts the batch count. Both Begin and Vertex call it, so
// m_PrimitiveVertices is left alone here. On failure m_Write is null, which counts as closed:
// later Vertex and Draw calls return at once.
bool ImmediateModeData::OpenVertexMemory()
{
    if (m_UseDynamicVBO)
    {
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        m_Write = vbo.GetChunk(kVertexSize, kMaxBatchVertices, 0, m_Type, m_Chunk) ? static_cast<uint8_t*>(m_Chunk.vertices) : nullptr;
    }
    else
    {
        m_Write = m_VertexBuffer != nullptr ? static_cast<uint8_t*>(m_Device.BeginVertexBufferWrite(m_VertexBuffer, 0, 0)) : nullptr;
    }
    m_Count = 0;
    return m_Write != nullptr;
}

// A nested Begin returns before it touches anything, so the open primitive keeps its type,
// channels and vertices, and the next End closes that one.
void ImmediateModeData::Begin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (m_Write != nullptr)
        return;
    if (!m_UseDynamicVBO)
    {
        bool created = false;
        if (m_VertexBuffer == nullptr)
        {
            m_VertexBuffer = m_Device.CreateVertexBuffer();
            created = m_VertexBuffer != nullptr;
        }
        // Storage for one full batch, 67584 bytes, is set up without data when the buffer is new
        // and again when the device reports its contents lost. Otherwise the same storage serves
        // the next primitive.
        if (m_VertexBuffer != nullptr && (created || m_VertexBuffer->IsLost()))
            m_Device.UpdateVertexBuffer(m_VertexBuffer, kGfxBufferModeDynamic, 1, int(kBatchBytes), nullptr, 0);
    }
    // The assignments are copied, so the caller's object need not outlive this call.
    m_Channels = channels != nullptr ? *channels : m_DefaultChannels;
    // Must be set before OpenVertexMemory, which passes the type on when it asks for a dynamic
    // chunk.
    m_Type = type;
    m_PrimitiveVertices = 0;
    OpenVertexMemory();
    // Attributes start afresh with each primitive: a colour or normal set before Begin is lost, so
    // callers set them between Begin and Vertex.
    Reset();
}

// Does no checks of its own: the caller must have m_Write non-null and fewer than 768 vertices in
// the batch.
void ImmediateModeData::Append(const ImmediateVertex& v)
{
    std::memcpy(m_Write, &v, kVertexSize);
    m_Write += kVertexSize;
    ++m_Count;
}

// Attributes persist from one vertex to the next, as only the position is replaced. The batch is
// drawn as soon as it is full, not when the next vertex arrives, so there is room for one more at
// every entry.
void ImmediateModeData::Vertex(float x, float y, float z)
{
    if (m_Write == nullptr)
        return;
    m_Current.vertex = Vector3f(x, y, z);
    Append(m_Current);
    ++m_PrimitiveVertices;
    const bool strip = m_Type == kPrimitiveTriangleStrip;
    // A strip needs its last two vertices to go on in a new batch. The last is still in m_Current
    // at that point, so only the one before it, number 767 of the batch, has to be saved; the
    // device memory is not read back.
    if (m_Count == kMaxBatchVertices - 1 && strip)
        m_Carried = m_Current;
    // 768 divides by 2, 3 and 4, so a full batch of lines, triangles or quads holds whole
    // primitives and none is cut at the boundary.
    if (m_Count < kMaxBatchVertices)
        return;
    Draw();
    // Vertices 766 and 767, counted from 0, become the first two of the new batch, so vertex 768
    // completes the next triangle. As 766 is even, the alternating winding of the strip stays in
    // step. The two repeats go through Append and are not counted in m_PrimitiveVertices. If the
    // strip ends here, the batch holds 2 vertices, no triangle, and Draw issues nothing.
    if (OpenVertexMemory() && strip)
    {
        Append(m_Carried);
        Append(m_Current);
    }
}

// The memory must go back to its owner even though nothing is drawn, so the chunk is released, or
// the buffer write ended, with zero used. Batches of the primitive that were already full have
// been drawn and stay drawn.
bool ImmediateModeData::Abandon()
{
    if (m_Write == nullptr)
        return false;
    if (m_UseDynamicVBO)
    {
        m_Device.GetDynamicVBO().ReleaseChunk(m_Chunk, 0, 0);
        m_Chunk = DynamicVBOChunkHandle();
    }
    else
        m_Device.EndVertexBufferWrite(m_VertexBuffer, 0);
    m_Write = nullptr;
    m_Count = 0;
    m_PrimitiveVertices = 0;
    return true;
}

// Ends the current batch, for End as well as for a full batch in Vertex. The memory is returned in
// every case, even when the vertices make no whole primitive. m_PrimitiveVertices is kept, so the
// count runs on over batches and can still be read after End.
void ImmediateModeData::Draw()
{
    if (m_Write == nullptr)
        return;
    const uint32_t primitives = ImmediatePrimitiveCount(m_Type, m_Count);
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(LayoutForChannels(m_Channels.sourceMap));
    if (m_UseDynamicVBO)
    {
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        // Release comes before the draw and reports how many vertices were really written; the
        // handle is cleared only afterwards because DrawChunk still needs it.
        vbo.ReleaseChunk(m_Chunk, m_Count, 0);
        if (primitives > 0)
            vbo.DrawChunk(m_Chunk, m_Channels, declaration, 0, 0, 0, 0, 0);
        m_Chunk = DynamicVBOChunkHandle();
    }
    else
    {
        // Writing must end before the buffer is drawn from. The size covers only the vertices
        // given: 3 of them are 264 bytes.
        m_Device.EndVertexBufferWrite(m_VertexBuffer, int(m_Count * kVertexSize));
        if (primitives > 0)
        {
            IndexBuffer* indices = nullptr;
            DrawBuffersRange range = {};
            range.topology = uint32_t(m_Type);
            range.vertexCount = m_Count;
            bool draw = true;
            // Without native quads, each quad is drawn as two indexed triangles. The index buffer
            // is built at the first such batch and then reused, since the pattern depends only on
            // the vertex position within a batch.
            if (m_Type == kPrimitiveQuads && !gGraphicsCaps.hasNativeQuad)
            {
                if (m_QuadIndexBuffer == nullptr)
                {
                    m_QuadIndexBuffer = m_Device.CreateIndexBuffer();
                    if (m_QuadIndexBuffer != nullptr)
                    {
                        uint16_t quadIndices[kQuadIndexCount];
                        for (uint32_t q = 0; q < kMaxBatchVertices / 4; ++q)
                        {
                            const uint16_t a = uint16_t(q * 4);
                            // Two triangles that share the diagonal from corner 0 to corner 2 and
                            // keep the quad's winding. Quad 1 starts at vertex 4 and gets 5, 6, 4
                            // and 6, 7, 4. The highest index is 767, so 16 bits are enough.
                            const uint16_t six[6] = {uint16_t(a + 1), uint16_t(a + 2), a, uint16_t(a + 2), uint16_t(a + 3), a};
                            std::memcpy(quadIndices + q * 6, six, sizeof(six));
                        }
                        m_Device.UpdateIndexBuffer(m_QuadIndexBuffer, kGfxBufferModeStatic, 1, int(sizeof(quadIndices)), quadIndices, 0);
                    }
                }
                indices = m_QuadIndexBuffer;
                // If the index buffer could not be created the batch is skipped, and the next quad
                // batch tries again because the pointer is still null.
                draw = indices != nullptr;
                range.topology = kPrimitiveTriangles;
                // Divide first, then multiply: 10 vertices are 2 whole quads and 12 indices, and
                // the 2 left over are not referenced.
                range.indexCount = m_Count / 4 * 6;
            }
            const VertexStreamSource stream = {m_VertexBuffer, kVertexSize};
            if (draw)
                m_Device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, m_Channels);
        }
    }
    // Marks the primitive closed. When Vertex called, OpenVertexMemory sets a new pointer straight
    // afterwards.
    m_Write = nullptr;
    m_Count = 0;
}
