/*
 * Transfers the serialized fields of managed script objects to and from native streams by running
 * a list of commands built once from the class's reflection data. TransferFields is where every
 * public overload ends up: it looks for a ready list in the class's cache, has the cache built on
 * first use, or builds a list for this one call. Builders walk the class from its outermost base
 * downwards and pick a handler per field for one transfer kind. RunList then steps a context
 * through the commands, and each handler finds its field from the holder address and the
 * description. The cache is shared between threads and published by one atomic exchange, so its
 * lists must not change afterwards.
 */
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldDirect.h"
#include "Runtime/Mono/Serialization/ScriptFieldHelpers.h"
#include "Runtime/Mono/Serialization/ScriptFieldValueHandlers.h"
#include "Runtime/Mono/Serialization/ScriptFieldWrapperHandlers.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// Field offsets count the runtime's object header; raw value-type data has none.
constexpr int kObjectHeaderSize = kMonoObjectHeaderSize;

// Maps a transfer type to the key its lists are stored under. The kind numbers must agree with the
// switch in BuildListForKey and with kCachedKeys; the fallback is the RemapPPtrTransfer case, the
// only one that sets referencesOnly.
template<class TF>
constexpr TransferCommandKey KeyOf()
{
    if constexpr (std::is_same_v<TF, StreamedBinaryRead<false>>)
        return {1, 0};
    else if constexpr (std::is_same_v<TF, StreamedBinaryRead<true>>)
        return {2, 0};
    else if constexpr (std::is_same_v<TF, StreamedBinaryWrite<false>>)
        return {3, 0};
    else if constexpr (std::is_same_v<TF, StreamedBinaryWrite<true>>)
        return {4, 0};
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
        return {5, 0};
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
        return {6, 0};
    else
        return {7, 1};
}


// Type names of the primitive families.
inline constexpr char kUInt8Name[] = "UInt8";
// The names are arrays with linkage, not plain literals, because a string literal cannot be a
// template argument and the handlers below take kTypeName as one.
inline constexpr char kSInt8Name[] = "SInt8";
inline constexpr char kUInt16Name[] = "UInt16";
inline constexpr char kSInt16Name[] = "SInt16";
inline constexpr char kIntName[] = "int";
inline constexpr char kUIntName[] = "unsigned int";
inline constexpr char kSInt64Name[] = "SInt64";
inline constexpr char kUInt64Name[] = "UInt64";
inline constexpr char kFloatName[] = "float";
inline constexpr char kDoubleName[] = "double";

// ---------------------------------------------------------------------------
// Single fields

template<class TF, class T, const char* kTypeName>
void TransferPrimitiveField(const SerializationCommand& command, SerializationCommandContext& context)
{
    // The value is worked on in place, inside the managed object, so a read that returns early
    // simply leaves the field as it was.
    const ScriptingFieldDescription& d = command.description;
    T& value = *reinterpret_cast<T*>(scriptfields::FieldAddress(d, context));
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedRead<TF> || scriptfields::kIsStreamedWrite<TF>)
    {
        // Streamed data carries no names or types, only values in command order. Reader and writer
        // share this branch, so both pad after 1- and 2-byte values; padding on one side only
        // would shift every field that follows.
        transfer.TransferBasicData(value);
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        // This reader looks the field up by name and may meet another stored type. A positive
        // result means the data can be read directly, otherwise the converter is used if there is
        // one.
        ConversionFunction converter = nullptr;
        const int found = transfer.BeginTransfer(d.name, kTypeName, &converter, false);
        // A field that was not found has nothing to close, so EndTransfer is left out and the
        // field keeps its current value.
        if (found == SafeBinaryRead::kNotFound)
            return;
        if (found > 0)
            transfer.TransferBasicData(value);
        else if (converter != nullptr)
            converter(&value, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        // Uses the same width test for Align as the streamed branch, so the described layout and
        // the streamed bytes agree on where padding comes.
        transfer.BeginTransfer(d.name, kTypeName, reinterpret_cast<char*>(&value), TransferMetaFlags(d.metaFlags));
        transfer.TransferBasicData(value);
        transfer.EndTransfer();
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }
}

MonoString* NewManagedString(const VelkaStr& text) { return scriptfields::NewManagedString(text.c_str(), text.size()); }

// Strings cannot be moved in place like primitives: each kind goes through a native VelkaStr.
// Reading makes a new managed string and replaces the reference, leaving the old string object
// itself unchanged.
template<class TF>
void TransferStringField(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    char* address = scriptfields::FieldAddress(d, context);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        VelkaStr text = scripting_cpp_string_for(*reinterpret_cast<MonoString**>(address));
        transfer.Transfer(text, d.name);
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF>)
    {
        VelkaStr text;
        transfer.Transfer(text, d.name);
        scriptfields::StoreReference(address, NewManagedString(text));
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        // A field stored under another type without a converter is not read.
        VelkaStr text;
        ConversionFunction converter = nullptr;
        const int found = transfer.BeginTransfer(d.name, "string", &converter, false);
        if (found == SafeBinaryRead::kNotFound)
            return;
        // Tracks whether text really holds a value. With neither a direct match nor a successful
        // conversion it stays false, and the field keeps its old string instead of being
        // overwritten with an empty one.
        bool read = found > 0;
        if (read)
            SerializeTraits<VelkaStr>::Transfer(text, transfer);
        else if (converter != nullptr)
            read = converter(&text, transfer);
        // Must run for every successful BeginTransfer, also when the conversion failed, so it
        // comes before the decision to store.
        transfer.EndTransfer();
        if (read && transfer.DidReadLastProperty())
            scriptfields::StoreReference(address, NewManagedString(text));
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        // The field's own string is not looked at here; an empty local is enough to pass on the
        // name, type and flags.
        VelkaStr text;
        transfer.Transfer(text, d.name, TransferMetaFlags(d.metaFlags));
    }
}

// ---------------------------------------------------------------------------
// Arrays and lists

