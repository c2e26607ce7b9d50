/*
 * Moves values of four native-backed managed classes through seven kinds of transfer.
 * SelectWrapperHandler turns the kind code into a transfer type, SelectWrapperForKind turns the
 * field's class into a value type, and that pair picks an instance of the field handler or the
 * element handler, in which if constexpr keeps just the branch for that transfer. Field handlers
 * work on a reference slot inside the holder; element handlers work on the array pair in the
 * context and leave a replaced or emptied array there. Reads keep one order: fill a temporary, get
 * the managed object, copy, store the reference, then call back into GUIStyle.
 */
#include "Runtime/Mono/Serialization/ScriptFieldWrapperHandlers.h"

#include <type_traits>
#include <vector>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color/Gradient.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldHelpers.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// The fewest bytes one stored value takes, which bounds a stored count: the
// offset's four integers; the gradient's keys, times, counts and padding;
// an empty curve; a style with an empty name.
template<class T>
constexpr size_t kMinStoredSize = std::is_same_v<T, RectOffset> ? 16
                                  : std::is_same_v<T, Gradient> ? 68
                                  : std::is_same_v<T, GUIStyle> ? 348
                                                                : 12;

// The object in the slot, or a new one of klass with its constructor run (a
// throwing constructor is logged and the object used as it is). The new
// object is not stored here.
MonoObject* GetOrCreateFieldObject(MonoObject* existing, MonoClass* klass)
{
    if (existing != nullptr)
        return existing;
    MonoObject* object = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (object != nullptr)
        Scripting::RunDefaultConstructorLogged(object);
    return object;
}

// Copies value into the object's native value; false when the object has
// none (its constructor failed), so that it is not stored.
template<class T>
bool CopyInto(MonoObject* object, const T& value)
{
    T* native = WrapperNativeValue<T>(object);
    if (native == nullptr)
        return false;
    *native = value;
    // The assignment changes the curve underneath its cache, so the cache is dropped before the
    // curve is evaluated again.
    if constexpr (std::is_same_v<T, AnimationCurve>)
        native->InvalidateCache();
    return true;
}

// Copies the value out for a streamed write. The object made for a null field is used for its
// defaults and then dropped; T() steps in when even that object has no native value.
template<class T>
T ValueOf(MonoObject* object, MonoClass* klass)
{
    // A null field is stored as what its constructor would make.
    MonoObject* source = GetOrCreateFieldObject(object, klass);
    const T* native = WrapperNativeValue<T>(source);
    return native != nullptr ? *native : T();
}

// A null style returns early, so the element loops can pass null elements without a test of their
// own.
void CallGUIStyleAfterDeserialize(MonoObject* style)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (style == nullptr || common == nullptr || common->GUIStyle == nullptr)
        return;
    const ScriptingMethodMono method = FindScriptingMethodInHierarchy(common->GUIStyle, "InternalOnAfterDeserialize", 0);
    if (method.IsNull())
        return;
    // An exception is logged by the invocation and then dropped with the local variable, so a
    // throwing callback does not end the transfer.
    ScriptingInvocation invocation(method);
    invocation.object = style;
    invocation.logException = true;
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

// Does nothing for the other three types, so the shared code can call it without testing T.
template<class T>
void AfterRead(MonoObject* object)
{
    if constexpr (std::is_same_v<T, GUIStyle>)
        CallGUIStyleAfterDeserialize(object);
}

// No BeginTransfer call carries the field's flags here, as it does in the proxy branch, so they
// are pushed around the value by hand. Push and pop test the same unchanged flags and so stay
// balanced.
template<class TF, class T>
void RemapValue(TF& transfer, const ScriptingFieldDescription& d, T& value)
{
    if (d.metaFlags != 0)
        transfer.PushMetaFlag(d.metaFlags);
    value.Transfer(transfer);
    if (d.metaFlags != 0)
        transfer.PopMetaFlag();
}

// ---------------------------------------------------------------------------
// Single fields

