#pragma once
// Builds a relocatable block: a class's Transfer run with a BlobWrite lays its
// fields into the output in declaration order (each at its natural alignment),
// writes offset pointers as distances from their own position and appends the
// data they point to. It can target other platforms (swapped byte order,
// 32- or 64-bit offsets) and can reuse an identical earlier block. For this
// process (target -2) an offset pointer is the 8-byte OffsetPtr form: a
// sign-extended 64-bit offset. One operation, one thread.
#include <deque>

#include "Runtime/Serialize/Transfer/OffsetPtr.h"

class BlobWrite : public TransferBase
{
public:
    using container_type = SerializeByteArray;

    struct ReduceCopyData
    {
        size_t ptrPosition;
        size_t targetPosition;
        size_t blobSize;
    };
    static constexpr size_t kNullReduceCopy = 0xFFFFF;

    BlobWrite(container_type& output, UInt32 flags, BuildTargetPlatform target);
    BlobWrite(const BlobWrite&) = default;

    static size_t AlignAddress(size_t address, size_t alignment) { return (address + alignment - 1) & ~(alignment - 1); }

    bool Use64BitOffsetPtr() const { return m_Use64Ptr; }
    bool ConvertEndianess() const { return m_SwapEndianess; }
    // This process keeps no debug pointer beside the offset (see the header note).
    bool HasOffsetPtrWithDebugPtr() const { return false; }
    bool AllowDataLayoutValidation() const { return GetOffsetPtrSize() == 8; }
    void SetReduceCopy(bool enable) { m_ReduceCopy = enable; }
    bool IsBuildingTargetPlatform(BuildTargetPlatform platform) const
    {
        return platform == -1 ? m_TargetPlatform >= 1 : platform == m_TargetPlatform;
    }
    BuildTargetPlatform GetBuildingTargetPlatform() const { return m_TargetPlatform; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kTransferFromFile) != 0; }
    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }
    bool IsWritingGameReleaseData() const { return true; }
    bool IsSerializingForGameRelease() const { return true; }

    size_t GetOffsetPtrSize() const { return (m_Use64Ptr || m_TargetPlatform == kBuildNoTargetPlatform) ? 8 : 4; }
    size_t GetActiveOffset() const { return m_Context.back().start + m_Context.back().writeOffset; }
    UInt8* GetActiveBlobPtr() { return m_Output.data() + GetActiveOffset(); }

    void Push(size_t size, const void* data, size_t alignment);
    void Pop() { m_Context.pop_back(); }
    void TransferPtrImpl(bool nonNull, ReduceCopyData* reduce, size_t alignment);
    void WritePtrValueAtLocation(size_t location, SInt64 value);
    void ReduceCopyImpl(const ReduceCopyData& reduce, size_t alignment);

    // The whole block for root (its own context at the start of the output).
    template<class T>
    void TransferRoot(T& root)
    {
        Push(sizeof(T), &root, alignof(T));
        SerializeTraits<T>::Transfer(root, *this);
        Pop();
    }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<T>::IsBasicType())
            AlignWriteOffset(alignof(T));
        SerializeTraits<T>::Transfer(data, *this);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        AlignWriteOffset(alignof(T));
        T value = data;
        if (m_SwapEndianess)
            SwapEndianBytes(value);
        memcpy(GetActiveBlobPtr(), &value, sizeof(T));
        m_Context.back().writeOffset += sizeof(T);
    }

    void TransferPPtr(int& instanceID);

    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>& ptr)
    {
        AlignWriteOffset(GetOffsetPtrSize());
        ReduceCopyData reduce;
        T* target = ptr.Get();
        TransferPtrImpl(target != nullptr, &reduce, alignof(T));
        if (target == nullptr)
            return;
        Push(sizeof(T), target, alignof(T));
        SerializeTraits<T>::Transfer(*target, *this);
        Pop();
        ReduceCopyImpl(reduce, alignof(T));
    }

    // A pointer to count consecutive T (a blob array's data), each element
    // laid out at its own place sizeof(T) apart.
    template<class T>
    void TransferOffsetPtrArray(OffsetPtr<T>& ptr, UInt32 count)
    {
        AlignWriteOffset(GetOffsetPtrSize());
        ReduceCopyData reduce;
        T* target = count == 0 ? nullptr : ptr.Get();
        TransferPtrImpl(target != nullptr, &reduce, alignof(T));
        if (target == nullptr)
            return;
        Push(sizeof(T) * count, target, alignof(T));
        for (UInt32 i = 0; i < count; ++i)
        {
            m_Context.back().writeOffset = sizeof(T) * i;
            SerializeTraits<T>::Transfer(target[i], *this);
        }
        Pop();
        ReduceCopyImpl(reduce, alignof(T));
    }

private:
    struct Context
    {
        size_t start;
        size_t writeOffset;
        const void* data;
        size_t size;
    };

    void AlignWriteOffset(size_t alignment) { m_Context.back().writeOffset = AlignAddress(m_Context.back().writeOffset, alignment); }

    container_type& m_Output;
    BuildTargetPlatform m_TargetPlatform;
    bool m_PointerPending = true;
    bool m_ReduceCopy = false;
    bool m_Use64Ptr;
    bool m_SwapEndianess;
    std::deque<Context, stl_allocator<Context, MemLabelIdentifier::kMemTempAlloc, 16>> m_Context;
};
