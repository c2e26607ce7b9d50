/*
 * Packs floats, unsigned integers and quaternions into one run of bits and reads them back. Each
 * packer sizes a zeroed byte array, then BitWriter merges the items into it; each unpacker checks
 * that the stored sizes agree before BitReader walks the same bits. Nothing in the stream marks
 * where an item starts, so both sides must use the same widths in the same order.
 */
#include "Runtime/Meshes/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the 8-byte loads below read the stream in machine order");

namespace
{
// Items of any width up to 32 bits, read and written in stream order.
class BitWriter
{
public:
    explicit BitWriter(UInt8* data) : m_Data(data) {}
    void Write(uint32_t value, unsigned bits)
    {
        uint64_t v = value & Mask(bits);
        unsigned done = 0;
        while (done < bits)
        {
            const unsigned shift = unsigned(m_Bit & 7);
            const unsigned take = std::min(8u - shift, bits - done);
            // Merges with OR, so the bytes must start at zero. A 10-bit item at bit 6 puts its low
            // 2 bits at the top of byte 0 and the other 8 in byte 1.
            m_Data[m_Bit >> 3] |= UInt8(((v >> done) & Mask(take)) << shift);
            done += take;
            m_Bit += take;
        }
    }
    // Shifting a 64-bit value by 64 is undefined, hence the separate case.
    static uint64_t Mask(unsigned bits) { return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1; }

private:
    UInt8* m_Data;
    uint64_t m_Bit = 0;
};

// Does not check for the end of the data: callers confirm the sizes and the item count first.
class BitReader
{
public:
    BitReader(const UInt8* data, size_t size, uint64_t firstBit) : m_Data(data), m_Size(size), m_Bit(firstBit) {}
    uint32_t Read(unsigned bits)
    {
        // Items of no width take no bits and read as 0.
        if (bits == 0)
            return 0;
        // At most five bytes hold a 32-bit item at any bit offset; a whole
        // 8-byte load where the data reaches that far (the stream is in
        // little-endian order, like the machine).
        const unsigned shift = unsigned(m_Bit & 7);
        const size_t first = size_t(m_Bit >> 3);
        uint64_t window = 0;
        if (first + 8 <= m_Size)
            std::memcpy(&window, m_Data + first, 8);
        else
        {
            // Near the end, loads only the bytes the item touches: 10 bits at shift 6 need (6 + 10
            // + 7) / 8 = 2.
            const unsigned bytes = (shift + bits + 7) / 8;
            for (unsigned i = 0; i < bytes; ++i)
                window |= uint64_t(m_Data[first + i]) << (8 * i);
        }
        m_Bit += bits;
        return uint32_t((window >> shift) & BitWriter::Mask(bits));
    }

private:
    const UInt8* m_Data;
    size_t m_Size;
    uint64_t m_Bit;
};

// 2^bits - 1, exact for every size up to 32.
double MaxQuantized(unsigned bits) { return double((uint64_t(1) << bits) - 1); }

template<class T>
void PackIntValues(PackedIntVector& vector, const T* data, size_t count)
{
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, data[i]);
    // Finds the width of the largest value: 5 becomes 0 after three shifts, so 3 bits. Empty or
    // all-zero input takes 0 bits and stores only the count.
    unsigned bits = 0;
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    vector.m_NumItems = uint32_t(count);
    vector.m_BitSize = UInt8(bits);
    vector.m_Data.assign(size_t(PackedBitByteCount(count, bits)), 0);
    if (bits == 0)
        return;
    BitWriter writer(vector.m_Data.data());
    for (size_t i = 0; i < count; ++i)
        writer.Write(data[i], bits);
}

template<class T>
bool UnpackIntValues(const PackedIntVector& vector, T* data)
{
    if (!vector.IsConsistent())
        return false;
    BitReader reader(vector.m_Data.data(), vector.m_Data.size(), 0);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        data[i] = T(reader.Read(vector.m_BitSize));
    return true;
}

// Gives 9 bits to the component after the largest, wrapping from 3 to 0, so that 3 + 9 + 10 + 10
// fills 32 bits.
constexpr unsigned QuatBits(int component, int largest) { return component == (largest + 1) % 4 ? 9u : 10u; }
} // namespace

