/*
 * Moves engine value structs and object references, as single fields or as array elements, between
 * managed memory and a transfer. SelectEngineValueHandler turns a kind code into a transfer type
 * and picks a handler by the field's class; the chosen function is later run with a command and
 * its context. Single-field handlers work on the field's address inside the holder, while array
 * handlers work on the array pair of the context and leave their result there. References travel
 * as instance IDs, and a read turns an ID back into a wrapper after a class check.
 * EngineValueBlockSize works the other way round and tells from a handler's address how many bytes
 * its field moves as one block.
 */
#include "Runtime/Mono/Serialization/ScriptFieldValueHandlers.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldHelpers.h"
#include "Runtime/Mono/Serialization/ScriptFieldValueTypes.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
namespace sv = scriptvalues;

// Stored elements whose bytes are their memory: one block in the native
// order. The matrix is stored in another order than it lies in memory.
template<class E>
constexpr bool kBlockCopy = !std::is_same_v<E, sv::Matrix4x4>;

// The array's first element when its class has elements of exactly size
// bytes (+32 on 64-bit, then size apart); null otherwise.
char* ElementsOf(MonoArray* array, size_t size)
{
    if (array == nullptr)
        return nullptr;
    MonoClass* arrayClass = scripting_object_get_class(reinterpret_cast<MonoObject*>(array));
    // Callers use the result as an E pointer, so the element size must match exactly: an array
    // with 16-byte elements asked for with size 12 gives null instead of a pointer with the wrong
    // stride.
    if (arrayClass == nullptr || scripting_array_element_size(arrayClass) != int(size))
        return nullptr;
    return scripting_array_element_ptr(array, 0, int(size));
}

// As CountFits, and a stored count above the largest array length never fits.
bool StoredCountFits(CachedReader& cache, UInt32 count, size_t minSize)
{
    // The count is later cast to int, where 0x80000000 would turn negative, so larger values are
    // refused before any cast.
    if (count > 0x7FFFFFFFu)
    {
        // Asking for one byte more than is left cannot succeed, so the reader itself reports the
        // bad count.
        cache.CheckBounds(cache.GetPosition(), cache.BytesLeft() + 1);
        return false;
    }
    // minSize is the least number of bytes one stored element takes: 10 elements of at least 12
    // bytes need 120 bytes left.
    return scriptfields::CountFits(cache, count, minSize);
}

// ---------------------------------------------------------------------------
// Fixed structs

template<class TF, class E>
void TransferFixedStructField(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    if (context.holder == nullptr)
        return;
    E& value = *reinterpret_cast<E*>(scriptfields::FieldAddress(d, context));
    TF& transfer = scriptfields::TransferOf<TF>(context);
    // The streamed kinds store neither names nor types, so the members are moved in their fixed
    // order with no node opened around them.
    if constexpr (scriptfields::kIsStreamedRead<TF> || scriptfields::kIsStreamedWrite<TF>)
        value.Transfer(transfer);
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        // Read by the children's names whatever type name was stored; the
        // children the data lacks keep the field's values.
        ConversionFunction converter = nullptr;
        // With kNotFound no node was opened and EndTransfer must not run. Any other result has to
        // be closed by EndTransfer, even one that is not positive, where the value is left unread.
        const int found = transfer.BeginTransfer(d.name, E::GetTypeString(), &converter, true);
        if (found == SafeBinaryRead::kNotFound)
            return;
        if (found > 0)
            value.Transfer(transfer);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        // For a type tree the members' own Transfer calls must fall between BeginTransfer and
        // EndTransfer, which makes them children of this field's node.
        transfer.BeginTransfer(d.name, E::GetTypeString(), reinterpret_cast<char*>(&value), TransferMetaFlags(d.metaFlags));
        value.Transfer(transfer);
        transfer.EndTransfer();
    }
}

