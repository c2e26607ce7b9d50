// The bit stream and string compressor of the peer kit. Real: every read
// and write; the compressor's form is the layer's own.
#include "External/RakNet/BitStream.h"

#include <algorithm>

namespace RakNet
{
// With copy false and at least one byte, the stream points straight at the caller's buffer and
// m_Storage stays empty; that difference between m_Data and m_Storage.data() is how the other
// methods recognise borrowed bytes. An empty input takes the owning path.
BitStream::BitStream(const uint8_t* data, size_t bytes, bool copy)
{
    if (copy || bytes == 0)
    {
        m_Storage.assign(data, data + bytes);
        m_Data = m_Storage.data();
    }
    else
        m_Data = const_cast<uint8_t*>(data); // borrowed: never written before Grow copies it
    m_WriteBit = bytes * 8;
}

// Owned bytes keep their size, so a reused stream need not allocate again. They must be zeroed
// because WriteBit and WriteBits only OR ones in: a stale 1 would survive where a 0 is written.
void BitStream::Reset()
{
    if (m_Data != m_Storage.data())
        m_Storage.clear();
    std::fill(m_Storage.begin(), m_Storage.end(), 0);
    m_Data = m_Storage.data();
    m_WriteBit = 0;
    m_ReadBit = 0;
}

// Called by ReserveBits when room is short or the bytes are borrowed. Borrowed bytes move into
// m_Storage first, so the caller's buffer is never changed.
void BitStream::Grow(size_t bytes)
{
    if (m_Data != m_Storage.data())
    {
        std::vector<uint8_t> own(m_Data, m_Data + GetNumberOfBytesUsed());
        m_Storage.swap(own);
    }
    if (bytes > m_Storage.size())
    {
        // Doubling keeps a run of small writes from reallocating each time: a stream of 40 bytes
        // that needs 41 reserves 80. The size itself grows only to the bytes needed, and the new
        // ones are zero, as the OR writes require.
        size_t capacity = std::max<size_t>(bytes, m_Storage.size() * 2);
        m_Storage.reserve(std::max<size_t>(capacity, 32));
        m_Storage.resize(bytes, 0);
    }
    // The vector may have moved its bytes, so the pointer is taken anew.
    m_Data = m_Storage.data();
}

void BitStream::WriteBits(uint32_t value, int count)
{
    if (count <= 0)
        return;
    ReserveBits(static_cast<size_t>(count));
    for (int i = count - 1; i >= 0; --i)
    {
        if ((value >> i) & 1u)
            m_Data[m_WriteBit >> 3] |= static_cast<uint8_t>(0x80u >> (m_WriteBit & 7));
        ++m_WriteBit;
    }
}

// Off a byte boundary each input byte is split over two output bytes. With shift 3, 0xFF adds 0x1F
// to the current byte and sets the next to 0xE0.
void BitStream::WriteBytes(const void* data, size_t bytes)
{
    if (bytes == 0)
        return;
    // This must come before out is computed, since Grow can move the bytes. It also covers the
    // partial last byte that out[i + 1] reaches.
    ReserveBits(bytes * 8);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t shift = m_WriteBit & 7;
    uint8_t* out = m_Data + (m_WriteBit >> 3);
    if (shift == 0)
        memcpy(out, in, bytes);
    else
    {
        for (size_t i = 0; i < bytes; ++i)
        {
            out[i] |= static_cast<uint8_t>(in[i] >> shift);
            out[i + 1] = static_cast<uint8_t>(in[i] << (8 - shift));
        }
    }
    m_WriteBit += bytes * 8;
}

void BitStream::WriteStream(const BitStream& other)
{
    size_t whole = other.m_WriteBit >> 3;
    WriteBytes(other.m_Data, whole);
    size_t rest = other.m_WriteBit & 7;
    // The leftover bits sit at the top of the last byte, while WriteBits takes the low ones. For
    // 13 bits, one byte is copied whole and the next is shifted right by 3 to give its 5 bits.
    if (rest != 0)
        WriteBits(static_cast<uint32_t>(other.m_Data[whole] >> (8 - rest)), static_cast<int>(rest));
}

bool BitStream::ReadBits(uint32_t& value, int count)
{
    if (count < 0 || count > 32 || GetNumberOfUnreadBits() < static_cast<size_t>(count))
        return false;
    uint32_t result = 0;
    for (int i = 0; i < count; ++i)
    {
        result = (result << 1) | ((m_Data[m_ReadBit >> 3] >> (7 - (m_ReadBit & 7))) & 1u);
        ++m_ReadBit;
    }
    value = result;
    return true;
}

bool BitStream::ReadBytes(void* out, size_t bytes)
{
    // Dividing the bits left, rather than multiplying bytes by 8, keeps a huge request from
    // overflowing and passing the test.
    if (bytes > GetNumberOfUnreadBits() / 8)
        return false;
    if (bytes == 0)
        return true;
    uint8_t* o = static_cast<uint8_t*>(out);
    size_t shift = m_ReadBit & 7;
    const uint8_t* in = m_Data + (m_ReadBit >> 3);
    if (shift == 0)
        memcpy(o, in, bytes);
    else
    {
        // The reverse of the split in WriteBytes: with shift 3, 0x1F and 0xE0 give 0xF8 | 0x07 =
        // 0xFF. The length test above guarantees that in[i + 1] holds unread bits.
        for (size_t i = 0; i < bytes; ++i)
            o[i] = static_cast<uint8_t>((in[i] << shift) | (in[i + 1] >> (8 - shift)));
    }
    m_ReadBit += bytes * 8;
    return true;
}

bool BitStream::IgnoreBits(size_t bits)
{
    if (bits > GetNumberOfUnreadBits())
        return false;
    m_ReadBit += bits;
    return true;
}

// The address bytes go out inverted and in memory order, so 127 travels as 128; the port follows
// most significant byte first. Read must undo exactly this.
void BitStream::Write(const SystemAddress& address)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address.binaryAddress);
    uint8_t complemented[4] = {static_cast<uint8_t>(~b[0]), static_cast<uint8_t>(~b[1]), static_cast<uint8_t>(~b[2]),
                               static_cast<uint8_t>(~b[3])};
    WriteBytes(complemented, 4);
    Write<uint16_t>(address.port);
}

