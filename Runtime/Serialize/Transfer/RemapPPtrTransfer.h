/*
 * Carries a visit over a class's fields down to its references. Transfer pushes a field's flags,
 * runs the field's SerializeTraits and pops them again; containers do the same per element, and
 * the recursion ends in TransferPPtr, which calls the functor with the flags gathered on the way.
 * The functor has to be set first, since without one references are passed over.
 */
#pragma once
// Visits only the object references of a class's Transfer function and asks
// a GenerateIDFunctor for each one's replacement (stored back when the
// transfer reads references). Keeps its own stack of the enclosing fields'
// meta flags. One operation, one thread.
#include <set>
#include <vector>

#include "Runtime/Serialize/Transfer/SerializeTraits.h"

class Object;

// Gets a reference's ID with the flags of its enclosing fields joined. An implementation with
// nothing to replace returns the ID it was given, as a reading transfer stores the result.
class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() = default;
    virtual int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) = 0;
};

class RemapPPtrTransfer : public TransferBase
{
public:
    RemapPPtrTransfer(UInt32 flags, bool readPPtrs);
    RemapPPtrTransfer(const RemapPPtrTransfer&) = default;
    RemapPPtrTransfer& operator=(const RemapPPtrTransfer&) = default;

    bool IsReadingPPtr() const { return m_ReadPPtrs; }
    bool IsWritingPPtr() const { return true; }
    bool IsRemapPPtrTransfer() const { return true; }
    bool DidReadLastPPtrProperty() const { return true; }

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_GenerateIDFunctor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_GenerateIDFunctor; }

    void PushMetaFlag(UInt32 flags)
    {
        // Flags add up on the way down: 0x4 pushed inside 0x1 gives 0x5, and the pop brings back
        // 0x1.
        m_MetaFlags.push_back(m_MetaFlags.back() | flags);
        m_CachedMetaFlags = m_MetaFlags.back();
    }
    void PopMetaFlag()
    {
        // The constructor's 0 entry must stay at the bottom, or back() would read an empty vector.
        m_MetaFlags.pop_back();
        m_CachedMetaFlags = m_MetaFlags.back();
    }
    void AddMetaFlag(UInt32 flags)
    {
        // Changes the innermost level only and is gone with its pop; references visited before the
        // call weren't given the flag.
        m_MetaFlags.back() |= flags;
        m_CachedMetaFlags = m_MetaFlags.back();
    }
    UInt32 GetMetaFlags() const { return m_CachedMetaFlags; }

    int GetNewInstanceIDforOldInstanceID(int instanceID)
    {
        return m_GenerateIDFunctor->GenerateInstanceID(instanceID, static_cast<TransferMetaFlags>(m_CachedMetaFlags));
    }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        // A basic type can't hold a reference, so the branch is dropped at compile time and the
        // value isn't touched.
        if constexpr (!SerializeTraits<T>::IsBasicType())
        {
            PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlag();
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    template<class T>
    void TransferBasicData(T&)
    {
    }

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<typename ContainerElement<C>::type>::IsBasicType())
            for (auto& element : data)
                Transfer(element, "data");
    }
    // Keys are const inside the map; references in keys are reported only.
    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        for (auto& entry : data)
        {
            auto key = entry.first;
            Transfer(key, "first");
            Transfer(entry.second, "second");
        }
    }

    void TransferPPtr(int& instanceID)
    {
        if (m_GenerateIDFunctor == nullptr)
            return;
        // The functor is called in both modes, so a pass that stores nothing can still collect
        // references.
        int replacement = GetNewInstanceIDforOldInstanceID(instanceID);
        if (m_ReadPPtrs)
            instanceID = replacement;
    }

    void TransferTypeless(unsigned*, const char*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferTypelessData(unsigned, void*, TransferMetaFlags = kNoTransferFlags) {}

private:
    GenerateIDFunctor* m_GenerateIDFunctor = nullptr;
    std::vector<UInt32, stl_allocator<UInt32, MemLabelIdentifier::kMemTempAlloc, 16>> m_MetaFlags;
    UInt32 m_CachedMetaFlags = 0;
    bool m_ReadPPtrs;
};

using InstanceIDSet = std::set<int, std::less<int>, stl_allocator<int, MemLabelIdentifier::kMemTempAlloc, 16>>;

// Fills output with object and everything reachable from it through
// references carrying kStrongPPtrMask, each once.
void CollectStrongReferences(Object* object, InstanceIDSet& output);
