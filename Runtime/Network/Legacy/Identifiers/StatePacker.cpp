#include "Runtime/Network/Legacy/Identifiers/StatePacker.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cmath>
#include <cstring>

StatePacker::StatePacker(RakNet::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousState, size_t previousSize,
                         bool reading)
    : m_Stream(stream)
    , m_Previous(previousState)
    , m_PreviousSize(previousState != nullptr ? previousSize : 0)
    , m_NewState(newState)
    , m_Reading(reading)
{
}

StatePacker::StatePacker(RakNet::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading) {}

template<class T>
T StatePacker::TakePrevious()
{
    T value{};
    if (m_PreviousPosition <= m_PreviousSize && m_PreviousSize - m_PreviousPosition >= sizeof(T))
        memcpy(&value, m_Previous + m_PreviousPosition, sizeof(T));
    m_PreviousPosition += sizeof(T);
    return value;
}

template<class T>
void StatePacker::AppendState(const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    m_NewState->insert(m_NewState->end(), bytes, bytes + sizeof(T));
}

VelkaStr StatePacker::TakePreviousString()
{
    uint32_t length = TakePrevious<uint32_t>();
    if (m_PreviousPosition > m_PreviousSize || m_PreviousSize - m_PreviousPosition < length)
    {
        m_PreviousPosition = m_PreviousSize + 1;
        return VelkaStr();
    }
    VelkaStr value(reinterpret_cast<const char*>(m_Previous + m_PreviousPosition), length);
    m_PreviousPosition += length;
    return value;
}

void StatePacker::AppendString(const VelkaStr& value)
{
    AppendState(static_cast<uint32_t>(value.size()));
    m_NewState->insert(m_NewState->end(), value.begin(), value.end());
}

// The shared road of every delta-packed value: write(value) writes it plainly,
// read(value) reads it and answers success.
template<class T, class WriteFn, class ReadFn>
void StatePacker::SerializeValue(T& value, WriteFn write, ReadFn read)
{
    if (m_NewState == nullptr)
    {
        if (!m_Reading)
        {
            write(value);
            m_Changed = true;
        }
        else if (!read(value))
        {
            value = T{};
            m_Ok = false;
        }
        return;
    }
    T previous = TakePrevious<T>();
    if (!m_Reading)
    {
        if (value == previous)
        {
            m_Stream.Write0();
            AppendState(previous);
        }
        else
        {
            m_Stream.Write1();
            write(value);
            AppendState(value);
            m_Changed = true;
        }
        return;
    }
    bool changed = false;
    if (!m_Stream.ReadBit(changed))
        m_Ok = false;
    if (!changed || !read(value))
    {
        m_Ok = m_Ok && !changed;
        value = previous;
    }
    AppendState(value);
}

void StatePacker::SerializeBool(bool& value)
{
    bool previous = false;
    if (m_NewState != nullptr)
        previous = TakePrevious<uint8_t>() != 0;
    if (!m_Reading)
    {
        m_Stream.WriteBit(value);
        if (m_NewState == nullptr || value != previous)
            m_Changed = true;
    }
    else if (!m_Stream.ReadBit(value))
    {
        value = previous;
        m_Ok = false;
    }
    if (m_NewState != nullptr)
        AppendState(static_cast<uint8_t>(value ? 1 : 0));
}

void StatePacker::SerializeByte(uint8_t& value)
{
    SerializeValue(
        value, [this](uint8_t v) { m_Stream.Write(v); }, [this](uint8_t& v) { return m_Stream.Read(v); });
}

void StatePacker::SerializeShort(int16_t& value)
{
    SerializeValue(
        value, [this](int16_t v) { m_Stream.Write(v); }, [this](int16_t& v) { return m_Stream.Read(v); });
}

void StatePacker::SerializeInt(int32_t& value)
{
    SerializeValue(
        value, [this](int32_t v) { m_Stream.Write(v); }, [this](int32_t& v) { return m_Stream.Read(v); });
}