// Hides whether the field is T[] or List<T>.
struct ScriptingArrayView
{
    // Address of the reference to the item array: the field itself for T[], the list's inner slot
    // for List<T>. It stays null when the list is null and was not to be created.
    char* itemsSlot = nullptr;
    // The list object and the field that refers to it; both stay null for a plain array.
    MonoObject* list = nullptr;
    char* listSlot = nullptr;
    bool isArray = true;
    bool newList = false;
    MonoClass* elementClass = nullptr;

    // Returns false when the field cannot be handled at all: the list layout is unknown or a list
    // could not be allocated. A null list with createList false still returns true, and GetArray
    // then reports no array.
    bool Init(const ScriptingFieldDescription& d, const SerializationCommandContext& c, bool createList)
    {
        char* field = scriptfields::FieldAddress(d, c);
        elementClass = d.valueClass;
        isArray = d.typeCode == kFieldTypeSZArray;
        if (isArray)
        {
            itemsSlot = field;
            return true;
        }
        const ScriptingListLayout& layout = GetScriptingListLayout();
        if (layout.itemsOffset < 0 || layout.sizeOffset < 0 || layout.versionOffset < 0)
            return false;
        listSlot = field;
        list = *reinterpret_cast<MonoObject**>(field);
        if (list == nullptr)
        {
            if (!createList)
                return true;
            list = scripting_object_new(d.fieldClass);
            if (list == nullptr)
                return false;
            // Allocation alone does not run a constructor, so without this call the list's inner
            // fields would not be set up. The new list is not yet in the field: only SetArray puts
            // it there, so a failed read or a write leaves the field null.
            Scripting::RunDefaultConstructorLogged(list);
            newList = true;
        }
        itemsSlot = reinterpret_cast<char*>(list) + layout.itemsOffset;
        return true;
    }

    // Pairs the array with the number of elements in use. For a list that is its size, not the
    // array's capacity: a list of 3 items in an array of 4 gives a count of 3, and the spare slot
    // is never transferred. A missing array gives the default pair, which callers recognise by a
    // count of -1.
    ScriptingArrayPair GetArray() const
    {
        if (itemsSlot == nullptr)
            return {};
        MonoArray* array = *reinterpret_cast<MonoArray**>(itemsSlot);
        if (array == nullptr)
            return {};
        if (isArray)
            return {array, scriptfields::ArrayLength(array)};
        int32_t size;
        std::memcpy(&size, reinterpret_cast<char*>(list) + GetScriptingListLayout().sizeOffset, sizeof(size));
        return {array, size};
    }

    // kSkipSame leaves out the stores of what a slot holds already.
    template<bool kSkipSame = false>
    void SetArray(const ScriptingArrayPair& pair) const
    {
        // Without kSkipSame the reference is stored even if unchanged; with it, a read that
        // refilled the same array skips the store.
        if (!kSkipSame || *reinterpret_cast<MonoArray**>(itemsSlot) != pair.array)
            scriptfields::StoreReference(itemsSlot, pair.array);
        if (isArray)
            return;
        const ScriptingListLayout& layout = GetScriptingListLayout();
        char* base = reinterpret_cast<char*>(list);
        int32_t size;
        std::memcpy(&size, base + layout.sizeOffset, sizeof(size));
        // A list's version is what its enumerators compare to notice a change, so it moves
        // together with the size. Going from size 3 to a pair of 5 stores 5 and adds one to the
        // version; an equal size touches neither.
        if (size != pair.count)
        {
            const int32_t count = pair.count;
            std::memcpy(base + layout.sizeOffset, &count, sizeof(count));
            int32_t version;
            std::memcpy(&version, base + layout.versionOffset, sizeof(version));
            ++version;
            std::memcpy(base + layout.versionOffset, &version, sizeof(version));
        }
        // Comes last, so a list made by Init reaches the field only after its items and size are
        // in place.
        if (!kSkipSame || *reinterpret_cast<MonoObject**>(listSlot) != list)
            scriptfields::StoreReference(listSlot, list);
    }
};

// kDirect: the streamed kinds' variant, which stores back only what changed.
template<class TF, bool kDirect = false>
void ArrayFieldCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Common frame for T[] and List<T>: it finds the array, lets the element handler transfer the
    // contents through a shared pair, and stores the pair back when reading.
    const ScriptingFieldDescription& d = command.description;
    // A class array's element commands follow it; only its element handler runs them.
    context.current += command.nestedCommandCount;
    // The skip happens before any early return, so a null holder passes over the element commands
    // too. With the array command at index 5 and 3 nested commands, the executor has already moved
    // current to 6 and this moves it to 9.
    context.remaining = size_t(context.end - context.current);
    ScriptingArrayView view;
    constexpr bool kReading = scriptfields::kIsStreamedRead<TF> || std::is_same_v<TF, SafeBinaryRead>;
    // Lists are created for reading, to have something to fill, and for writing, so that a null
    // list goes out as an empty one. The remaining kinds take a null list as it is.
    if (context.holder == nullptr || !view.Init(d, context, kReading || scriptfields::kIsStreamedWrite<TF>))
        return;
    ScriptingArrayPair pair = view.GetArray();
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        // A null array is written as an empty one. Only this local pair changes, since SetArray is
        // not called when writing.
        if (pair.count == -1)
            pair = {scripting_array_new(view.elementClass, 0, 0), 0};
    }
    // The handler reaches this same pair through PairOf and may replace both array and count,
    // which is how the result of a read gets back here.
    scriptfields::ElementContext elements{context, &pair};
    command.elementHandler(command, elements.context);
    if constexpr (kReading)
    {
        // A count of -1 after reading means the elements were rejected or the array could not be
        // made; the field then keeps what it held before.
        if (pair.count != -1)
            view.SetArray<kDirect>(pair);
    }
}

// Address of the first element; the rest follow without gaps, so bulk copies can start here. The
// handlers below call it only when they know there is at least one element.
template<class T>
T* ElementData(MonoArray* array)
{
    return reinterpret_cast<T*>(scripting_array_element_ptr(array, 0, int(sizeof(T))));
}

