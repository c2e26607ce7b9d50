/*
 * Transforms mesh vertices by a matrix and packs them, channel after channel, into a destination
 * buffer. TransformBatchVertices is the gate: it zeroes the output for a range the source cannot
 * supply, drops channels the source lacks, and asks LoopArgumentsFor whether the layout suits the
 * fast loops. If so, TransformVerticesForBatching picks one BatchLoop instance; if not,
 * TransformBatchVerticesEach does the work channel by channel. Both routes have to keep the same
 * channel order and the same defaults, and both take the normal matrix from NormalMatrixOf.
 * TransformVerticesStrided stands apart, with one pointer and stride per channel and its own
 * removal of scale.
 */
#include "Runtime/Meshes/BatchingVertexLoops.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/VertexData.h"

namespace
{
struct Mat3
{
    // Row r of column c sits at m[c * 3 + r]; NormalMatrixOf fills and Rotate reads in that order.
    float m[9]; // column-major
};

// Indices 3, 7 and 11 are skipped: they are the fourth row of the column-major 4x4.
inline Mat3 Upper3x3(const Matrix4x4f& matrix)
{
    const float* p = matrix.GetPtr();
    return Mat3{{p[0], p[1], p[2], p[4], p[5], p[6], p[8], p[9], p[10]}};
}

// in and out must not overlap, because out[0] is written before in[0] is read again for out[1].
inline void Rotate(const Mat3& n, const float* in, float* out)
{
    out[0] = n.m[0] * in[0] + n.m[3] * in[1] + n.m[6] * in[2];
    out[1] = n.m[1] * in[0] + n.m[4] * in[1] + n.m[7] * in[2];
    out[2] = n.m[2] * in[0] + n.m[5] * in[1] + n.m[8] * in[2];
}

// Treats the point as having w = 1, so m[12] to m[14] are added whole. The matrix's fourth row is
// ignored and there is no perspective divide. As in Rotate, in and out must be separate.
inline void TransformPoint(const float* m, const float* in, float* out)
{
    out[0] = m[0] * in[0] + m[4] * in[1] + m[8] * in[2] + m[12];
    out[1] = m[1] * in[0] + m[5] * in[1] + m[9] * in[2] + m[13];
    out[2] = m[2] * in[0] + m[6] * in[1] + m[10] * in[2] + m[14];
}

// The matrix's columns for the per-vertex products; built once per call.
struct Columns
{
    __m128 c0, c1, c2, c3;
};

inline Columns ColumnsOf(const float* m)
{
    // The unaligned loads ask nothing of the matrix's address.
    return Columns{_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
}

inline Columns ColumnsOf(const Mat3& n)
{
    // setr puts its first argument in the lowest lane, so n.m[0] meets x. The fourth lane and c3
    // are mere padding here: Apply<false> never adds c3, and the fourth lane is not copied out.
    return Columns{_mm_setr_ps(n.m[0], n.m[1], n.m[2], 0), _mm_setr_ps(n.m[3], n.m[4], n.m[5], 0), _mm_setr_ps(n.m[6], n.m[7], n.m[8], 0),
                   _mm_setzero_ps()};
}

// x·c0 + y·c1 + z·c2 (+ c3 for points) of three floats read from in;
// three floats written to out.
template<bool kPoint>
inline void Apply(const Columns& c, const uint8_t* in, uint8_t* out)
{
    // Exactly 12 bytes are read, since a 16-byte load could run past the end of the source at its
    // last vertex. Going through memcpy also lets in have any alignment. v[3] stays unset and is
    // not used.
    float v[4];
    std::memcpy(v, in, 12);
    __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v[0]), c.c0), _mm_mul_ps(_mm_set1_ps(v[1]), c.c1)),
                          _mm_mul_ps(_mm_set1_ps(v[2]), c.c2));
    if constexpr (kPoint)
        r = _mm_add_ps(r, c.c3);
    // The store writes four lanes, so it goes to a local first; storing straight to out would
    // touch four bytes beyond the three floats.
    float f[4];
    _mm_storeu_ps(f, r);
    std::memcpy(out, f, 12);
}

// Takes the cursor by reference and moves it past the value, so consecutive calls pack without
// gaps.
template<class T>
inline void Put(uint8_t*& out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    out += sizeof(T);
}