void StatePacker::SerializeFloat(float& value, float maxDelta)
{
    if (m_NewState == nullptr)
    {
        SerializeValue(
            value, [this](float v) { m_Stream.Write(v); }, [this](float& v) { return m_Stream.Read(v); });
        return;
    }
    float previous = TakePrevious<float>();
    if (!m_Reading)
    {
        // Within the delta the previous value stays, so drifts add up
        // against the last value sent. NaN always counts as changed.
        if (std::fabs(value - previous) <= maxDelta)
        {
            m_Stream.Write0();
            AppendState(previous);
        }
        else
        {
            m_Stream.Write1();
            m_Stream.Write(value);
            AppendState(value);
            m_Changed = true;
        }
        return;
    }
    bool changed = false;
    if (!m_Stream.ReadBit(changed))
        m_Ok = false;
    if (!changed || !m_Stream.Read(value))
    {
        m_Ok = m_Ok && !changed;
        value = previous;
    }
    AppendState(value);
}

void StatePacker::SerializeVector3(Vector3f& value, float maxDelta)
{
    SerializeFloat(value.x, maxDelta);
    SerializeFloat(value.y, maxDelta);
    SerializeFloat(value.z, maxDelta);
}

void StatePacker::SerializeQuaternion(Quaternionf& value, float maxDelta)
{
    SerializeFloat(value.x, maxDelta);
    SerializeFloat(value.y, maxDelta);
    SerializeFloat(value.z, maxDelta);
    SerializeFloat(value.w, maxDelta);
}

void StatePacker::SerializeViewID(NetworkViewID& value)
{
    if (!m_Reading && !value.IsEncodable())
    {
        DebugStringToFile(
            FormatTempString("%s is beyond what a network message can carry; it is not sent", value.ToString().c_str()).c_str(), 0,
            __FILE__, __LINE__, kError);
        m_Ok = false;
        if (m_NewState == nullptr)
        {
            NetworkViewID::GetUnassignedViewID().Write(m_Stream);
            m_Changed = true;
            return;
        }
        NetworkViewID previous;
        previous.m_LevelPrefix = TakePrevious<uint32_t>();
        previous.m_ID = TakePrevious<uint32_t>();
        previous.m_Type = TakePrevious<uint32_t>();
        m_Stream.Write0();
        AppendState(previous);
        return;
    }
    SerializeValue(
        value, [this](const NetworkViewID& v) { v.Write(m_Stream); }, [this](NetworkViewID& v) { return v.Read(m_Stream); });
}

void StatePacker::SerializeString(VelkaStr& value)
{
    RakNet::StringCompressor& compressor = RakNet::StringCompressor::Instance();
    auto write = [&](const VelkaStr& v) {
        compressor.EncodeCharacters(v.data(), v.size(), RakNet::StringCompressor::kMaxCharacters, m_Stream);
    };
    auto read = [&](VelkaStr& v) {
        std::string text;
        if (!compressor.DecodeString(text, RakNet::StringCompressor::kMaxCharacters, m_Stream))
            return false;
        v.assign(text.data(), text.size());
        return true;
    };
    if (m_NewState == nullptr)
    {
        if (!m_Reading)
        {
            write(value);
            m_Changed = true;
        }
        else if (!read(value))
        {
            value.clear();
            m_Ok = false;
        }
        return;
    }
    VelkaStr previous = TakePreviousString();
    if (!m_Reading)
    {
        // What is sent is cut to the compressor's limit; the state keeps the same.
        VelkaStr sent = value.substr(0, RakNet::StringCompressor::kMaxCharacters);
        if (sent == previous)
            m_Stream.Write0();
        else
        {
            m_Stream.Write1();
            write(sent);
            m_Changed = true;
        }
        AppendString(sent);
        return;
    }
    bool changed = false;
    if (!m_Stream.ReadBit(changed))
        m_Ok = false;
    if (!changed || !read(value))
    {
        m_Ok = m_Ok && !changed;
        value = previous;
    }
    AppendString(value);
}

void StatePacker::SerializeBytes(uint8_t* data, size_t count)
{
    if (!m_Reading)
    {
        m_Stream.WriteBytes(data, count);
        m_Changed = true;
    }
    else if (!m_Stream.ReadBytes(data, count))
    {
        memset(data, 0, count);
        m_Ok = false;
    }
    if (m_NewState != nullptr)
    {
        AppendState(static_cast<uint32_t>(count));
        m_NewState->insert(m_NewState->end(), data, data + count);
    }
}