// Moves the elements of a primitive array as a 32-bit count followed by the raw values. Streamed
// kinds work directly on the managed array, while the name-based reader goes through a temporary
// vector.
template<class TF, class T, const char* kTypeName>
void TransferPrimitiveArrayElements(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    ScriptingArrayPair& pair = scriptfields::PairOf(context);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        UInt32 count = UInt32(pair.count < 0 ? 0 : pair.count);
        transfer.TransferBasicData(count);
        if (count != 0)
        {
            T* data = ElementData<T>(pair.array);
            // When swapping, values go out one at a time so that the managed array itself is not
            // altered. Otherwise the block is written whole: 100 ints become one write of 400
            // bytes. Single bytes have no order to swap and take the block path as well.
            if constexpr (scriptfields::kIsSwapping<TF> && sizeof(T) > 1)
            {
                for (UInt32 i = 0; i < count; ++i)
                    transfer.TransferBasicData(data[i]);
            }
            else
                transfer.GetCachedWriter().Write(data, size_t(count) * sizeof(T));
        }
        // Padding follows the whole array, not each element: three bools take 4 bytes of count, 3
        // bytes of data and then one Align.
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF>)
    {
        UInt32 count;
        transfer.TransferBasicData(count);
        CachedReader& cache = transfer.GetCachedReader();
        // The count comes from the stream and is checked before anything is allocated for it.
        // Above 0x7FFFFFFF it would turn negative in the int conversion below. Clearing the pair
        // tells ArrayFieldCommand to leave the field alone.
        if (count > 0x7FFFFFFFu || !scriptfields::CountFits(cache, count, sizeof(T)))
        {
            pair = {};
            return;
        }
        scriptfields::ResizePair(pair, d.valueClass, int(count), int(sizeof(T)));
        // The resize can fail, and there is then no array to read into.
        if (pair.count == -1)
            return;
        if (count != 0)
        {
            // Unlike the write path, the data is read as one block and swapped in place, since the
            // array is the destination and needs to end up in native order.
            T* data = ElementData<T>(pair.array);
            cache.Read(data, size_t(count) * sizeof(T));
            if constexpr (scriptfields::kIsSwapping<TF> && sizeof(T) > 1)
                SwapEndianArray(data, sizeof(T), count);
        }
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        // Read into a temporary first, so the managed array is not touched until the whole
        // property is known to have been read.
        scriptfields::TempVector<T> values;
        // Remembers whether the reader had already run past its end. Only an overrun that happens
        // during this transfer rejects the values; one caused by an earlier field is not blamed on
        // this one.
        const bool wasOutOfBounds = transfer.GetCachedReader().IsOutOfBounds();
        transfer.Transfer(values, d.name);
        if (!transfer.DidReadLastProperty() || (!wasOutOfBounds && transfer.GetCachedReader().IsOutOfBounds()))
        {
            pair = {};
            return;
        }
        scriptfields::ResizePair(pair, d.valueClass, int(values.size()), int(sizeof(T)));
        // The test covers both a failed resize, where the count is -1, and an empty array, where
        // there is nothing to copy.
        if (pair.count > 0)
            std::memcpy(ElementData<T>(pair.array), values.data(), values.size() * sizeof(T));
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        scriptfields::TempVector<T> values;
        transfer.Transfer(values, d.name, TransferMetaFlags(d.metaFlags));
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }
}

// String counterpart of the primitive version. Elements are references, so there is no block copy:
// each string is converted on its own and set through scripting_array_set_object.
template<class TF>
void TransferStringArrayElements(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    ScriptingArrayPair& pair = scriptfields::PairOf(context);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        // A negative count marks a missing array and goes out as zero; as an unsigned number, -1
        // would otherwise announce 4294967295 strings.
        UInt32 count = UInt32(pair.count < 0 ? 0 : pair.count);
        transfer.TransferBasicData(count);
        for (UInt32 i = 0; i < count; ++i)
        {
            VelkaStr text = scripting_cpp_string_for(reinterpret_cast<MonoString*>(scripting_array_get_object(pair.array, int(i))));
            transfer.Transfer(text, "data");
        }
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF>)
    {
        UInt32 count;
        transfer.TransferBasicData(count);
        // Each string takes at least its 32-bit length.
        if (count > 0x7FFFFFFFu || !scriptfields::CountFits(transfer.GetCachedReader(), count, 4))
        {
            pair = {};
            return;
        }
        // The element size is that of a reference, as the array holds pointers to strings and not
        // their characters.
        scriptfields::ResizePair(pair, d.valueClass, int(count), int(sizeof(void*)));
        // The -1 test in the loop condition stops a failed resize before the first element is
        // stored.
        for (UInt32 i = 0; pair.count != -1 && i < count; ++i)
        {
            VelkaStr text;
            transfer.Transfer(text, "data");
            scripting_array_set_object(pair.array, int(i), reinterpret_cast<MonoObject*>(NewManagedString(text)));
        }
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        scriptfields::TempVector<VelkaStr> values;
        const bool wasOutOfBounds = transfer.GetCachedReader().IsOutOfBounds();
        transfer.Transfer(values, d.name);
        if (!transfer.DidReadLastProperty() || (!wasOutOfBounds && transfer.GetCachedReader().IsOutOfBounds()))
        {
            pair = {};
            return;
        }
        // As in the primitive case, the array is resized only after the temporary vector was read
        // completely.
        scriptfields::ResizePair(pair, d.valueClass, int(values.size()), int(sizeof(void*)));
        for (size_t i = 0; pair.count != -1 && i < values.size(); ++i)
            scripting_array_set_object(pair.array, int(i), reinterpret_cast<MonoObject*>(NewManagedString(values[i])));
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        scriptfields::TempVector<VelkaStr> values;
        transfer.Transfer(values, d.name, TransferMetaFlags(d.metaFlags));
    }
}

// ---------------------------------------------------------------------------
// Selection

template<class TF, bool kArray, class T, const char* kTypeName>
SerializationCommandHandler PrimitiveHandler()
{
    // Primitives hold no references, so remapping has nothing to do for them. NoWork is returned
    // instead of null because null means an unsupported type and would send the builder on to the
    // nested-class path.
    if constexpr (std::is_same_v<TF, RemapPPtrTransfer>)
        return &scriptfields::NoWork;
    else if constexpr (kArray)
        return &TransferPrimitiveArrayElements<TF, T, kTypeName>;
    else
        return &TransferPrimitiveField<TF, T, kTypeName>;
}