// One loop per (normal present, tangent present, any fill); the fills
// themselves are the same four tests in every filling loop.
template<bool kNormal, bool kTangent, bool kFill>
void BatchLoop(uint8_t* out, const Matrix4x4f& matrix, const Mat3& normalMatrix, const Mat3& tangentMatrix, int count, const uint8_t* in,
               int normalOffset, int tangentOffset, int stride, const uint8_t* copy, int copyStride, int copyWords, uint32_t flags)
{
    // The columns are loaded once, before the loop, and reused for every vertex.
    const Columns point = ColumnsOf(matrix.GetPtr());
    const Columns normalColumns = ColumnsOf(normalMatrix);
    const Columns tangentColumns = ColumnsOf(tangentMatrix);
    static constexpr float kDefaultNormal[3] = {0, 0, 1};
    static constexpr float kDefaultTangent[4] = {1, 0, 0, 1};
    static constexpr float kZeroUV[2] = {0, 0};
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;
    for (int v = 0; v < count; ++v, in += stride)
    {
        // The position sits at in itself, and the normal and tangent offsets count from it.
        Apply<true>(point, in, out);
        out += 12;
        // A normal present in the source wins over its fill flag: the flag is tested only in
        // instances without a normal. The tangent below follows the same rule.
        if constexpr (kNormal)
        {
            Apply<false>(normalColumns, in + normalOffset, out);
            out += 12;
        }
        else if constexpr (kFill)
        {
            if (flags & kBatchFillNormal)
            {
                std::memcpy(out, kDefaultNormal, 12);
                out += 12;
            }
        }
        if constexpr (kFill)
        {
            // These two tests look at the flags alone, not at what the copied block holds, so a
            // filled colour and a copied one would both be written.
            if (flags & kBatchFillColor)
                Put(out, kWhite);
            if (flags & kBatchFillTexCoord0)
            {
                std::memcpy(out, kZeroUV, 8);
                out += 8;
            }
        }
        // copy walks by its own stride, because the block may live in another stream than the
        // position.
        if (copy != nullptr)
        {
            for (int w = 0; w < copyWords; ++w)
            {
                std::memcpy(out, copy + 4 * w, 4);
                out += 4;
            }
            copy += copyStride;
        }
        if constexpr (kTangent)
        {
            Apply<false>(tangentColumns, in + tangentOffset, out);
            // The tangent's fourth float is carried over as it is; just the first three are a
            // direction to be turned.
            std::memcpy(out + 12, in + tangentOffset + 12, 4);
            out += 16;
        }
        else if constexpr (kFill)
        {
            if (flags & kBatchFillTangent)
            {
                std::memcpy(out, kDefaultTangent, 16);
                out += 16;
            }
        }
    }
}

using BatchLoopFunc = void (*)(uint8_t*, const Matrix4x4f&, const Mat3&, const Mat3&, int, const uint8_t*, int, int, int, const uint8_t*,
                               int, int, uint32_t);

// kBatchInverseTransposeNormals is left out because it changes the matrix, not the set of channels
// written; on its own it does not call for a filling loop.
constexpr uint32_t kFillFlags = kBatchFillNormal | kBatchFillColor | kBatchFillTexCoord0 | kBatchFillTangent;

// The normal matrix of the flags: the upper 3x3, or its inverse transpose.
Mat3 NormalMatrixOf(const Matrix4x4f& matrix, uint32_t flags)
{
    Mat3 normalMatrix = Upper3x3(matrix);
    if (flags & kBatchInverseTransposeNormals)
    {
        // Under uneven scale the plain matrix would tilt normals off their surface. Scaling x by 2
        // turns the surface direction (1, -1, 0) into (2, -1, 0); the normal (1, 1, 0) becomes
        // (0.5, 1, 0) by the inverse transpose, still perpendicular, where the plain matrix would
        // give (2, 1, 0). The result is not normalised.
        Matrix3x3f n(matrix);
        n.InvertTranspose();
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                normalMatrix.m[c * 3 + r] = n.Get(r, c);
    }
    return normalMatrix;
}

// Colour and texture coordinates 0-3: copied as they are.
constexpr uint32_t kCopiedChannels = (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1) |
                                     (1u << kShaderChannelTexCoord2) | (1u << kShaderChannelTexCoord3);

// Both format and component count must match, so a float channel of another dimension is refused
// too.
bool IsFloats(const ChannelInfo& info, int dimension) { return info.format == kChannelFormatFloat && info.dimension == dimension; }