void PackedFloatVector::PackFloats(const float* data, int itemCountInChunk, int chunkStride, int chunkCount, int bitSize,
                                   bool adjustBitSize)
{
    const size_t perChunk = size_t(std::max(itemCountInChunk, 0));
    const size_t chunks = size_t(std::max(chunkCount, 0));
    // The stride is in bytes and memcpy needs no alignment, so interleaved vertex data can be read
    // in place.
    auto item = [&](size_t c, size_t i) {
        float value;
        std::memcpy(&value, reinterpret_cast<const UInt8*>(data) + c * size_t(chunkStride) + i * sizeof(float), sizeof(float));
        return value;
    };
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (size_t c = 0; c < chunks; ++c)
        for (size_t i = 0; i < perChunk; ++i)
        {
            // The argument order matters: with x second, a NaN fails the comparison and the bound
            // so far is kept.
            const float x = item(c, i);
            minimum = std::min(minimum, x);
            maximum = std::max(maximum, x);
        }
    m_Range = maximum - minimum;
    m_Start = minimum;
    if (adjustBitSize && m_Range > 0.0f)
    {
        // Holds the step size roughly steady as the range changes: from 10 bits, a range of 8
        // gives 13 and a range of 0.3 gives 9.
        if (std::isfinite(m_Range))
            bitSize += int(std::ceil(std::log2(m_Range)));
        else
            bitSize = 32;
        // A range far below one step would leave no bits: keep one, so the
        // two ends stay apart.
        bitSize = std::max(bitSize, 1);
    }
    bitSize = std::clamp(bitSize, 0, 32);
    if (maximum == minimum)
        bitSize = 0;
    m_NumItems = uint32_t(perChunk * chunks);
    m_BitSize = UInt8(bitSize);
    m_Data.assign(size_t(PackedBitByteCount(m_NumItems, unsigned(bitSize))), 0);
    if (bitSize == 0)
        return;
    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const float levels = float(MaxQuantized(unsigned(bitSize)));
    const double top = MaxQuantized(unsigned(bitSize));
    BitWriter writer(m_Data.data());
    for (size_t c = 0; c < chunks; ++c)
        for (size_t i = 0; i < perChunk; ++i)
        {
            float v = (item(c, i) - m_Start) * scale;
            // NaN counts as the start.
            v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
            // Rounds to the nearest level. With start 0, range 15 and 4 bits, 6.6 becomes about
            // 7.1 here and is stored as 7.
            const float rounded = levels * v + 0.5f;
            // Float rounding can pass the last level: at 32 bits, levels is 4294967296, which
            // would not fit the uint32_t without this cap.
            const double q = std::min(std::floor(double(rounded)), top);
            writer.Write(uint32_t(q), unsigned(bitSize));
        }
}

bool PackedFloatVector::UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int startIndex, int chunkCount) const
{
    if (!IsConsistent() || itemCountInChunk <= 0 || startIndex < 0 || uint32_t(startIndex) > m_NumItems)
        return false;
    // Cannot wrap, as startIndex was checked above. Ten items in chunks of 3 from index 2 give 8 /
    // 3 = 2 chunks; the last two items are left out.
    const uint64_t available = (m_NumItems - uint32_t(startIndex)) / uint32_t(itemCountInChunk);
    const uint64_t chunks = chunkCount < 0 ? available : uint64_t(chunkCount);
    if (chunks > available)
        return false;
    // MaxQuantized(0) is 0, so a width of 0 must not reach the division.
    const double factor = m_BitSize == 0 ? double(m_Range) : double(m_Range) / MaxQuantized(m_BitSize);
    BitReader reader(m_Data.data(), m_Data.size(), uint64_t(startIndex) * m_BitSize);
    UInt8* out = reinterpret_cast<UInt8*>(data);
    for (uint64_t c = 0; c < chunks; ++c, out += chunkStride)
        for (int i = 0; i < itemCountInChunk; ++i)
        {
            const float value = float(double(m_Start) + factor * double(reader.Read(m_BitSize)));
            std::memcpy(out + size_t(i) * sizeof(float), &value, sizeof(float));
        }
    return true;
}

void PackedIntVector::PackInts(const uint16_t* data, size_t count) { PackIntValues(*this, data, count); }
void PackedIntVector::PackInts(const uint32_t* data, size_t count) { PackIntValues(*this, data, count); }
bool PackedIntVector::UnpackInts(uint16_t* data) const { return UnpackIntValues(*this, data); }
bool PackedIntVector::UnpackInts(uint32_t* data) const { return UnpackIntValues(*this, data); }

void PackedQuatVector::PackQuats(const Quaternionf* data, size_t count)
{
    m_NumItems = uint32_t(count);
    m_Data.assign(count * 4, 0);
    BitWriter writer(m_Data.data());
    for (size_t k = 0; k < count; ++k)
    {
        const float q[4] = {data[k].x, data[k].y, data[k].z, data[k].w};
        int largest = 0;
        // Strictly greater, so a tie keeps the lower index.
        for (int i = 1; i < 4; ++i)
            if (std::fabs(q[i]) > std::fabs(q[largest]))
                largest = i;
        writer.Write(uint32_t(largest) | (q[largest] < 0.0f ? 4u : 0u), 3);
        for (int i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            const unsigned bits = QuatBits(i, largest);
            float v = (q[i] + 1.0f) * 0.5f;
            v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
            // Cuts the fraction instead of rounding: a component of 0 gives 511.5, is stored as
            // 511 in 10 bits and reads back as about -0.001.
            writer.Write(uint32_t(float(MaxQuantized(bits)) * v), bits);
        }
    }
}

bool PackedQuatVector::UnpackQuats(Quaternionf* data) const
{
    if (!IsConsistent())
        return false;
    BitReader reader(m_Data.data(), m_Data.size(), 0);
    for (uint32_t k = 0; k < m_NumItems; ++k)
    {
        const uint32_t flags = reader.Read(3);
        const int largest = int(flags & 3);
        float q[4];
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            const unsigned bits = QuatBits(i, largest);
            q[i] = float(double(reader.Read(bits)) / (MaxQuantized(bits) * 0.5) - 1.0);
            sum += q[i] * q[i];
        }
        // Stored components whose squares pass 1 leave the largest at 0.
        q[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        // The square root is never negative, so the sign has to come from the flag.
        if ((flags & 4) != 0)
            q[largest] = -q[largest];
        data[k] = Quaternionf(q[0], q[1], q[2], q[3]);
    }
    return true;
}
