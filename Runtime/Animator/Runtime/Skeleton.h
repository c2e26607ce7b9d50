#pragma once
// A transform hierarchy as the animation runtime sees it (Skeleton: nodes
// stored parents first, one ID per node, joint axes) and a pose of it
// (SkeletonPose: one xform per node, local or global as the caller knows).
// Blob structures: read into and packed from a BlobAllocator, never copied
// member by member. Plain values; one thread per blob.
#include <algorithm>
#include <type_traits>

#include "Runtime/Animator/Runtime/BlobMath.h"
#include "Runtime/Serialize/Transfer/BlobArray.h"

struct Node
{
    SInt32 m_ParentId = -1;
    SInt32 m_AxesId = -1;

    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ParentId);
        TRANSFER(m_AxesId);
    }
};

// The default has its minimum above its maximum.
struct alignas(16) Limit
{
    math::float4 m_Min = math::float4(1, 1, 1, 1);
    math::float4 m_Max = math::float4(-1, -1, -1, -1);

    static const char* GetTypeString() { return "Limit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Min);
        TRANSFER(m_Max);
    }
};

struct alignas(16) Axes
{
    math::float4 m_PreQ = math::float4(0, 0, 0, 1);
    math::float4 m_PostQ = math::float4(0, 0, 0, 1);
    math::float4 m_Sgn = math::float4(1, 1, 1, 1);
    Limit m_Limit;
    float m_Length = 1.0f;
    UInt32 m_Type = 3;

    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_PreQ);
        TRANSFER(m_PostQ);
        TRANSFER(m_Sgn);
        TRANSFER(m_Limit);
        TRANSFER(m_Length);
        TRANSFER(m_Type);
    }
};

// A blob array whose count lives apart from its offset pointer, seen by the
// readers and stream writers as a "vector" (BlobWrite lays the two out where
// they are declared instead).
template<class T>
struct SeparateCountArray
{
    OffsetPtr<T>& data;
    UInt32& count;
};

template<class T>
struct SerializeTraits<SeparateCountArray<T>>
{
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(SeparateCountArray<T>& array, TransferFunction& transfer)
    {
        OffsetPtrArrayTransfer<T, TransferFunction> elements(array.data, array.count, transfer);
        transfer.TransferSTLStyleArray(elements);
    }
};

struct Skeleton
{
    Skeleton() = default;
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    UInt32 m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<UInt32> m_ID;
    UInt32 m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            transfer.TransferBasicData(m_Count);
            transfer.TransferOffsetPtrArray(m_Node, m_Count);
            transfer.TransferOffsetPtrArray(m_ID, m_Count);
            transfer.TransferBasicData(m_AxesCount);
            transfer.TransferOffsetPtrArray(m_AxesArray, m_AxesCount);
        }
        else
        {
            SeparateCountArray<Node> nodes{m_Node, m_Count};
            transfer.Transfer(nodes, "m_Node");
            const UInt32 nodeCount = m_Count;
            SeparateCountArray<UInt32> ids{m_ID, m_Count};
            transfer.Transfer(ids, "m_ID");
            // Both arrays are written from one count; a damaged stream that
            // stores two keeps the smaller, so neither array is overrun.
            if (transfer.IsReading())
                m_Count = std::min(nodeCount, m_Count);
            SeparateCountArray<Axes> axes{m_AxesArray, m_AxesCount};
            transfer.Transfer(axes, "m_AxesArray");
        }
    }
};

struct SkeletonPose
{
    SkeletonPose() = default;
    SkeletonPose(const SkeletonPose&) = delete;
    SkeletonPose& operator=(const SkeletonPose&) = delete;

    UInt32 m_Count = 0;
    OffsetPtr<math::xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            transfer.TransferBasicData(m_Count);
            transfer.TransferOffsetPtrArray(m_X, m_Count);
        }
        else
        {
            SeparateCountArray<math::xform> x{m_X, m_Count};
            transfer.Transfer(x, "m_X");
        }
    }
};