// Declared ahead because HandlerForTypeCode below takes its address.
template<class TF>
void TransferStringFieldDirect(const SerializationCommand& command, SerializationCommandContext& context);

// Turns a type code into the handler instance for this transfer kind, or null for a code it does
// not list. Bool shares the UInt8 handler and char the UInt16 one; the difference survives only in
// the meta flags that SelectHandler sets.
template<class TF, bool kArray>
SerializationCommandHandler HandlerForTypeCode(int typeCode)
{
    switch (typeCode)
    {
    case kFieldTypeSInt8: return PrimitiveHandler<TF, kArray, SInt8, kSInt8Name>();
    case kFieldTypeBool:
    case kFieldTypeUInt8: return PrimitiveHandler<TF, kArray, UInt8, kUInt8Name>();
    case kFieldTypeSInt16: return PrimitiveHandler<TF, kArray, SInt16, kSInt16Name>();
    case kFieldTypeChar:
    case kFieldTypeUInt16: return PrimitiveHandler<TF, kArray, UInt16, kUInt16Name>();
    case kFieldTypeInt: return PrimitiveHandler<TF, kArray, SInt32, kIntName>();
    case kFieldTypeUInt: return PrimitiveHandler<TF, kArray, UInt32, kUIntName>();
    case kFieldTypeSInt64: return PrimitiveHandler<TF, kArray, SInt64, kSInt64Name>();
    case kFieldTypeUInt64: return PrimitiveHandler<TF, kArray, UInt64, kUInt64Name>();
    case kFieldTypeFloat: return PrimitiveHandler<TF, kArray, float, kFloatName>();
    case kFieldTypeDouble: return PrimitiveHandler<TF, kArray, double, kDoubleName>();
    case kFieldTypeString:
        if constexpr (std::is_same_v<TF, RemapPPtrTransfer>)
            return &scriptfields::NoWork;
        else if constexpr (kArray)
            return &TransferStringArrayElements<TF>;
        else if constexpr (scriptfields::kIsStreamedRead<TF> || scriptfields::kIsStreamedWrite<TF>)
            return scriptfields::DirectAccessEnabled() ? &TransferStringFieldDirect<TF> : &TransferStringField<TF>;
        else
            return &TransferStringField<TF>;
    default: return nullptr;
    }
}

// One selector for single fields (kArray false) and one for elements, per
// kind. Engine value types and references are picked by their own selector.
template<class TF, bool kArray>
SerializationCommandHandler SelectHandler(ScriptingFieldDescription& d, bool& references)
{
    // References starts false and is raised only by the engine and wrapper selectors. Builders for
    // a references-only key drop every command for which it stays false.
    references = false;
    const int t = d.valueTypeCode;
    if (t == kFieldTypeBool)
        d.metaFlags |= kScriptBoolMetaFlag;
    else if (t == kFieldTypeChar)
        d.metaFlags |= kScriptCharMetaFlag;
    // Relies on the type codes from bool to string being consecutive. A code in that range without
    // a case of its own gives null.
    if (t >= kFieldTypeBool && t <= kFieldTypeString)
        return HandlerForTypeCode<TF, kArray>(t);
    MonoClass* c = d.valueClass;
    if (c != nullptr && scripting_class_is_enum(c))
    {
        // Enums are stored as their base type, and only byte and int bases are accepted. An enum
        // based on short logs the error and yields no handler.
        const int base = scripting_type_get_type(scripting_class_enum_basetype(c));
        if (base == kFieldTypeUInt8 || base == kFieldTypeInt)
            return HandlerForTypeCode<TF, kArray>(base);
        const VelkaStr typeName = scripting_type_get_name(scripting_class_get_type(c));
        VELKA_ERROR_FORMAT_RETURN(nullptr, "Unsupported enum type '%s' used for field '%s' in class '%s'", typeName.c_str(), d.name,
                                  scripting_class_get_name(scripting_field_get_parent(d.field)));
    }
    // Engine types are tried before wrappers. If both decline, the null result makes the caller
    // treat the type as a nested class.
    if (SerializationCommandHandler handler = SelectEngineValueHandler(KeyOf<TF>().kind, kArray, d, references))
        return handler;
    return SelectWrapperHandler(KeyOf<TF>().kind, kArray, d, references);
}

// Chooses between the variant that stores only changed references and the one that stores always.
// Only streamed kinds can get the first.
template<class TF>
SerializationCommandHandler ArrayCommandHandler()
{
    if constexpr (scriptfields::kIsStreamedRead<TF> || scriptfields::kIsStreamedWrite<TF>)
        if (scriptfields::DirectAccessEnabled())
            return &ArrayFieldCommand<TF, true>;
    return &ArrayFieldCommand<TF>;
}

// ---------------------------------------------------------------------------
// Callbacks

