#pragma once
// Reads an object whose stored layout (its TypeTree) may differ from the
// class's current one: every field the class asks for is looked up by name in
// the stored tree and read from the position the tree gives it. Missing
// fields keep their values, renamed fields are found through the allowed
// renames, changed types go through registered converters. Counts that cannot
// fit in the object's range give empty containers after the corrupted-file
// message. A reader is used by one thread for one object; the converter table
// is written only at start-up and shutdown.
#include <vector>

#include "Runtime/Serialize/Transfer/CachedReader.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

class SafeBinaryRead;
class AllowNameConversions;

using ConversionFunction = bool (*)(void* data, SafeBinaryRead& transfer);

class SafeBinaryRead : public TransferBase
{
public:
    enum
    {
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2,
        kNeedConversion = -1
    };

    SafeBinaryRead();
    ~SafeBinaryRead();
    SafeBinaryRead(const SafeBinaryRead&) = delete;
    SafeBinaryRead& operator=(const SafeBinaryRead&) = delete;

    // The caller opens the returned reader on its source over (position, size).
    CachedReader& Init(TypeTreeIterator root, size_t position, size_t size, UInt32 flags, MemLabelId label);
    // Continues inside other's current field (same source, rename table and flags).
    CachedReader& Init(SafeBinaryRead& other);
    CachedReader& GetCachedReader() { return m_Cache; }

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
    bool IsReadingBackwardsCompatible() const { return true; }
    bool ConvertEndianess() const { return (m_Flags & kTransferSwapBytes) != 0; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kTransferFromFile) != 0; }
    bool IsCurrentVersion() const;
    bool IsOldVersion(int version) const;
    bool IsVersionSmallerOrEqual(int version) const;
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    bool DidReadLastPPtrProperty() const { return m_DidReadLastProperty; }
    void SetVersion(int version);
    void Align() {}

    TypeTreeIterator GetActiveOldTypeTreeIterator() const { return m_PositionStack.back().type; }
    void OverrideRootTypeName(const char* typeName) { m_PositionStack.back().currentTypeName = typeName; }
    void SetAllowNameConversions(const AllowNameConversions* table) { m_AllowNameConversions = table; }

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, bool noTypeCheck);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, SInt32& size);
    void EndArrayTransfer();

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data));
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags = kNoTransferFlags)
    {
        ConversionFunction converter;
        int found = BeginTransfer(name, typeName, &converter, false);
        if (found == kNotFound)
            return;
        if (found > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    // Reads the current field's bytes as T (swapped when the data needs it).
    template<class T>
    void TransferBasicData(T& data)
    {
        m_Cache.Seek(static_cast<size_t>(m_PositionStack.back().bytePosition));
        m_Cache.Read(data);
        if (ConvertEndianess())
            SwapEndianBytes(data);
    }

    void TransferPPtr(int& instanceID);
    void TransferTypeless(unsigned* size, const char* name, TransferMetaFlags = kNoTransferFlags);
    void TransferTypelessData(unsigned size, void* data, TransferMetaFlags = kNoTransferFlags);

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        using E = typename ContainerElement<C>::type;
        SInt32 size;
        if (!BeginArrayTransfer("Array", "Array", size))
            return;
        data.resize(static_cast<size_t>(size));
        if (size != 0)
        {
            ConversionFunction converter;
            int found = BeginTransfer("data", SerializeTraits<E>::GetTypeString(&data[0]), &converter, SerializeTraits<E>::NoTypeCheck());
            if (found == kFastPathMatchesType)
            {
                const TypeTreeNode& element = m_PositionStack.back().type.GetNode();
                SInt64 dataPosition = m_PositionStack.back().bytePosition;
                if constexpr (kIsBulkContainer<C>)
                {
                    if (element.m_ByteSize == static_cast<SInt32>(sizeof(E)))
                    {
                        m_Cache.Seek(static_cast<size_t>(dataPosition));
                        m_Cache.Read(data.data(), size_t(size) * sizeof(E));
                        if (ConvertEndianess() && sizeof(E) > 1)
                            SwapEndianArray(data.data(), sizeof(E), static_cast<size_t>(size));
                        m_ArrayStack.back().arrayPosition = size;
                        EndTransfer();
                        EndArrayTransfer();
                        return;
                    }
                }
                for (SInt32 i = 0; i < size; ++i)
                {
                    SetFixedElementPosition(dataPosition + SInt64(i) * element.m_ByteSize);
                    SerializeTraits<E>::Transfer(data[static_cast<size_t>(i)], *this);
                }
                EndTransfer();
            }
            else if (found != kNotFound)
            {
                EndTransfer();
                // The probe above took element 0's slot; start over at 0.
                m_ArrayStack.back().arrayPosition = 0;
                for (auto& element : data)
                {
                    int elementFound =
                        BeginTransfer("data", SerializeTraits<E>::GetTypeString(&element), &converter, SerializeTraits<E>::NoTypeCheck());
                    if (elementFound == kNotFound)
                        continue;
                    if (elementFound > 0)
                        SerializeTraits<E>::Transfer(element, *this);
                    else if (converter != nullptr)
                        converter(&element, *this);
                    EndTransfer();
                }
            }
        }
        EndArrayTransfer();
    }

    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags = kNoTransferFlags)
    {
        SInt32 size;
        if (!BeginArrayTransfer("Array", "Array", size))
            return;
        data.clear();
        for (SInt32 i = 0; i < size; ++i)
        {
            typename ContainerElement<C>::type element{};
            Transfer(element, "data");
            data.insert(std::move(element));
        }
        EndArrayTransfer();
    }

    // Advances bytePosition past the stored field at node.
    void Walk(TypeTreeIterator node, SInt64& bytePosition);

    static void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction converter);
    static ConversionFunction FindConverter(const char* storedType, const char* requestedType);
    static void CleanupConverterTable();
    static bool HasConverterTable();

private:
    struct StackedInfo
    {
        TypeTreeIterator type;
        const char* currentTypeName;
        SInt64 bytePosition;
        int version;
        SInt64 cachedBytePosition;
        TypeTreeIterator cachedIterator;
        // Opened by BeginArrayTransfer, so it has an array-stack entry.
        bool isArray;
    };
    struct ArrayPositionInfo
    {
        SInt64 arrayPosition;
        SInt64 cachedBytePosition;
        SInt64 cachedArrayPosition;
    };
    using PositionStack = std::vector<StackedInfo, stl_allocator<StackedInfo, MemLabelIdentifier::kMemTempAlloc, 16>>;
    using ArrayStack = std::vector<ArrayPositionInfo, stl_allocator<ArrayPositionInfo, MemLabelIdentifier::kMemTempAlloc, 16>>;

    void SetFixedElementPosition(SInt64 position);
    bool IsAllowedOldName(const char* storedName, const char* name) const;
    SInt32 ReadCount(SInt64 position);
    SInt64 RangeEnd() const { return static_cast<SInt64>(m_BaseByteStart + m_BaseByteSize); }

    CachedReader m_Cache;
    size_t m_BaseByteStart = 0;
    size_t m_BaseByteSize = 0;
    TypeTreeIterator m_OldBaseType;
    PositionStack m_PositionStack;
    ArrayStack m_ArrayStack;
    bool m_DidReadLastProperty = false;
    const AllowNameConversions* m_AllowNameConversions = nullptr;
};

// The built-in integer, bool and floating-point conversions.
void RegisterBuiltinConverters();