// The first vertex of a channel of the source.
const uint8_t* ChannelStart(const VertexBufferData& source, const ChannelInfo& info, uint32_t firstVertex)
{
    const StreamInfo& stream = source.streams[info.stream];
    // The cast widens the product before it is formed, so a large firstVertex does not wrap in 32
    // bits. With a stream offset of 0, stride 32, vertex 3 and channel offset 12, the channel
    // starts at byte 108.
    return source.buffer + stream.offset + size_t(firstVertex) * stream.stride + info.offset;
}

// The arguments of TransformVerticesForBatching for the source, or false
// when its layout is not one the loops write: position, normal and tangent
// as floats in one stream with the normal and tangent after the position,
// the copied channels one gapless block of whole words in one stream, the
// colour not copied past a filled first texture coordinate (the loops write
// the fills before the block), and the loops' packing the stride.
struct LoopArguments
{
    // Points at the first vertex's position rather than at the start of the vertex, as the two
    // offsets below are measured from there.
    const uint8_t* source;
    int normalOffset, tangentOffset, sourceStride;
    const uint8_t* copySource;
    int copyStride, copySize;
};

// On false, out may be partly filled and must not be used; on true, each of its fields has been
// set.
bool LoopArgumentsFor(const VertexBufferData& source, uint32_t firstVertex, uint32_t channelMask, uint32_t flags, uint32_t stride,
                      LoopArguments& out)
{
    const ChannelInfo* channels = source.channels.channels;
    const ChannelInfo& position = channels[kShaderChannelVertex];
    if ((channelMask & (1u << kShaderChannelVertex)) == 0 || !IsFloats(position, 3))
        return false;
    const uint32_t sourceStride = source.streams[position.stream].stride;
    // Another channel of the position's stream, given as an offset from the position.
    const auto offsetOf = [&](int channel, int dimension, int& offset) {
        // -1 with a true result means the channel is absent, which the loops can handle; false
        // means it is present in a form they cannot take. An offset at or before the position is
        // refused, since a negative one would read as absent.
        offset = -1;
        if ((channelMask & (1u << channel)) == 0)
            return true;
        const ChannelInfo& info = channels[channel];
        if (!IsFloats(info, dimension) || info.stream != position.stream || info.offset <= position.offset)
            return false;
        offset = info.offset - position.offset;
        return true;
    };
    if (!offsetOf(kShaderChannelNormal, 3, out.normalOffset) || !offsetOf(kShaderChannelTangent, 4, out.tangentOffset))
        return false;
    // Adds up what BatchLoop will write, test for test, and has to change along with it. Position,
    // normal and tangent from the source give 12 + 12 + 16 = 40. A normal both present and flagged
    // counts once, while colour and texture coordinate fills count by flag alone.
    uint32_t packed = 12 + (out.normalOffset >= 0 || (flags & kBatchFillNormal) ? 12 : 0) + (flags & kBatchFillColor ? 4 : 0) +
                      (flags & kBatchFillTexCoord0 ? 8 : 0) + (out.tangentOffset >= 0 || (flags & kBatchFillTangent) ? 16 : 0);

    out.copySource = nullptr;
    out.copyStride = 0;
    out.copySize = 0;
    const uint32_t copied = channelMask & kCopiedChannels;
    if (copied != 0)
    {
        if ((flags & kBatchFillTexCoord0) && (copied & (1u << kShaderChannelColor)))
            return false;
        int stream = -1;
        uint32_t next = 0;
        // Walks the copied channels by ascending id, so the block must lie in the source in the
        // same order it is written. If colour starts at 24 and takes 4 bytes, the next copied
        // channel has to start at 28 in the same stream.
        for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
        {
            if ((copied & (1u << c)) == 0)
                continue;
            const ChannelInfo& info = channels[c];
            const uint32_t size = uint32_t(GetChannelSize(info));
            if (stream == -1)
            {
                stream = info.stream;
                next = info.offset;
                out.copySource = ChannelStart(source, info, firstVertex);
            }
            else if (info.stream != stream || info.offset != next)
                return false;
            next += size;
            out.copySize += int(size);
        }
        out.copyStride = source.streams[stream].stride;
        // BatchLoop copies whole 4-byte words; a size of 6 would come down to one word and lose
        // two bytes.
        if (out.copySize % 4 != 0)
            return false;
        packed += uint32_t(out.copySize);
    }
    // The loops know no destination stride and simply write on. With 36 bytes packed and a stride
    // of 40, the second vertex would land at 36, so any padding sends the source to the
    // per-channel route.
    if (packed != stride)
        return false;
    out.source = ChannelStart(source, position, firstVertex);
    out.sourceStride = int(sourceStride);
    return true;
}