template<class TF, class T>
void TransferWrapperField(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        // This pass needs just names, types and flags from a default T and touches no object,
        // which is why it comes before the holder test.
        T value;
        transfer.BeginTransfer(d.name, T::GetTypeString(), reinterpret_cast<char*>(&value), TransferMetaFlags(d.metaFlags));
        value.Transfer(transfer);
        transfer.EndTransfer();
        return;
    }
    if (context.holder == nullptr)
        return;
    MonoObject** slot = reinterpret_cast<MonoObject**>(scriptfields::FieldAddress(d, context));
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        T value = ValueOf<T>(*slot, d.valueClass);
        value.Transfer(transfer);
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF> || std::is_same_v<TF, SafeBinaryRead>)
    {
        T value;
        if constexpr (std::is_same_v<TF, SafeBinaryRead>)
        {
            // Read by the children's names whatever type name was stored.
            ConversionFunction converter = nullptr;
            // kNotFound returns at once without EndTransfer. A positive result reads the children;
            // any other result skips them but still has to close the node.
            const int found = transfer.BeginTransfer(d.name, T::GetTypeString(), &converter, true);
            if (found == SafeBinaryRead::kNotFound)
                return;
            if (found > 0)
                value.Transfer(transfer);
            transfer.EndTransfer();
            // A value that was not read leaves the slot alone: an existing object keeps its
            // contents and a null field stays null.
            if (found <= 0 || !transfer.DidReadLastProperty())
                return;
        }
        else
            value.Transfer(transfer);
        MonoObject* object = GetOrCreateFieldObject(*slot, d.valueClass);
        if (object == nullptr || !CopyInto(object, value))
            return;
        // Stored after the copy, so a new object reaches the field only once it holds the value.
        // The callback comes last and finds both the value and the field in place.
        scriptfields::StoreReference(slot, object);
        AfterRead<T>(object);
    }
    else if constexpr (std::is_same_v<TF, RemapPPtrTransfer>)
    {
        // Only GUIStyle gets this far, since WrapperHandler gives the other types NoWork. A null
        // field ends up with a new object here, although nothing was read from a stream.
        MonoObject* object = GetOrCreateFieldObject(*slot, d.valueClass);
        T* native = WrapperNativeValue<T>(object);
        if (native == nullptr)
            return;
        T value = *native;
        RemapValue(transfer, d, value);
        *native = value;
        scriptfields::StoreReference(slot, object);
        AfterRead<T>(object);
    }
}

// ---------------------------------------------------------------------------
// Elements

// A new array of exactly count elements replaces one of another length.
void ResizeExact(ScriptingArrayPair& pair, MonoClass* elementClass, int count)
{
    // A fitting array is kept, so its element objects are reused. With a count of 5 over 8 slots,
    // 5 values keep the array, while 3 values get a new one of 3 slots.
    if (pair.array != nullptr && pair.count == count && scripting_array_length(pair.array) >= count)
        return;
    pair.array = scripting_array_new(elementClass, int(sizeof(void*)), count);
    // A count of -1 marks a failed allocation; CopyVectorToScriptingArray tests it before it
    // touches the array.
    pair.count = pair.array != nullptr ? count : -1;
}

// Limits the recorded count to the array's real length, so that loops cannot index past its end: a
// count of 10 over 8 slots gives 8, and a null array or negative count gives 0.
int ElementCount(const ScriptingArrayPair& pair)
{
    if (pair.array == nullptr || pair.count <= 0)
        return 0;
    const int length = scripting_array_length(pair.array);
    return pair.count < length ? pair.count : length;
}

// Puts the values into the pair: a null element gets a new object first.
template<class T>
void CopyVectorToScriptingArray(ScriptingArrayPair& pair, MonoClass* elementClass, const scriptfields::TempVector<T>& values)
{
    ResizeExact(pair, elementClass, int(values.size()));
    if (pair.count == -1)
        return;
    for (size_t i = 0; i < values.size(); ++i)
    {
        // An existing element stays the same object and just its native value changes, so other
        // managed references to it see the new value too.
        MonoObject* existing = scripting_array_get_object(pair.array, int(i));
        MonoObject* object = GetOrCreateFieldObject(existing, elementClass);
        if (object == nullptr || !CopyInto(object, values[i]))
            continue;
        if (object != existing)
            scripting_array_set_object(pair.array, int(i), object);
    }
    // A separate loop, so that a callback runs only after all elements have been handled and can
    // look at its neighbours.
    if constexpr (std::is_same_v<T, GUIStyle>)
        for (size_t i = 0; i < values.size(); ++i)
            CallGUIStyleAfterDeserialize(scripting_array_get_object(pair.array, int(i)));
}

// A null element, or one without a native value, leaves T's own default at its index. Unlike
// ValueOf, this runs no managed constructor.
template<class T>
scriptfields::TempVector<T> CopyScriptingArrayToVector(const ScriptingArrayPair& pair)
{
    const int count = ElementCount(pair);
    scriptfields::TempVector<T> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (const T* native = WrapperNativeValue<T>(scripting_array_get_object(pair.array, i)))
            values[size_t(i)] = *native;
    return values;
}