template<class TF>
void CallbackCommand(const SerializationCommand& command, SerializationCommandContext& context)
{
    // Decides by transfer kind whether this callback applies: readers run the one after, writers
    // the one before. Remapping runs the one before in any case and the one after only when it is
    // also reading references. The proxy kind runs none, so describing a class calls no user code.
    bool run;
    if constexpr (scriptfields::kIsStreamedRead<TF> || std::is_same_v<TF, SafeBinaryRead>)
        run = command.isAfter != 0;
    else if constexpr (scriptfields::kIsStreamedWrite<TF>)
        run = command.isBefore != 0;
    else if constexpr (std::is_same_v<TF, RemapPPtrTransfer>)
        run = command.isBefore != 0 || scriptfields::TransferOf<TF>(context).IsReadingPPtr();
    else
        run = false;
    // The method is invoked on a real managed object. Raw value-type data has no object header and
    // cannot be a target.
    if (!run || context.holder == nullptr || !context.isObject)
        return;
    MonoObject* target = reinterpret_cast<MonoObject*>(context.holder);
    ScriptingInvocation invocation(command.method);
    invocation.object = target;
    // An exception from the callback is logged under the object's instance ID and not passed on,
    // so the remaining commands still run.
    invocation.logException = true;
    invocation.objectInstanceIDContextForException = Scripting::GetInstanceIDFromScriptingWrapper(target);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

// Appends a command for one of the two callbacks if the class implements the receiver interface.
// Where the command lands in the list decides when it runs, so the caller adds the first before
// the fields and the second after them.
template<class TF>
void AddCallbackCommand(MonoClass* klass, const CommonScriptingClasses& common, bool before, SerializationCommandList& list)
{
    if (common.ISerializationCallbackReceiver == nullptr || !scripting_class_is_subclass_of(klass, common.ISerializationCallbackReceiver))
        return;
    const ScriptingMethodMono interfaceMethod = before ? common.OnBeforeSerialize : common.OnAfterDeserialize;
    if (interfaceMethod.IsNull())
        return;
    // An uninitialised instance only to ask for the implementation.
    MonoObject* probe = scripting_object_new(klass);
    if (probe == nullptr)
        return;
    // The interface method is resolved to the class's own implementation once, at build time, so
    // the command can invoke it without another lookup. The probe is used for nothing else.
    const ScriptingMethodMono method = scripting_object_get_virtual_method(probe, interfaceMethod);
    if (method.IsNull())
        return;
    SerializationCommand command;
    command.handler = &CallbackCommand<TF>;
    command.method = method;
    // Exactly one of the two marks is set; CallbackCommand reads them to match the callback to the
    // transfer direction.
    command.isBefore = before ? 1 : 0;
    command.isAfter = before ? 0 : 1;
    list.commands.push_back(command);
}

// ---------------------------------------------------------------------------
// Builders

struct BuildContext
{
    // The class whose own fields are being listed. It changes to the parent while base classes are
    // visited, whereas depth stays the same.
    MonoClass* klass;
    const CommonScriptingClasses* common;
    int depth;
    TransferCommandKey key;
    // Shared by every list of one class's build: the depth message is logged
    // once however many class arrays and transfer kinds meet the limit.
    uint8_t* depthMessageLogged;
};

bool IsFieldSerializedIn(MonoClass* buildClass, MonoClassField* field, int depth, const CommonScriptingClasses& common,
                         SerializationCommandList& list, uint8_t* depthMessageLogged);

// The SZArray code covers only one-dimensional, zero-based arrays; a field like int[,] has another
// code and is not treated as an array here.
bool IsArrayOrListClass(MonoClass* klass)
{
    return klass != nullptr &&
           (scripting_type_get_type(scripting_class_get_type(klass)) == kFieldTypeSZArray || scripting_class_is_generic_list(klass));
}

// The value class and code start out equal to the field's own. For arrays and lists,
// BuildArrayFieldCommand then replaces them with those of the element.
void FillDescription(MonoClassField* field, ScriptingFieldDescription& d)
{
    d.field = field;
    d.name = scripting_field_get_name(field);
    MonoType* type = scripting_field_get_type(field);
    d.fieldClass = scripting_field_get_class(field);
    d.typeName = d.fieldClass != nullptr ? scripting_class_get_name(d.fieldClass) : "";
    d.typeCode = scripting_type_get_type(type);
    d.offset = scripting_field_get_offset(field);
    d.metaFlags = kScriptFieldMetaFlag;
    d.valueClass = d.fieldClass;
    d.valueTypeCode = d.typeCode;
}

// The element class of an array field, or of a list's item array.
MonoClass* ElementClassOf(const ScriptingFieldDescription& d)
{
    // Asked about an array type, scripting_type_get_class answers with the element class. A
    // List<int> therefore goes through its _items field, whose type int[] gives int. A null result
    // makes the builder leave the field out.
    if (d.typeCode == kFieldTypeSZArray)
        return scripting_type_get_class(scripting_field_get_type(d.field));
    MonoClassField* items = scripting_class_get_field_from_name(d.fieldClass, "_items");
    return items != nullptr ? scripting_type_get_class(scripting_field_get_type(items)) : nullptr;
}

#include "Runtime/Mono/Serialization/ScriptFieldNested.inl"
// After the nested-class handlers, whose block sizes it uses.
#include "Runtime/Mono/Serialization/ScriptFieldDirect.inl"

// Builds the command for an array or list field: the outer handler deals with the container,
// elementHandler with its contents.
template<class TF>
void BuildArrayFieldCommand(const BuildContext& build, MonoClassField* field, SerializationCommandList& list)
{
    SerializationCommand command;
    FillDescription(field, command.description);
    MonoClass* element = ElementClassOf(command.description);
    if (element == nullptr)
        return;
    // Must be set before SelectHandler, which chooses by the value class and code and not by the
    // field's own type.
    command.description.valueClass = element;
    command.description.valueTypeCode = scripting_type_get_type(scripting_class_get_type(element));
    command.handler = ArrayCommandHandler<TF>();
    bool references = false;
    command.elementHandler = SelectHandler<TF, true>(command.description, references);
    // No handler for the element means it is a class or struct of the script's own, whose fields
    // need commands of their own.
    if (command.elementHandler == nullptr)
    {
        BuildClassArrayCommands<TF>(build, command, list);
        return;
    }
    if (build.key.referencesOnly && !references)
        return;
    // Only a plain array with the direct outer handler can be given a single combined handler.
    // Lists keep the general one, which also maintains size and version. A null answer leaves the
    // command unchanged.
    if (command.description.typeCode == kFieldTypeSZArray && command.handler == &ArrayFieldCommand<TF, true>)
        if (SerializationCommandHandler direct = DirectPrimitiveArrayHandler<TF>(command.elementHandler))
            command.handler = direct;
    list.commands.push_back(command);
}

// Sends arrays and lists to their own builder, and types without a handler to the nested-class
// builder. What remains becomes exactly one command, or none when only references are wanted and
// the field holds none.
template<class TF>
void BuildFieldCommand(const BuildContext& build, MonoClassField* field, SerializationCommandList& list)
{
    if (IsArrayOrListClass(scripting_field_get_class(field)))
    {
        BuildArrayFieldCommand<TF>(build, field, list);
        return;
    }
    SerializationCommand command;
    FillDescription(field, command.description);
    bool references = false;
    command.handler = SelectHandler<TF, false>(command.description, references);
    if (command.handler == nullptr)
    {
        BuildNestedClassCommands<TF>(build, command, list);
        return;
    }
    if (build.key.referencesOnly && !references)
        return;
    list.commands.push_back(command);
}

// Lists a class's commands with the base class's fields first. For C deriving from B deriving from
// MonoBehaviour the order is: callback before, fields of B, fields of C, callback after. Streams
// without names depend on this order, and readers and writers agree on it because both are built
// here.
template<class TF>
void BuildSerializationCommands(const BuildContext& build, SerializationCommandList& list, bool baseClassMode)
{
    const CommonScriptingClasses& common = *build.common;
    if (!baseClassMode)
        AddCallbackCommand<TF>(build.klass, common, true, list);
    MonoClass* parent = scripting_class_get_parent(build.klass);
    // The climb ends at the engine's own base classes and at the root object class, so none of
    // their fields are listed.
    if (parent != nullptr && parent != common.MonoBehaviour && parent != common.ScriptableObject && parent != common.SystemObject)
    {
        BuildContext base = build;
        base.klass = parent;
        // Passing true keeps base classes from adding the callbacks again; otherwise each level
        // would run them once more for the same object.
        BuildSerializationCommands<TF>(base, list, true);
    }
    std::vector<MonoClassField*> fields;
    scripting_class_get_fields(build.klass, fields);
    for (MonoClassField* field : fields)
        if (IsFieldSerializedIn(build.klass, field, build.depth, common, list, build.depthMessageLogged))
            BuildFieldCommand<TF>(build, field, list);
    if (!baseClassMode)
        AddCallbackCommand<TF>(build.klass, common, false, list);
}

// Builds a complete list for one transfer kind, starting at depth 0, and then optimises it if
// direct access is on.
template<class TF>
void BuildList(MonoClass* klass, const CommonScriptingClasses& common, SerializationCommandList& list, uint8_t& depthMessageLogged)
{
    BuildContext build{klass, &common, 0, KeyOf<TF>(), &depthMessageLogged};
    BuildSerializationCommands<TF>(build, list, false);
    if (scriptfields::DirectAccessEnabled())
    {
        // RunList reads this mark to choose the faster paths. Joining and planning work on the
        // list as a whole, so they come after the last command was added.
        list.directAccess = 1;
        JoinFieldRuns<TF>(list);
        // Measured: a write's hints cost more than they save, the object's
        // few loads overlapping well enough without them.
        if constexpr (scriptfields::kIsStreamedRead<TF>)
            PlanPrefetch<TF>(list);
    }
}

// Goes from a key known only at run time to the matching template instance. The cases mirror
// KeyOf; an unknown kind leaves the list empty.
void BuildListForKey(MonoClass* klass, TransferCommandKey key, const CommonScriptingClasses& common, SerializationCommandList& list,
                     uint8_t& depthMessageLogged)
{
    switch (key.kind)
    {
    case 1: BuildList<StreamedBinaryRead<false>>(klass, common, list, depthMessageLogged); break;
    case 2: BuildList<StreamedBinaryRead<true>>(klass, common, list, depthMessageLogged); break;
    case 3: BuildList<StreamedBinaryWrite<false>>(klass, common, list, depthMessageLogged); break;
    case 4: BuildList<StreamedBinaryWrite<true>>(klass, common, list, depthMessageLogged); break;
    case 5: BuildList<SafeBinaryRead>(klass, common, list, depthMessageLogged); break;
    case 6: BuildList<ProxyTransfer>(klass, common, list, depthMessageLogged); break;
    case 7: BuildList<RemapPPtrTransfer>(klass, common, list, depthMessageLogged); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// The per-class cache

struct SerializationCommandCache
{
    struct Entry
    {
        TransferCommandKey key;
        SerializationCommandList list;
    };
    // Number of entries already built. Lookups stop here, so slots beyond it are never compared.
    int count = 0;
    // One slot for each kind KeyOf can name, though kCachedKeys currently fills only five.
    Entry entries[7];
    // The class met the depth limit while its lists were built; the lists
    // built per transfer later do not log it again.
    uint8_t depthMessageLogged = 0;
};

// The kinds whose lists are kept per class. Kinds 2 and 4, the swapping reader and writer, are not
// among them, so each such transfer builds a temporary list. This table must not outgrow the
// entries array.
constexpr TransferCommandKey kCachedKeys[] = {{1, 0}, {3, 0}, {6, 0}, {7, 1}, {5, 0}};

// Builds the lists for all cached kinds at once. The reported flag goes both ways: coming in set,
// it silences the depth message, and it goes out set if any of these builds met the limit.
SerializationCommandCache* BuildSerializationCommandCache(MonoClass* klass, const CommonScriptingClasses& common, uint8_t& reported)
{
    // Raw memory plus placement new, so the result must be released through
    // DestroySerializationCommandCache and not with delete.
    void* memory = VELKA_MALLOC_ALIGNED(kMemMono, sizeof(SerializationCommandCache), 16);
    SerializationCommandCache* cache = new (memory) SerializationCommandCache();
    cache->depthMessageLogged = reported;
    for (TransferCommandKey key : kCachedKeys)
    {
        SerializationCommandCache::Entry& entry = cache->entries[cache->count];
        entry.key = key;
        entry.list.depthLimitReported = reported;
        BuildListForKey(klass, key, common, entry.list, cache->depthMessageLogged);
        reported |= entry.list.depthLimitReported;
        ++cache->count;
    }
    reported |= cache->depthMessageLogged;
    return cache;
}

// Registers the destroyer during static initialisation. The bool exists only to give the call a
// place to run; its value means nothing.
const bool s_DestroyerInstalled = (SetScriptSerializationCacheDestroyer(&DestroySerializationCommandCache), true);

// The plain command loop. Current is moved on before the handler is called, because a handler may
// advance it further to pass over commands it owns, and the loop then continues from wherever it
// was left.
void ExecuteSerializationCommands(SerializationCommandContext& context)
{
    while (context.current != context.end)
    {
        const SerializationCommand& command = *context.current;
        ++context.current;
        context.remaining = size_t(context.end - context.current);
        command.handler(command, context);
    }
}

// The class's list of key when its cache is built and holds one; null
// otherwise (FindSerializationCommands then builds or answers).
const SerializationCommandList* FindBuiltSerializationCommands(MonoScriptCache* scriptCache, TransferCommandKey key)
{
    if (scriptCache == nullptr)
        return nullptr;
    // The acquire load pairs with the exchange in FindSerializationCommands, so a thread that sees
    // the pointer also sees the finished lists behind it.
    const void* installed = std::atomic_ref<void*>(scriptCache->serializationCache).load(std::memory_order_acquire);
    if (installed == nullptr)
        return nullptr;
    const SerializationCommandCache* cache = static_cast<const SerializationCommandCache*>(installed);
    for (int i = 0; i < cache->count; ++i)
        if (cache->entries[i].key == key)
            return &cache->entries[i].list;
    return nullptr;
}

// Sets up a fresh context for one object and runs the list over it. The holder is the object
// itself, header included, which is what the field offsets are counted from.
template<class TF>
void RunList(TF& transfer, MonoObject* instance, MonoClass* klass, const SerializationCommandList& list)
{
    SerializationCommandContext context;
    context.isObject = 1;
    context.holder = reinterpret_cast<char*>(instance);
    context.klass = klass;
    context.first = list.commands.begin();
    context.current = context.first;
    context.end = list.commands.end();
    context.remaining = list.commands.size();
    context.transfer = &transfer;
    if constexpr (scriptfields::kIsStreamedRead<TF>)
        if (list.directAccess)
        {
            // Issued before the first command, so that the loads have a head start. The domain is
            // fetched once here for the whole run.
            PrefetchReferencedData<TF>(list, context.holder);
            context.domain = monoapi::mono_domain_get();
        }
    // Only the non-swapping writer has an executor of its own. It replaces the general loop, hence
    // the return: falling through would write every field twice.
    if constexpr (std::is_same_v<TF, StreamedBinaryWrite<false>>)
        if (list.directAccess)
        {
            ExecuteDirectWriteCommands<TF>(context);
            return;
        }
    ExecuteSerializationCommands(context);
}

// A list of its own for this transfer: kept out of the cached lists' path,
// which would otherwise clear it on every call.
template<class TF>
__attribute__((noinline)) void RunTemporaryList(TF& transfer, MonoObject* instance, MonoClass* klass, uint8_t reported)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common == nullptr)
        return;
    // Lives only for this call. Both flags start from what was already reported, so a class over
    // the depth limit is not logged again on each uncached transfer.
    SerializationCommandList temporary;
    temporary.depthLimitReported = reported;
    uint8_t depthMessageLogged = reported;
    BuildList<TF>(klass, *common, temporary, depthMessageLogged);
    RunList(transfer, instance, klass, temporary);
}

template<class TF>
void TransferFields(TF& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* scriptCache)
{
    // Only a list's build needs the common classes, which cost a checked
    // cast to find: a cached list's transfer asks only whether the manager
    // is there.
    if (instance == nullptr || klass == nullptr || GetManagerPtrFromContext(ManagerContext::kMonoManager) == nullptr)
        return;
    // A loading thread reaches here with a managed instance to fill; the
    // main thread is the runtime's own.
    if (!Thread::CurrentThreadIsMainThread())
        ScriptingThreadAttach();
    // Filled in by FindSerializationCommands and handed to the temporary build, so the depth
    // message is not repeated there.
    uint8_t reported = 0;
    // The quick lookup comes first and covers the usual case of a cache that already exists. The
    // second call may build the cache and still answers null for a kind that is not cached or a
    // class without a script cache.
    const SerializationCommandList* list = FindBuiltSerializationCommands(scriptCache, KeyOf<TF>());
    if (list == nullptr)
        list = FindSerializationCommands(scriptCache, KeyOf<TF>(), reported);
    if (list != nullptr)
        RunList(transfer, instance, klass, *list);
    else
        RunTemporaryList(transfer, instance, klass, reported);
}
} // namespace