// Any layout, one vertex and channel at a time: floats of the position,
// normal and tangent transformed, anything else copied; the defaults as
// the loops write them.
void TransformBatchVerticesEach(uint8_t* destination, uint32_t stride, const Matrix4x4f& matrix, const VertexBufferData& source,
                                uint32_t firstVertex, uint32_t count, uint32_t channelMask, uint32_t flags)
{
    static constexpr float kDefaultNormal[3] = {0, 0, 1};
    static constexpr float kDefaultTangent[4] = {1, 0, 0, 1};
    static constexpr float kZeroUV[2] = {0, 0};
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;
    const Mat3 normalMatrix = NormalMatrixOf(matrix, flags);
    const Mat3 tangentMatrix = Upper3x3(matrix);
    // Indexed by channel id. A 0 marks a channel without a default, which is skipped when absent.
    const uint32_t fills[kShaderChannelCount] = {0, kBatchFillNormal, kBatchFillColor, kBatchFillTexCoord0, 0, 0, 0, kBatchFillTangent};
    for (uint32_t v = 0; v < count; ++v)
    {
        // Restarting from v * stride keeps each vertex in its place even when the channels written
        // do not fill the stride; the bytes left over are not touched.
        uint8_t* out = destination + size_t(v) * stride;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((channelMask & (1u << c)) == 0)
            {
                // Absent and not asked for: nothing is written and no room is left, so the next
                // channel moves up.
                if ((flags & fills[c]) == 0)
                    continue;
                // The last arm can only be the tangent, as no other remaining id has a fill flag.
                // A new default needs an arm here and one in the size below.
                const void* value = c == kShaderChannelNormal      ? static_cast<const void*>(kDefaultNormal)
                                    : c == kShaderChannelColor     ? static_cast<const void*>(&kWhite)
                                    : c == kShaderChannelTexCoord0 ? static_cast<const void*>(kZeroUV)
                                                                   : static_cast<const void*>(kDefaultTangent);
                const size_t size = c == kShaderChannelNormal ? 12 : c == kShaderChannelColor ? 4 : c == kShaderChannelTexCoord0 ? 8 : 16;
                std::memcpy(out, value, size);
                out += size;
                continue;
            }
            const ChannelInfo& info = source.channels.channels[c];
            const size_t size = size_t(GetChannelSize(info));
            const uint8_t* in = ChannelStart(source, info, firstVertex + v);
            float f[4] = {}, r[4] = {};
            if (c == kShaderChannelVertex && IsFloats(info, 3))
            {
                std::memcpy(f, in, 12);
                TransformPoint(matrix.GetPtr(), f, r);
                std::memcpy(out, r, 12);
            }
            else if ((c == kShaderChannelNormal && IsFloats(info, 3)) || (c == kShaderChannelTangent && IsFloats(info, 4)))
            {
                std::memcpy(f, in, size);
                Rotate(c == kShaderChannelNormal ? normalMatrix : tangentMatrix, f, r);
                // Keeps the tangent's fourth float. For a normal it has no effect, because size is
                // then 12 and r[3] is not copied.
                r[3] = f[3];
                std::memcpy(out, r, size);
            }
            else
            {
                std::memcpy(out, in, size);
            }
            out += size;
        }
    }
}
} // namespace

void TransformVerticesForBatching(void* destination, const Matrix4x4f& matrix, int vertexCount, const void* source, int normalOffset,
                                  int tangentOffset, int sourceStride, const void* copySource, int copyStride, int copySize, uint32_t flags)
{
    // Indexed by normal, tangent and fill: a source with a normal, no tangent and a colour fill
    // takes loops[1][0][1].
    static const BatchLoopFunc loops[2][2][2] = {
        {{&BatchLoop<false, false, false>, &BatchLoop<false, false, true>},
         {&BatchLoop<false, true, false>, &BatchLoop<false, true, true>}},
        {{&BatchLoop<true, false, false>, &BatchLoop<true, false, true>}, {&BatchLoop<true, true, false>, &BatchLoop<true, true, true>}},
    };
    // Tangents get the plain upper 3x3 even when normals use the inverse transpose, because they
    // run along the surface and follow it as edges do.
    const Mat3 upper = Upper3x3(matrix);
    const Mat3 normalMatrix = NormalMatrixOf(matrix, flags);
    // An offset of 0 counts as present; just a negative one means absent.
    const bool hasNormal = normalOffset >= 0, hasTangent = tangentOffset >= 0, fill = (flags & kFillFlags) != 0;
    loops[hasNormal][hasTangent][fill](static_cast<uint8_t*>(destination), matrix, normalMatrix, upper, vertexCount,
                                       static_cast<const uint8_t*>(source), normalOffset, tangentOffset, sourceStride,
                                       static_cast<const uint8_t*>(copySource), copyStride, copySize / 4, flags);
}

