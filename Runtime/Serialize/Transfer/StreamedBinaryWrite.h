#pragma once
// Writes fields in the order of a class's Transfer function to a flat byte
// stream; kSwap writes the other byte order. One operation, one thread.
#include "Runtime/Serialize/Transfer/CachedWriter.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedTransfer.h"

void ConvertInstanceIDToLocalIdentifier(int instanceID, SInt32& fileID, SInt64& pathID);

template<bool kSwap>
class StreamedBinaryWrite : public StreamedTransfer<StreamedBinaryWrite<kSwap>, kSwap>
{
    using Base = StreamedTransfer<StreamedBinaryWrite<kSwap>, kSwap>;
    using Base::m_Flags;
    using Base::m_UserData;

public:
    using Base::NeedsInstanceIDRemapping;
    using Base::Transfer;
    StreamedBinaryWrite() = default;

    // Takes flags and target; the caller opens the returned writer on a sink.
    CachedWriter& Init(UInt32 flags, BuildTargetSelection target)
    {
        m_Flags = flags;
        m_Target = target;
        m_UserData = nullptr;
        return m_Cache;
    }
    // Continues from an existing writer's state.
    CachedWriter& Init(const CachedWriter& writer, UInt32 flags, BuildTargetSelection target)
    {
        m_Cache = writer;
        return Init(flags, target);
    }
    CachedWriter& GetCachedWriter() { return m_Cache; }

    bool IsWriting() const { return true; }
    BuildTargetSelection GetBuildingTarget() const { return m_Target; }

    template<class T>
    void TransferBasicData(T& data)
    {
        T value = data;
        if constexpr (kSwap)
            SwapEndianBytes(value);
        m_Cache.Write(value);
    }

    void Align() { m_Cache.Align4(); }

    void TransferPPtr(int& instanceID)
    {
        SInt32 fileID = instanceID;
        SInt64 pathID = 0;
        if (NeedsInstanceIDRemapping())
            ConvertInstanceIDToLocalIdentifier(instanceID, fileID, pathID);
        TransferBasicData(fileID);
        TransferBasicData(pathID);
    }

    void TransferTypeless(unsigned* size, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        UInt32 count = *size;
        TransferBasicData(count);
    }
    void TransferTypelessData(unsigned byteCount, const void* data, TransferMetaFlags = kNoTransferFlags)
    {
        if (byteCount != 0)
            m_Cache.Write(data, byteCount);
        Align();
    }

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        using E = typename ContainerElement<C>::type;
        UInt32 count = static_cast<UInt32>(data.size());
        TransferBasicData(count);
        if constexpr (kIsBulkContainer<C>)
        {
            if constexpr (kSwap && sizeof(E) > 1)
            {
                for (auto& element : data)
                    TransferBasicData(element);
            }
            else if (count != 0)
                m_Cache.Write(data.data(), size_t(count) * sizeof(E));
        }
        else
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
    }

    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        UInt32 count = static_cast<UInt32>(data.size());
        TransferBasicData(count);
        for (auto& entry : data)
        {
            typename ContainerElement<C>::type element(entry.first, entry.second);
            Transfer(element, "data");
        }
    }

private:
    CachedWriter m_Cache;
    BuildTargetSelection m_Target;
};
