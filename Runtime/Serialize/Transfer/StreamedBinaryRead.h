#pragma once
// Reads fields in the order of a class's Transfer function from a flat byte
// stream whose layout is known to match. kSwap reads data of the other byte
// order. Bad data never stops a read: counts that cannot fit in the bytes left
// give an empty container after the corrupted-file message, and reads past the
// range give zeros (see CachedReader).
#include "Runtime/Serialize/Transfer/CachedReader.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedTransfer.h"

// Through the persistent manager's remapper (0 when it does not know the pair).
void ConvertLocalIdentifierToInstanceID(SInt32 fileID, SInt64 pathID, int& instanceID);
void ConvertInstanceIDToLocalIdentifier(int instanceID, SInt32& fileID, SInt64& pathID);

template<bool kSwap>
class StreamedBinaryRead : public StreamedTransfer<StreamedBinaryRead<kSwap>, kSwap>
{
    using Base = StreamedTransfer<StreamedBinaryRead<kSwap>, kSwap>;
    using Base::m_Flags;
    using Base::m_UserData;

public:
    using Base::NeedsInstanceIDRemapping;
    using Base::Transfer;
    // Takes the flags; the caller then opens the returned reader on a source.
    CachedReader& Init(UInt32 flags)
    {
        m_Flags = flags;
        m_UserData = nullptr;
        return m_Cache;
    }
    CachedReader& GetCachedReader() { return m_Cache; }

    // Reading kinds answer as readers, and the swapping form says it swaps,
    // so class code that post-processes what it read runs on this path too.
    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }

    template<class T>
    void TransferBasicData(T& data)
    {
        m_Cache.Read(data);
        if constexpr (kSwap)
            SwapEndianBytes(data);
    }

    // (file ID, path ID) in the stream; see the reference conventions.
    void TransferPPtr(int& instanceID)
    {
        SInt32 fileID;
        SInt64 pathID;
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        if (NeedsInstanceIDRemapping())
            ConvertLocalIdentifierToInstanceID(fileID, pathID, instanceID);
        else
            instanceID = fileID;
    }

    void ReadDirect(void* destination, size_t byteCount) { m_Cache.Read(destination, byteCount); }
    void Align() { m_Cache.Align4(); }
    void EnableResourceImage(ActiveResourceImage image) { m_Cache.SetActiveResourceImage(image); }

    void TransferTypeless(unsigned* size, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        UInt32 count;
        TransferBasicData(count);
        *size = CheckedCount(count, 1) ? count : 0;
    }
    void TransferTypelessData(unsigned byteCount, void* destination, TransferMetaFlags = kNoTransferFlags)
    {
        if (byteCount == 0)
            return;
        if (destination != nullptr)
            m_Cache.Read(destination, byteCount);
        else
            m_Cache.Skip(byteCount);
        Align();
    }

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        using E = typename ContainerElement<C>::type;
        UInt32 count;
        TransferBasicData(count);
        if (m_Cache.GetActiveResourceImage() != kResourceImageInactive)
        {
            TransferResourceImageArray(data, count);
            return;
        }
        if constexpr (kIsBulkContainer<C>)
        {
            if (!CheckedCount(count, sizeof(E)))
            {
                data.clear();
                return;
            }
            data.resize(count);
            if (count != 0)
            {
                m_Cache.Read(data.data(), size_t(count) * sizeof(E));
                if constexpr (kSwap && sizeof(E) > 1)
                    SwapEndianArray(data.data(), sizeof(E), count);
            }
        }
        else
        {
            // Every element takes at least one byte in the stream.
            if (!CheckedCount(count, 1))
            {
                data.clear();
                return;
            }
            data.resize(count);
            for (auto& element : data)
                Transfer(element, "data");
        }
    }

    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        UInt32 count;
        TransferBasicData(count);
        data.clear();
        if (!CheckedCount(count, 1))
            return;
        for (UInt32 i = 0; i < count; ++i)
        {
            typename ContainerElement<C>::type element{};
            Transfer(element, "data");
            data.insert(std::move(element));
        }
    }

private:
    // False (with the corrupted-file message) when count elements of at least
    // minElementSize bytes cannot fit in what is left of the range.
    bool CheckedCount(UInt32 count, size_t minElementSize)
    {
        size_t needed = size_t(count) * minElementSize;
        if (needed <= m_Cache.BytesLeft())
            return true;
        m_Cache.CheckBounds(m_Cache.GetPosition(), needed);
        return false;
    }

    template<class C>
    void TransferResourceImageArray(C& data, UInt32 count)
    {
        using E = typename ContainerElement<C>::type;
        UInt32 offset;
        TransferBasicData(offset);
        UInt8* bytes = m_Cache.FetchResourceImageData(offset, size_t(count) * sizeof(E));
        m_Cache.SetActiveResourceImage(kResourceImageInactive);
        if (bytes == nullptr)
        {
            data.clear();
            return;
        }
        const E* first = reinterpret_cast<const E*>(bytes);
        if constexpr (requires { data.assign_external(const_cast<E*>(first), const_cast<E*>(first) + count); })
            data.assign_external(const_cast<E*>(first), const_cast<E*>(first) + count);
        else
            data.assign(first, first + count);
    }

    CachedReader m_Cache;
};
