/*
 * Serves reads from its own string of bytes through the runtime's stream interface, with one
 * position shared by reading and seeking. Reads are all or nothing, and writes store nothing and
 * answer 0.
 */
#pragma once
// A stream over bytes in memory for the layer's tests.
#include <cstring>
#include <string>

#include "External/Enlighten/GeoCore.h"

namespace enlightentest
{
class BytesStream : public Geo::IGeoStream
{
public:
    explicit BytesStream(std::string bytes) : m_Bytes(std::move(bytes)) {}
    size_t Write(const void*, size_t, size_t) override { return 0; }
    size_t Read(void* data, size_t size, size_t count) override
    {
        const uint64_t n = uint64_t(size) * count;
        // The position is compared first, so the subtraction cannot wrap. A request past the end
        // copies nothing and leaves the position alone.
        if (m_Position > m_Bytes.size() || n > m_Bytes.size() - m_Position)
            return 0;
        std::memcpy(data, m_Bytes.data() + m_Position, size_t(n));
        m_Position += n;
        return count;
    }
    int64_t GetPosition() override { return int64_t(m_Position); }
    bool SetPosition(int64_t position) override
    {
        // Any position is accepted, even one past the end; a negative one becomes a huge unsigned
        // value. The next Read of at least one byte then fails.
        m_Position = uint64_t(position);
        return true;
    }
    bool IsEof() override { return m_Position >= m_Bytes.size(); }
    bool IsOk() override { return true; }
    void Release() override {}

private:
    std::string m_Bytes;
    uint64_t m_Position = 0;
};
} // namespace enlightentest