// Entry for callers without a shared flag: only the list's own depthLimitReported then keeps the
// depth message from repeating.
bool IsFieldSerialized(MonoClass* buildClass, MonoClassField* field, int depth, const CommonScriptingClasses& common,
                       SerializationCommandList& list)
{
    return IsFieldSerializedIn(buildClass, field, depth, common, list, nullptr);
}

namespace
{
// Decides whether a field takes part in serialization. Exclusions come first, so an attribute
// cannot bring back a field they ruled out; after them, either the access bits or one of the two
// attributes is enough.
bool IsFieldSerializedIn(MonoClass* buildClass, MonoClassField* field, int depth, const CommonScriptingClasses& common,
                         SerializationCommandList& list, uint8_t* depthMessageLogged)
{
    const uint32_t flags = scripting_field_get_flags(field);
    // Any one of these bits rules the field out.
    if (flags & (0x10 | 0x20 | 0x80))
        return false;
    MonoClass* fieldClass = scripting_field_get_class(field);
    const int typeCode = scripting_type_get_type(scripting_field_get_type(field));
    if (typeCode == kFieldTypeClass && fieldClass != nullptr)
    {
        if (common.MulticastDelegate != nullptr && scripting_class_is_subclass_of(fieldClass, common.MulticastDelegate))
            return false;
        // A class holding a field of its own type, such as Node with a Node next, would nest into
        // itself without end, so the field is dropped at once. Types derived from common.Object
        // are exempt. Longer cycles, or a Node[] field, are left to the depth limit.
        if (fieldClass == scripting_field_get_parent(field) &&
            !(common.Object != nullptr && scripting_class_is_subclass_of(fieldClass, common.Object)))
            return false;
    }
    // Beyond the limit only class, array and list fields are cut, as these can nest further. One
    // level too deep, an int field is still kept while an int[] is dropped. At exactly the limit
    // everything is still accepted.
    if (depth > kMaxScriptSerializationDepth && (typeCode == kFieldTypeClass || IsArrayOrListClass(fieldClass)))
    {
        // Logged once per list and, where a shared flag is given, once for all lists that share
        // it. The field is left out either way.
        if (!list.depthLimitReported && (depthMessageLogged == nullptr || *depthMessageLogged == 0))
        {
            const char* nameSpace = scripting_class_get_namespace(buildClass);
            const char* name = scripting_class_get_name(buildClass);
            const VelkaStr shown = nameSpace != nullptr && nameSpace[0] != '\0' ? Format("%s::%s", nameSpace, name) : VelkaStr(name);
            // Stays 0 when no script is found or when running on a loading thread, because the
            // script lookup is made only on the main thread.
            int context = 0;
            if (Thread::CurrentThreadIsMainThread())
                if (ScriptingManager* manager = GetScriptingManager())
                    if (MonoScript* script = manager->GetMonoScriptManager().FindRuntimeScript(buildClass))
                        context = script->GetInstanceID();
            ErrorStringObject(Format("Serialization depth limit exceeded at '%s'. There may be an object composition "
                                     "cycle in one or more of your serialized classes.",
                                     shown.c_str())
                                  .c_str(),
                              context);
        }
        list.depthLimitReported = 1;
        if (depthMessageLogged != nullptr)
            *depthMessageLogged = 1;
        return false;
    }
    const char* name = scripting_field_get_name(field);
    if (name == nullptr || std::strchr(name, '.') != nullptr)
        return false;
    // Fields with this access value need no attribute. All others depend on the class-wide or the
    // per-field attribute tested below.
    if ((flags & 0xF) == 6)
        return true;
    // An attribute on the class admits all of its fields that got this far. It is looked up on the
    // class being listed, so for inherited fields the base class decides.
    if (common.SerializePrivateVariables != nullptr && scripting_class_has_attribute(buildClass, common.SerializePrivateVariables))
        return true;
    return common.SerializeField != nullptr && scripting_field_has_attribute(buildClass, field, common.SerializeField);
}
} // namespace

