#pragma once
// The kit's bit stream: bits fill each byte from the most significant bit
// down; 16-, 32- and 64-bit values go most significant byte first; a bool
// is one bit. Also the string compressor, which packs texts of at most 4096
// characters (language 0 only).
// Threads: one stream, one thread.
// Ownership: a stream owns its bytes, or borrows received bytes when
// wrapped without a copy (the first write then copies them).
// Errors: every read answers false when too few bits are left and then
// leaves the output and the read position unchanged.
#include "External/RakNet/RakNetTypes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace RakNet
{
template<size_t N>
using UIntOfSize =
    std::conditional_t<N == 1, uint8_t, std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>>;

class BitStream
{
public:
    BitStream() = default;
    // Wraps received bytes; without a copy they must outlive the stream.
    BitStream(const uint8_t* data, size_t bytes, bool copy);
    BitStream(const BitStream&) = delete;
    BitStream& operator=(const BitStream&) = delete;

    // Empties the stream (written bits and read position).
    void Reset();
    // Reads again from the first bit.
    void ResetReadPointer() { m_ReadBit = 0; }

    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    void WriteBit(bool bit)
    {
        ReserveBits(1);
        if (bit)
            m_Data[m_WriteBit >> 3] |= static_cast<uint8_t>(0x80u >> (m_WriteBit & 7));
        ++m_WriteBit;
    }
    // The low `count` bits of value (at most 32), most significant first.
    void WriteBits(uint32_t value, int count);
    void WriteBytes(const void* data, size_t bytes);
    // Every written bit of another stream.
    void WriteStream(const BitStream& other);

    template<class T>
    void Write(T value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if constexpr (std::is_same_v<T, bool>)
            WriteBit(value);
        else
        {
            uint8_t bytes[sizeof(T)];
            ToBigEndian(value, bytes);
            WriteBytes(bytes, sizeof(T));
        }
    }
    void Write(const SystemAddress& address);
    void Write(const RakNetGUID& guid);

    bool ReadBit(bool& bit)
    {
        if (m_ReadBit >= m_WriteBit)
            return false;
        bit = (m_Data[m_ReadBit >> 3] & (0x80u >> (m_ReadBit & 7))) != 0;
        ++m_ReadBit;
        return true;
    }
    bool ReadBits(uint32_t& value, int count);
    bool ReadBytes(void* out, size_t bytes);
    template<class T>
    bool Read(T& value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if constexpr (std::is_same_v<T, bool>)
            return ReadBit(value);
        else
        {
            uint8_t bytes[sizeof(T)];
            if (!ReadBytes(bytes, sizeof(T)))
                return false;
            value = FromBigEndian<T>(bytes);
            return true;
        }
    }
    bool Read(SystemAddress& address);
    bool Read(RakNetGUID& guid);
    // Skips bits; false (nothing skipped) when fewer are left.
    bool IgnoreBits(size_t bits);
    bool IgnoreBytes(size_t bytes) { return IgnoreBits(bytes * 8); }

    size_t GetNumberOfBitsUsed() const { return m_WriteBit; }
    size_t GetNumberOfBytesUsed() const { return (m_WriteBit + 7) >> 3; }
    size_t GetReadOffset() const { return m_ReadBit; }
    void SetReadOffset(size_t bit) { m_ReadBit = bit < m_WriteBit ? bit : m_WriteBit; }
    size_t GetNumberOfUnreadBits() const { return m_WriteBit - m_ReadBit; }
    const uint8_t* GetData() const { return m_Data; }

private:
    template<class T>
    static void ToBigEndian(T value, uint8_t* out)
    {
        using U = UIntOfSize<sizeof(T)>;
        U bits;
        memcpy(&bits, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            out[i] = static_cast<uint8_t>(bits >> (8 * (sizeof(T) - 1 - i)));
    }
    template<class T>
    static T FromBigEndian(const uint8_t* in)
    {
        using U = UIntOfSize<sizeof(T)>;
        U bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits = static_cast<U>((static_cast<uint64_t>(bits) << 8) | in[i]);
        T value;
        memcpy(&value, &bits, sizeof(T));
        return value;
    }
    // Makes room for `bits` more bits, taking a private copy of borrowed bytes.
    void ReserveBits(size_t bits)
    {
        size_t needed = (m_WriteBit + bits + 7) >> 3;
        if (needed > m_Storage.size() || m_Data != m_Storage.data())
            Grow(needed);
    }
    void Grow(size_t bytes);

    std::vector<uint8_t> m_Storage;
    uint8_t* m_Data = nullptr;
    size_t m_WriteBit = 0;
    size_t m_ReadBit = 0;
};

// Texts through the kit's string compressor: a 16-bit character count,
// then 7 bits a character when every character is ASCII, else 8.
class StringCompressor
{
public:
    static constexpr size_t kMaxCharacters = 4096;
    static StringCompressor& Instance();
    // Writes at most maxCharacters (itself at most 4096) characters; false
    // for a language other than 0.
    bool EncodeString(const char* text, size_t maxCharacters, BitStream& out, int language = 0) const;
    // The whole text, NUL characters included.
    bool EncodeString(const std::string& text, size_t maxCharacters, BitStream& out, int language = 0) const
    {
        return EncodeCharacters(text.data(), text.size(), maxCharacters, out, language);
    }
    bool EncodeCharacters(const char* text, size_t count, size_t maxCharacters, BitStream& out, int language = 0) const;
    // Reads a text of at most maxCharacters; false (nothing read) when the
    // stream is short, the count is too large or the language is not 0.
    bool DecodeString(std::string& text, size_t maxCharacters, BitStream& in, int language = 0) const;
};
} // namespace RakNet