// The pair is input when writing and output when reading. A read that fails leaves it at its
// default, whose count of -1 means that there is no array.
template<class TF, class E>
void TransferFixedStructArrayElements(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    ScriptingArrayPair& pair = scriptfields::PairOf(context);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        E* data = reinterpret_cast<E*>(ElementsOf(pair.array, sizeof(E)));
        // A missing array, a count of -1 and elements of an unexpected size are all written as
        // count 0, so the stream has a valid count in each case and a null array is stored like an
        // empty one.
        UInt32 count = data != nullptr && pair.count > 0 ? UInt32(pair.count) : 0;
        transfer.TransferBasicData(count);
        // In native order the elements are stored just as they lie in memory, so one write
        // replaces the loop. Swapped data and the matrix need the member-by-member path.
        if constexpr (!scriptfields::kIsSwapping<TF> && kBlockCopy<E>)
        {
            if (count != 0)
                transfer.GetCachedWriter().Write(data, size_t(count) * sizeof(E));
        }
        else
        {
            for (UInt32 i = 0; i < count; ++i)
            {
                // Transfer takes the element by non-const access, so it gets a copy and nothing it
                // does can reach the managed array.
                E element = data[i];
                element.Transfer(transfer);
            }
        }
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF>)
    {
        UInt32 count;
        transfer.TransferBasicData(count);
        CachedReader& cache = transfer.GetCachedReader();
        // This check has to come before ResizePair, so that a corrupt count cannot ask for a huge
        // managed array.
        if (!StoredCountFits(cache, count, sizeof(E)))
        {
            pair = {};
            return;
        }
        scriptfields::ResizePair(pair, d.valueClass, int(count), int(sizeof(E)));
        // The pointer is taken after the resize because the pair may hold another array by then.
        // ElementsOf also confirms the element size before raw bytes are written into managed
        // memory.
        E* data = reinterpret_cast<E*>(ElementsOf(pair.array, sizeof(E)));
        if (pair.count == -1 || data == nullptr)
        {
            pair = {};
            return;
        }
        if constexpr (!scriptfields::kIsSwapping<TF> && kBlockCopy<E>)
        {
            if (count != 0)
                cache.Read(data, size_t(count) * sizeof(E));
        }
        else
        {
            for (UInt32 i = 0; i < count; ++i)
                data[i].Transfer(transfer);
        }
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        // The reader computes each element's place when the stored elements
        // have a fixed size.
        scriptfields::TempVector<E> values;
        // The state before the read is kept so that just an overrun during this array's own read
        // discards the result; one left by an earlier field does not.
        const bool wasOutOfBounds = transfer.GetCachedReader().IsOutOfBounds();
        transfer.Transfer(values, d.name);
        if (!transfer.DidReadLastProperty() || (!wasOutOfBounds && transfer.GetCachedReader().IsOutOfBounds()))
        {
            pair = {};
            return;
        }
        scriptfields::ResizePair(pair, d.valueClass, int(values.size()), int(sizeof(E)));
        char* data = ElementsOf(pair.array, sizeof(E));
        if (pair.count == -1 || data == nullptr)
        {
            pair = {};
            return;
        }
        // Both sides have the in-memory layout by now, so the block copy is right for the matrix
        // too. An empty vector may have a null data pointer, which memcpy must not be given.
        if (!values.empty())
            std::memcpy(data, values.data(), values.size() * sizeof(E));
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        // A type tree describes the element type and not the values, so an empty vector is enough
        // and the managed array is not looked at.
        scriptfields::TempVector<E> values;
        transfer.Transfer(values, d.name, TransferMetaFlags(d.metaFlags));
    }
}

// ---------------------------------------------------------------------------
// References

// The wrapper of instanceID when the field's class can hold it; null (with a
// warning naming the field) for an object of another class. The transfer's
// flags tell whether the read runs inside a load.
MonoObject* WrapperForField(int instanceID, const ScriptingFieldDescription& d, UInt32 transferFlags)
{
    // ID 0 stands for a null reference and gives null without a warning, as does an ID for which
    // no wrapper is returned.
    if (instanceID == 0)
        return nullptr;
    MonoObject* wrapper = Scripting::ScriptingWrapperForSerializedReference(instanceID, transferFlags);
    if (wrapper == nullptr)
        return nullptr;
    MonoClass* actual = scripting_object_get_class(wrapper);
    // Storing an object of an unrelated class would break the type rules managed code relies on.
    // If the field is declared as a derived class and the stored object is of its base class, the
    // object is refused.
    if (d.valueClass == nullptr || actual == nullptr || !scripting_class_is_subclass_of(actual, d.valueClass))
    {
        VELKA_WARNING_RETURN(Format("The object stored for field '%s' is a %s, which the field's type %s cannot hold; the field "
                                    "is set to null.",
                                    d.name, actual != nullptr ? scripting_class_get_name(actual) : "?",
                                    d.valueClass != nullptr ? scripting_class_get_name(d.valueClass) : "?")
                                 .c_str(),
                             nullptr);
    }
    return wrapper;
}

