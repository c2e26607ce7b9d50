#include "Runtime/Serialize/Transfer/BlobWrite.h"

BlobWrite::BlobWrite(container_type& output, UInt32 flags, BuildTargetPlatform target)
    : TransferBase(flags)
    , m_Output(output)
    , m_TargetPlatform(target)
    , m_Use64Ptr(TargetUses64BitOffsetPtr(target))
    , m_SwapEndianess((flags & kTransferSwapBytes) != 0)
{
}

void ConvertInstanceIDToLocalIdentifier(int instanceID, SInt32& fileID, SInt64& pathID);

void BlobWrite::TransferPPtr(int& instanceID)
{
    SInt32 fileID = instanceID;
    SInt64 pathID = 0;
    if (NeedsInstanceIDRemapping())
        ConvertInstanceIDToLocalIdentifier(instanceID, fileID, pathID);
    TransferBasicData(fileID);
    TransferBasicData(pathID);
}

void BlobWrite::Push(size_t size, const void* data, size_t alignment)
{
    size_t start = AlignAddress(m_Output.size(), alignment);
    m_Context.push_back(Context{start, 0, data, size});
    m_Output.resize(start + size, 0);
    m_PointerPending = false;
}

void BlobWrite::TransferPtrImpl(bool nonNull, ReduceCopyData* reduce, size_t alignment)
{
    m_PointerPending = nonNull;
    size_t target = AlignAddress(m_Output.size(), alignment);
    size_t active = GetActiveOffset();
    WritePtrValueAtLocation(active, nonNull ? SInt64(target) - SInt64(active) : 0);
    if (reduce != nullptr)
    {
        if (nonNull)
            *reduce = ReduceCopyData{active, target, m_Output.size()};
        else
            *reduce = ReduceCopyData{kNullReduceCopy, kNullReduceCopy, kNullReduceCopy};
    }
    m_Context.back().writeOffset += GetOffsetPtrSize();
}

void BlobWrite::WritePtrValueAtLocation(size_t location, SInt64 value)
{
    if (GetOffsetPtrSize() == 8)
    {
        UInt64 v = static_cast<UInt64>(value);
        if (m_SwapEndianess)
            v = SwapBytes64(v);
        memcpy(m_Output.data() + location, &v, 8);
    }
    else
    {
        UInt32 v = static_cast<UInt32>(value);
        if (m_SwapEndianess)
            v = SwapBytes32(v);
        memcpy(m_Output.data() + location, &v, 4);
    }
}

void BlobWrite::ReduceCopyImpl(const ReduceCopyData& reduce, size_t alignment)
{
    if (!m_ReduceCopy || reduce.targetPosition == kNullReduceCopy || reduce.targetPosition == 0)
        return;
    size_t n = m_Output.size() - reduce.targetPosition;
    for (size_t candidate = 0; candidate < reduce.targetPosition; candidate += alignment)
    {
        if (memcmp(m_Output.data() + candidate, m_Output.data() + reduce.targetPosition, n) == 0)
        {
            WritePtrValueAtLocation(reduce.ptrPosition, SInt64(candidate) - SInt64(reduce.ptrPosition));
            m_Output.resize(reduce.blobSize);
            return;
        }
    }
}