// Returns the cached list for a key, building the class's cache on first use. Null means that the
// caller must build its own list: there is no script cache or class, the common classes are not
// available, or the kind is not cached.
const SerializationCommandList* FindSerializationCommands(MonoScriptCache* scriptCache, TransferCommandKey key, uint8_t& reported)
{
    if (scriptCache == nullptr || scriptCache->klass == nullptr)
        return nullptr;
    std::atomic_ref<void*> slot(scriptCache->serializationCache);
    void* installed = slot.load(std::memory_order_acquire);
    while (installed == nullptr)
    {
        const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
        if (common == nullptr)
            return nullptr;
        // Several threads may build at the same time without a lock. The first to exchange its
        // pointer in wins; the others destroy their copy and use the winner's.
        SerializationCommandCache* built = BuildSerializationCommandCache(scriptCache->klass, *common, reported);
        void* expected = nullptr;
        // On success the release half publishes the finished lists. On failure expected receives
        // the winner's pointer, never null, so the loop ends after one pass in both cases.
        if (slot.compare_exchange_strong(expected, built, std::memory_order_acq_rel, std::memory_order_acquire))
            installed = built;
        else
        {
            DestroySerializationCommandCache(built);
            installed = expected;
        }
    }
    const SerializationCommandCache* cache = static_cast<const SerializationCommandCache*>(installed);
    for (int i = 0; i < cache->count; ++i)
        if (cache->entries[i].key == key)
            return &cache->entries[i].list;
    // An uncached kind is built by the caller, which need not log again.
    reported |= cache->depthMessageLogged;
    return nullptr;
}