// The counterpart of WrapperForField: a null reference becomes ID 0, which reads back as null.
int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

// The field's flags are in force just while its reference is remapped. Push and pop test the same
// condition, so they stay balanced when the field has no flags.
template<class TF>
void RemapInstanceID(TF& transfer, const ScriptingFieldDescription& d, int& instanceID)
{
    if (d.metaFlags != 0)
        transfer.PushMetaFlag(d.metaFlags);
    transfer.TransferPPtr(instanceID);
    if (d.metaFlags != 0)
        transfer.PopMetaFlag();
}

// Reading, writing and remapping share the local instanceID, which starts at 0. The managed slot
// is changed when reading or remapping, and left alone when writing or building a type tree.
template<class TF>
void TransferReferenceField(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    if (context.holder == nullptr)
        return;
    MonoObject** slot = reinterpret_cast<MonoObject**>(scriptfields::FieldAddress(d, context));
    TF& transfer = scriptfields::TransferOf<TF>(context);
    int instanceID = 0;
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        instanceID = InstanceIDOf(*slot);
        transfer.TransferPPtr(instanceID);
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF>)
    {
        transfer.TransferPPtr(instanceID);
        // A null result is stored as well, so a stored ID of 0 or an object of the wrong class
        // clears what the field held before.
        scriptfields::StoreReference(slot, WrapperForField(instanceID, d, transfer.GetFlags()));
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        const VelkaStr typeName = ScriptReferenceTypeName(d.valueClass);
        ConversionFunction converter = nullptr;
        const int found = transfer.BeginTransfer(d.name, typeName.c_str(), &converter, true);
        if (found == SafeBinaryRead::kNotFound)
            return;
        if (found > 0)
            transfer.TransferPPtr(instanceID);
        transfer.EndTransfer();
        // The slot is set just when an ID was really read. Otherwise instanceID would still be 0,
        // and data that lacks the field would clear it instead of leaving its value.
        if (found > 0 && transfer.DidReadLastProperty())
            scriptfields::StoreReference(slot, WrapperForField(instanceID, d, transfer.GetFlags()));
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        const VelkaStr typeName = ScriptReferenceTypeName(d.valueClass);
        transfer.BeginTransfer(d.name, typeName.c_str(), reinterpret_cast<char*>(slot), TransferMetaFlags(d.metaFlags));
        transfer.TransferPPtr(instanceID);
        transfer.EndTransfer();
    }
    else
    {
        // Remapping is a round trip: the current object gives an ID, the transfer may replace that
        // ID, and the object of the resulting ID goes back into the slot.
        instanceID = InstanceIDOf(*slot);
        RemapInstanceID(transfer, d, instanceID);
        scriptfields::StoreReference(slot, WrapperForField(instanceID, d, transfer.GetFlags()));
    }
}

// An instance ID with its own type name, for the type-checked reader and
// the type tree of reference arrays.
struct ReferenceElement
{
    int instanceID = 0;
    // The serialization code asks for the type name through a static function without a field to
    // look at, yet the name depends on the field's class. It is therefore passed through this
    // variable, one per thread, so that transfers on different threads do not see each other's
    // names.
    static thread_local const char* s_TypeName;
    static const char* GetTypeString() { return s_TypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
};
// The same text that ScriptReferenceTypeName gives for a null class.
thread_local const char* ReferenceElement::s_TypeName = "PPtr<$>";
} // namespace