void TransformVerticesStrided(void* destination, const Matrix4x4f& matrix, int vertexCount, const void* positions, int positionStride,
                              const void* normals, int normalStride, const void* colors, int colorStride, const void* uv0, int uv0Stride,
                              const void* uv1, int uv1Stride, const void* tangents, int tangentStride)
{
    Mat3 n = Upper3x3(matrix);
    // The first column's length stands for the scale of the whole matrix: with a uniform scale of
    // 2 it is 2, and dividing leaves a pure rotation. Under uneven scale the ratios between the
    // columns remain. A length near zero skips the division, which would otherwise blow the
    // elements up.
    const float s = std::sqrt(n.m[0] * n.m[0] + n.m[1] * n.m[1] + n.m[2] * n.m[2]);
    if (s > 0.000001f)
        for (float& e : n.m)
            e /= s;
    const float* m = matrix.GetPtr();
    uint8_t* out = static_cast<uint8_t*>(destination);
    auto* p = static_cast<const uint8_t*>(positions);
    auto* nn = static_cast<const uint8_t*>(normals);
    auto* c = static_cast<const uint8_t*>(colors);
    auto* t0 = static_cast<const uint8_t*>(uv0);
    auto* t1 = static_cast<const uint8_t*>(uv1);
    auto* t = static_cast<const uint8_t*>(tangents);
    for (int v = 0; v < vertexCount; ++v)
    {
        // Three floats are loaded for positions and normals, so in[3] has meaning only after the
        // tangent's 16-byte copy.
        float in[4], f[4];
        // Sources are addressed afresh from v, widened to size_t before multiplying, while out
        // just moves on by what was written; a null source therefore takes no room in the output.
        std::memcpy(in, p + size_t(v) * size_t(positionStride), 12);
        TransformPoint(m, in, f);
        std::memcpy(out, f, 12);
        out += 12;
        if (nn != nullptr)
        {
            std::memcpy(in, nn + size_t(v) * size_t(normalStride), 12);
            Rotate(n, in, f);
            std::memcpy(out, f, 12);
            out += 12;
        }
        if (c != nullptr)
        {
            std::memcpy(out, c + size_t(v) * size_t(colorStride), 4);
            out += 4;
        }
        if (t0 != nullptr)
        {
            std::memcpy(out, t0 + size_t(v) * size_t(uv0Stride), 8);
            out += 8;
        }
        if (t1 != nullptr)
        {
            std::memcpy(out, t1 + size_t(v) * size_t(uv1Stride), 8);
            out += 8;
        }
        if (t != nullptr)
        {
            std::memcpy(in, t + size_t(v) * size_t(tangentStride), 16);
            Rotate(n, in, f);
            f[3] = in[3];
            std::memcpy(out, f, 16);
            out += 16;
        }
    }
}

void TransformBatchVertices(uint8_t* destination, uint32_t stride, const Matrix4x4f& matrix, const VertexBufferData& source,
                            uint32_t firstVertex, uint32_t count, uint32_t channelMask, uint32_t batchFlags)
{
    // The sum is made in 64 bits so that it cannot wrap: 4294967295 + 2 would be 1 in 32 bits and
    // pass the test. A single vertex outside the source zeroes the whole request, not just that
    // vertex.
    if (source.buffer == nullptr || uint64_t(firstVertex) + count > source.vertexCount)
    {
        std::memset(destination, 0, size_t(count) * stride);
        return;
    }
    // Only channels the source has.
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (source.channels.channels[c].dimension == 0)
            channelMask &= ~(1u << c);
    // The mask had to be trimmed first: a channel removed from it counts as absent from here on,
    // which lets its fill flag supply the default on either route.
    LoopArguments a;
    if (LoopArgumentsFor(source, firstVertex, channelMask, batchFlags, stride, a))
        TransformVerticesForBatching(destination, matrix, int(count), a.source, a.normalOffset, a.tangentOffset, a.sourceStride,
                                     a.copySource, a.copyStride, a.copySize, batchFlags);
    else
        TransformBatchVerticesEach(destination, stride, matrix, source, firstVertex, count, channelMask, batchFlags);
}
