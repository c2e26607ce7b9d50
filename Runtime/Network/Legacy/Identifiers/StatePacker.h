#pragma once
// Writes and reads typed values into a kit bit stream, either plainly or
// as deltas against a previous state, where an unchanged value costs one
// bit. The previous and the new state are byte records of the values in
// packing order, without padding; a value beyond the previous record's end
// counts as zero (an empty string).
// Threads: one packer, one thread.
// Ownership: the stream, the new-state vector and the previous bytes stay
// the caller's and must outlive the packer.
// Errors: reads never stop early: a failed read makes IsOk false and leaves
// the previous value (or zero). A view ID the encoding cannot carry is
// logged, sent as unchanged (or unassigned) and makes IsOk false, so the
// stream stays in step and the caller can refuse to send it.
#include "External/RakNet/BitStream.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/Legacy/Identifiers/NetworkViewID.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class StatePacker
{
public:
    StatePacker(RakNet::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousState, size_t previousSize, bool reading);
    StatePacker(RakNet::BitStream& stream, bool reading);

    void SerializeBool(bool& value);
    void SerializeByte(uint8_t& value);
    void SerializeShort(int16_t& value);
    void SerializeInt(int32_t& value);
    void SerializeFloat(float& value, float maxDelta = 0.0f);
    void SerializeVector3(Vector3f& value, float maxDelta = 0.0f);
    void SerializeQuaternion(Quaternionf& value, float maxDelta = 0.0f);
    void SerializeViewID(NetworkViewID& value);
    void SerializeString(VelkaStr& value);
    // Raw bytes of a count the caller knows; not written by the packer.
    void SerializeBytes(uint8_t* data, size_t count);

    bool HasChanged() const { return m_Changed; }
    bool IsReading() const { return m_Reading; }
    bool IsOk() const { return m_Ok; }
    bool HasPreviousState() const { return m_NewState != nullptr; }

private:
    template<class T>
    T TakePrevious();
    template<class T>
    void AppendState(const T& value);
    template<class T, class WriteFn, class ReadFn>
    void SerializeValue(T& value, WriteFn write, ReadFn read);
    VelkaStr TakePreviousString();
    void AppendString(const VelkaStr& value);

    RakNet::BitStream& m_Stream;
    const uint8_t* m_Previous = nullptr;
    size_t m_PreviousSize = 0;
    size_t m_PreviousPosition = 0;
    std::vector<uint8_t>* m_NewState = nullptr;
    bool m_Changed = false;
    bool m_Reading;
    bool m_Ok = true;
};