// A stored reference element of another class name is read all the same;
// the class check comes when it is stored.
template<>
struct SerializeTraits<ReferenceElement>
{
    static const char* GetTypeString(const void* = nullptr) { return ReferenceElement::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return true; }
    template<class TransferFunction>
    static void Transfer(ReferenceElement& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

namespace
{

// Scopes the element type name of one reference array transfer.
struct ReferenceTypeNameScope
{
    // The pointer is kept and the text is not copied, so the string must outlive the scope.
    // Callers declare the string first, which makes it die last. Restoring the previous name lets
    // scopes nest.
    explicit ReferenceTypeNameScope(const char* name) : previous(ReferenceElement::s_TypeName) { ReferenceElement::s_TypeName = name; }
    ~ReferenceTypeNameScope() { ReferenceElement::s_TypeName = previous; }
    const char* previous;
};

// Works on the pair like the struct version, but elements go one by one through the runtime's
// object accessors, since a managed reference has to be turned into an ID and back.
template<class TF>
void TransferReferenceArrayElements(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    ScriptingArrayPair& pair = scriptfields::PairOf(context);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    // Used for writing and remapping; a null array or a count of -1 becomes 0, so the loops below
    // do not touch the array.
    const int count = pair.array != nullptr && pair.count > 0 ? pair.count : 0;
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        UInt32 stored = UInt32(count);
        transfer.TransferBasicData(stored);
        for (int i = 0; i < count; ++i)
        {
            int instanceID = InstanceIDOf(scripting_array_get_object(pair.array, i));
            transfer.TransferPPtr(instanceID);
        }
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF>)
    {
        UInt32 stored;
        transfer.TransferBasicData(stored);
        // A stored reference takes 12 bytes.
        if (!StoredCountFits(transfer.GetCachedReader(), stored, 12))
        {
            pair = {};
            return;
        }
        scriptfields::TempVector<int> ids(stored, 0);
        // The IDs are read in full before the array is resized or a wrapper is asked for. If the
        // resize fails, the stream has still moved past these references and the next field starts
        // at the right place.
        for (int& instanceID : ids)
            transfer.TransferPPtr(instanceID);
        // The managed elements are references, so the element size is that of a pointer, 8 bytes
        // on 64-bit, and not the 12 bytes of a stored reference.
        scriptfields::ResizePair(pair, d.valueClass, int(stored), int(sizeof(void*)));
        // A count of -1 after the resize means there is no array to fill, and the loop then ends
        // before its first step.
        for (int i = 0; pair.count != -1 && i < int(stored); ++i)
            scripting_array_set_object(pair.array, i, WrapperForField(ids[size_t(i)], d, transfer.GetFlags()));
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        const VelkaStr typeName = ScriptReferenceTypeName(d.valueClass);
        ReferenceTypeNameScope scope(typeName.c_str());
        scriptfields::TempVector<ReferenceElement> ids;
        const bool wasOutOfBounds = transfer.GetCachedReader().IsOutOfBounds();
        transfer.Transfer(ids, d.name);
        if (!transfer.DidReadLastProperty() || (!wasOutOfBounds && transfer.GetCachedReader().IsOutOfBounds()))
        {
            pair = {};
            return;
        }
        // Here the count comes from the vector the reader filled, so it needs no separate check
        // against the data left.
        scriptfields::ResizePair(pair, d.valueClass, int(ids.size()), int(sizeof(void*)));
        for (size_t i = 0; pair.count != -1 && i < ids.size(); ++i)
            scripting_array_set_object(pair.array, int(i), WrapperForField(ids[i].instanceID, d, transfer.GetFlags()));
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        const VelkaStr typeName = ScriptReferenceTypeName(d.valueClass);
        ReferenceTypeNameScope scope(typeName.c_str());
        scriptfields::TempVector<ReferenceElement> ids;
        transfer.Transfer(ids, d.name, TransferMetaFlags(d.metaFlags));
    }
    else
    {
        // The array keeps its length and its identity when remapped; its elements are replaced in
        // place.
        for (int i = 0; i < count; ++i)
        {
            int instanceID = InstanceIDOf(scripting_array_get_object(pair.array, i));
            RemapInstanceID(transfer, d, instanceID);
            scripting_array_set_object(pair.array, i, WrapperForField(instanceID, d, transfer.GetFlags()));
        }
    }
}

// ---------------------------------------------------------------------------
// Selection

template<class TF, class E>
SerializationCommandHandler ValueHandler(bool array)
{
    // These structs hold no object references, so remapping has nothing to do for them. The
    // do-nothing handler still differs from null, which is the answer for a type not supported
    // here.
    if constexpr (std::is_same_v<TF, RemapPPtrTransfer>)
        return &scriptfields::NoWork;
    else
        return array ? &TransferFixedStructArrayElements<TF, E> : &TransferFixedStructField<TF, E>;
}

// Matches the value class by pointer against the known engine classes. For arrays and lists that
// class is the element's, so one lookup serves both forms and the array flag just picks the
// handler.
template<class TF>
SerializationCommandHandler SelectValueForKind(bool array, ScriptingFieldDescription& d, bool& references)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* c = d.valueClass;
    // Ruling out a null class here also keeps it from matching an engine class entry that is
    // itself null.
    if (common == nullptr || c == nullptr)
        return nullptr;
    if (d.valueTypeCode == kFieldTypeValueType)
    {
        if (c == common->Vector2)
            return ValueHandler<TF, sv::Vector2>(array);
        if (c == common->Vector3)
            return ValueHandler<TF, sv::Vector3>(array);
        if (c == common->Vector4)
            return ValueHandler<TF, sv::Vector4>(array);
        if (c == common->Quaternion)
            return ValueHandler<TF, sv::Quaternion>(array);
        if (c == common->Rect)
            return ValueHandler<TF, sv::Rect>(array);
        if (c == common->Matrix4x4)
            return ValueHandler<TF, sv::Matrix4x4>(array);
        if (c == common->Bounds)
            return ValueHandler<TF, sv::Bounds>(array);
        if (c == common->Color)
            return ValueHandler<TF, sv::Color>(array);
        if (c == common->Color32)
            return ValueHandler<TF, sv::Color32>(array);
        if (c == common->LayerMask)
            return ValueHandler<TF, sv::LayerMask>(array);
        return nullptr;
    }
    if (d.valueTypeCode == kFieldTypeClass && common->Object != nullptr && scripting_class_is_subclass_of(c, common->Object))
    {
        // Set just on this path and never cleared here, so the caller must start with it false.
        references = true;
        return array ? &TransferReferenceArrayElements<TF> : &TransferReferenceField<TF>;
    }
    return nullptr;
}

// Each struct type has its own handler instance, so comparing addresses tells which E a handler
// serves. Swapping, tolerant and array handlers match nothing and give 0, as does the matrix.
template<class E>
int BlockSizeIf(SerializationCommandHandler handler)
{
    if constexpr (kBlockCopy<E>)
    {
        if (handler == &TransferFixedStructField<StreamedBinaryRead<false>, E> ||
            handler == &TransferFixedStructField<StreamedBinaryWrite<false>, E>)
            return int(sizeof(E));
    }
    return 0;
}
} // namespace