// Here the description's valueClass is the class of the elements. The pair is both input and
// output, and a failed read empties it.
template<class TF, class T>
void TransferWrapperArrayElements(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    ScriptingArrayPair& pair = scriptfields::PairOf(context);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        // The count goes out first as four bytes, then the values back to back, which is the
        // layout the streamed read branch expects.
        scriptfields::TempVector<T> values = CopyScriptingArrayToVector<T>(pair);
        UInt32 count = UInt32(values.size());
        transfer.TransferBasicData(count);
        for (T& value : values)
            value.Transfer(transfer);
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF>)
    {
        UInt32 count;
        transfer.TransferBasicData(count);
        CachedReader& cache = transfer.GetCachedReader();
        // The count is checked before the temporary is allocated, so corrupt data cannot ask for a
        // huge one. For RectOffset, a count of 1000 needs at least 16000 bytes; with 200 left the
        // read stops here. Counts above 0x7FFFFFFF are refused because lengths become int later.
        const size_t needed = size_t(count) * kMinStoredSize<T>;
        if (count > 0x7FFFFFFFu || needed > cache.BytesLeft())
        {
            // Either way the size passed is larger than what is left, so the reader itself sees
            // the overrun.
            cache.CheckBounds(cache.GetPosition(), count > 0x7FFFFFFFu ? cache.BytesLeft() + 1 : needed);
            pair = {};
            return;
        }
        scriptfields::TempVector<T> values(count);
        // The minimum size is only a lower bound, so a longer value can still run out of data in
        // the loop. The state is noted first because just an overrun that starts among these
        // elements empties the pair.
        const bool wasOutOfBounds = cache.IsOutOfBounds();
        for (T& value : values)
            value.Transfer(transfer);
        if (!wasOutOfBounds && cache.IsOutOfBounds())
        {
            pair = {};
            return;
        }
        CopyVectorToScriptingArray(pair, d.valueClass, values);
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        scriptfields::TempVector<T> values;
        const bool wasOutOfBounds = transfer.GetCachedReader().IsOutOfBounds();
        transfer.Transfer(values, d.name);
        // Unlike a single field, which keeps its old object, an array that was not read or was cut
        // short is emptied.
        if (!transfer.DidReadLastProperty() || (!wasOutOfBounds && transfer.GetCachedReader().IsOutOfBounds()))
        {
            pair = {};
            return;
        }
        CopyVectorToScriptingArray(pair, d.valueClass, values);
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        // An empty vector is enough here, as no element of the script's array is looked at.
        scriptfields::TempVector<T> values;
        transfer.Transfer(values, d.name, TransferMetaFlags(d.metaFlags));
    }
    else if constexpr (std::is_same_v<TF, RemapPPtrTransfer>)
    {
        // The pair is not resized in this branch, so values and array slots share their indices in
        // all the loops.
        scriptfields::TempVector<T> values = CopyScriptingArrayToVector<T>(pair);
        for (T& value : values)
            RemapValue(transfer, d, value);
        // Null elements become new objects holding the remapped defaults.
        const int count = ElementCount(pair);
        for (int i = 0; i < count; ++i)
        {
            MonoObject* existing = scripting_array_get_object(pair.array, i);
            MonoObject* object = GetOrCreateFieldObject(existing, d.valueClass);
            if (object == nullptr || !CopyInto(object, values[size_t(i)]))
                continue;
            if (object != existing)
                scripting_array_set_object(pair.array, i, object);
        }
        for (int i = 0; i < count; ++i)
            CallGUIStyleAfterDeserialize(scripting_array_get_object(pair.array, i));
    }
}

// ---------------------------------------------------------------------------
// Selection

template<class TF, class T>
SerializationCommandHandler WrapperHandler(bool array)
{
    // NoWork and not null, because null from the selector says that the class is no wrapper at
    // all. The constexpr test also keeps the remapping branches from being instantiated for the
    // other types.
    if constexpr (std::is_same_v<TF, RemapPPtrTransfer> && !std::is_same_v<T, GUIStyle>)
        return &scriptfields::NoWork;
    else
        return array ? &TransferWrapperArrayElements<TF, T> : &TransferWrapperField<TF, T>;
}

template<class TF>
SerializationCommandHandler SelectWrapperForKind(bool array, ScriptingFieldDescription& d, bool& references)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* c = d.valueClass;
    // The classes below are compared by pointer, so a class derived from GUIStyle, for instance,
    // does not match and gets null.
    if (common == nullptr || c == nullptr || d.valueTypeCode != kFieldTypeClass)
        return nullptr;
    if (c == common->RectOffset)
        return WrapperHandler<TF, RectOffset>(array);
    if (c == common->Gradient)
        return WrapperHandler<TF, Gradient>(array);
    if (c == common->AnimationCurve)
        return WrapperHandler<TF, AnimationCurve>(array);
    if (c == common->GUIStyle)
    {
        // Set whatever the transfer kind is; on the other paths references keeps the caller's
        // value.
        references = true;
        return WrapperHandler<TF, GUIStyle>(array);
    }
    return nullptr;
}
} // namespace

SerializationCommandHandler SelectWrapperHandler(int kind, bool array, ScriptingFieldDescription& d, bool& references)
{
    // The handler takes the context's transfer as the type named in its case, so these codes must
    // agree with the transfer the caller supplies. An unknown code gives null, just like a class
    // that does not match.
    switch (kind)
    {
    case 1: return SelectWrapperForKind<StreamedBinaryRead<false>>(array, d, references);
    case 2: return SelectWrapperForKind<StreamedBinaryRead<true>>(array, d, references);
    case 3: return SelectWrapperForKind<StreamedBinaryWrite<false>>(array, d, references);
    case 4: return SelectWrapperForKind<StreamedBinaryWrite<true>>(array, d, references);
    case 5: return SelectWrapperForKind<SafeBinaryRead>(array, d, references);
    case 6: return SelectWrapperForKind<ProxyTransfer>(array, d, references);
    case 7: return SelectWrapperForKind<RemapPPtrTransfer>(array, d, references);
    default: return nullptr;
    }
}