// Builds a list that the caller owns, outside the cache. Setting depthLimitReported beforehand
// suppresses the depth message; without the common classes the list stays as it was passed in.
void BuildSerializationCommandList(MonoClass* klass, TransferCommandKey key, SerializationCommandList& list)
{
    if (const CommonScriptingClasses* common = GetCommonScriptingClassesPtr())
    {
        uint8_t depthMessageLogged = list.depthLimitReported;
        BuildListForKey(klass, key, *common, list, depthMessageLogged);
    }
}

// Accepts null. The destructor is called by hand to free the command lists, because the memory
// came from the allocator and not from new; the label must match the one used for the allocation.
void DestroySerializationCommandCache(void* memory)
{
    if (memory == nullptr)
        return;
    static_cast<SerializationCommandCache*>(memory)->~SerializationCommandCache();
    VELKA_FREE(kMemMono, memory);
}

// These overloads instantiate TransferFields for each transfer kind, so callers need no template.
// A new kind needs an overload here, a branch in KeyOf and a case in BuildListForKey.
void TransferScriptingFields(StreamedBinaryRead<false>& t, MonoObject* i, MonoClass* k, MonoScriptCache* c) { TransferFields(t, i, k, c); }
void TransferScriptingFields(StreamedBinaryRead<true>& t, MonoObject* i, MonoClass* k, MonoScriptCache* c) { TransferFields(t, i, k, c); }
void TransferScriptingFields(StreamedBinaryWrite<false>& t, MonoObject* i, MonoClass* k, MonoScriptCache* c) { TransferFields(t, i, k, c); }
void TransferScriptingFields(StreamedBinaryWrite<true>& t, MonoObject* i, MonoClass* k, MonoScriptCache* c) { TransferFields(t, i, k, c); }
void TransferScriptingFields(SafeBinaryRead& t, MonoObject* i, MonoClass* k, MonoScriptCache* c) { TransferFields(t, i, k, c); }
void TransferScriptingFields(ProxyTransfer& t, MonoObject* i, MonoClass* k, MonoScriptCache* c) { TransferFields(t, i, k, c); }
void TransferScriptingFields(RemapPPtrTransfer& t, MonoObject* i, MonoClass* k, MonoScriptCache* c) { TransferFields(t, i, k, c); }