bool BitStream::Read(SystemAddress& address)
{
    // 48 bits are the 4 address bytes and the 2 of the port. Testing them together means neither
    // read below can fail halfway.
    if (GetNumberOfUnreadBits() < 48)
        return false;
    uint8_t b[4];
    ReadBytes(b, 4);
    for (uint8_t& v : b)
        v = static_cast<uint8_t>(~v);
    memcpy(&address.binaryAddress, b, 4);
    Read<uint16_t>(address.port);
    return true;
}

void BitStream::Write(const RakNetGUID& guid) { Write<uint64_t>(guid.g); }

bool BitStream::Read(RakNetGUID& guid) { return Read<uint64_t>(guid.g); }

StringCompressor& StringCompressor::Instance()
{
    static StringCompressor compressor;
    return compressor;
}

bool StringCompressor::EncodeString(const char* text, size_t maxCharacters, BitStream& out, int language) const
{
    // The scan stops at the limit, so a longer text needs no terminator within it. A null text is
    // written as an empty one.
    size_t limit = std::min(maxCharacters, kMaxCharacters);
    return EncodeCharacters(text, text != nullptr ? strnlen(text, limit) : 0, maxCharacters, out, language);
}

bool StringCompressor::EncodeCharacters(const char* text, size_t count, size_t maxCharacters, BitStream& out, int language) const
{
    // Tested before anything is written, so a refusal leaves the stream as it was.
    if (language != 0)
        return false;
    maxCharacters = std::min(maxCharacters, kMaxCharacters);
    count = std::min(count, maxCharacters);
    // An empty text counts as ASCII and takes 17 bits, the smallest encoding; the database readers
    // build their count limits on that. "abc" takes 16 + 1 + 21 = 38 bits. Longer texts are cut to
    // the limit without an error.
    bool ascii = std::all_of(text, text + count, [](char c) { return (static_cast<uint8_t>(c) & 0x80u) == 0; });
    out.Write<uint16_t>(static_cast<uint16_t>(count));
    out.WriteBit(ascii);
    int width = ascii ? 7 : 8;
    for (size_t i = 0; i < count; ++i)
        out.WriteBits(static_cast<uint8_t>(text[i]), width);
    return true;
}

bool StringCompressor::DecodeString(std::string& text, size_t maxCharacters, BitStream& in, int language) const
{
    if (language != 0)
        return false;
    size_t start = in.GetReadOffset();
    uint16_t count = 0;
    bool ascii = false;
    if (!in.Read(count) || !in.ReadBit(ascii) || count > std::min(maxCharacters, kMaxCharacters))
    {
        // The count and the flag may already have been read, so the position is put back by hand.
        in.SetReadOffset(start);
        return false;
    }
    int width = ascii ? 7 : 8;
    if (in.GetNumberOfUnreadBits() < static_cast<size_t>(count) * width)
    {
        in.SetReadOffset(start);
        return false;
    }
    // The text is built aside and swapped in last, so a failed call leaves the caller's string
    // alone. The bits were counted above, hence the unchecked ReadBits.
    std::string result(count, '\0');
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t c = 0;
        in.ReadBits(c, width);
        result[i] = static_cast<char>(c);
    }
    text.swap(result);
    return true;
}
} // namespace RakNet