// A handler matches at most one of the listed types, so the first size that is not 0 is the
// answer. The native reader's handler for a Vector3 field gives sizeof(sv::Vector3), while the
// swapping reader's handler for the same field gives 0, meaning it cannot be part of a block.
int EngineValueBlockSize(SerializationCommandHandler handler)
{
    if (handler == nullptr)
        return 0;
    for (int size : {BlockSizeIf<sv::Vector2>(handler), BlockSizeIf<sv::Vector3>(handler), BlockSizeIf<sv::Vector4>(handler),
                     BlockSizeIf<sv::Quaternion>(handler), BlockSizeIf<sv::Rect>(handler), BlockSizeIf<sv::Bounds>(handler),
                     BlockSizeIf<sv::Color>(handler), BlockSizeIf<sv::Color32>(handler), BlockSizeIf<sv::LayerMask>(handler)})
        if (size != 0)
            return size;
    return 0;
}

// A class named Foo gives "PPtr<$Foo>"; a null class or a missing name gives "PPtr<$>".
VelkaStr ScriptReferenceTypeName(MonoClass* klass)
{
    const char* name = klass != nullptr ? scripting_class_get_name(klass) : nullptr;
    VelkaStr typeName = "PPtr<$";
    if (name != nullptr)
        typeName += name;
    typeName += ">";
    return typeName;
}

// The handler casts the context's untyped transfer pointer to the type chosen here, so a command
// must run with a transfer of the same kind it was selected for. An unknown kind such as 0 gives
// null.
SerializationCommandHandler SelectEngineValueHandler(int kind, bool array, ScriptingFieldDescription& d, bool& references)
{
    switch (kind)
    {
    case 1: return SelectValueForKind<StreamedBinaryRead<false>>(array, d, references);
    case 2: return SelectValueForKind<StreamedBinaryRead<true>>(array, d, references);
    case 3: return SelectValueForKind<StreamedBinaryWrite<false>>(array, d, references);
    case 4: return SelectValueForKind<StreamedBinaryWrite<true>>(array, d, references);
    case 5: return SelectValueForKind<SafeBinaryRead>(array, d, references);
    case 6: return SelectValueForKind<ProxyTransfer>(array, d, references);
    case 7: return SelectValueForKind<RemapPPtrTransfer>(array, d, references);
    default: return nullptr;
    }
}
