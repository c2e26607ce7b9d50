// Nested [Serializable] classes and structs in script fields, and arrays and
// lists of them ("class arrays"). Part of ScriptFieldSerialization.cpp's
// private namespace: it is included there, after the builders' context and
// before the field builders that dispatch to it.
//
// A nested field is one head command followed by the N commands of its class;
// a class array is the array command followed by the N commands of its
// element class. The outer loop never runs those N commands: the head or the
// array command runs them with the nested instance and moves past them.

template<class TF>
void BuildSerializationCommands(const BuildContext& build, SerializationCommandList& list, bool baseClassMode);
void ExecuteSerializationCommands(SerializationCommandContext& context);

inline constexpr uint32_t kSerializableTypeFlag = 0x2000;
// Elements of a class array that store no bytes at all; above this a stored
// count must fit in the data left like any other.
inline constexpr UInt32 kMaxDatalessElements = 0x10000;
inline constexpr char kGenericMonoTypeName[] = "Generic Mono";

// The address of a nested value: a managed object (field offsets count its
// header) or raw value-type data (they do not).
struct InstanceDescriptor
{
    uint8_t isObject = 1;
    char* address = nullptr;
    MonoClass* klass = nullptr;
};

bool IsSerializableNestedClass(MonoClass* klass)
{
    if (klass == nullptr || (scripting_class_get_flags(klass) & kSerializableTypeFlag) == 0)
        return false;
    if (scripting_class_is_abstract(klass) || scripting_class_is_interface(klass) || scripting_class_is_generic(klass))
        return false;
    MonoImage* image = scripting_class_get_image(klass);
    if (image == nullptr || image == scripting_get_corlib())
        return false;
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->GetAssemblyIndexFromImage(image) != -1;
}

bool IsNestedTypeCode(int typeCode)
{
    // A generic instance (code 21) is never serialized inline.
    return typeCode == kFieldTypeValueType || typeCode == kFieldTypeClass;
}

MonoObject* NewConstructedObject(MonoClass* klass)
{
    MonoObject* object = scripting_object_new(klass);
    if (object != nullptr)
        Scripting::RunDefaultConstructorLogged(object);
    return object;
}

// Type trees describe a class without an instance of it: a class gets an
// unconstructed object that nothing stores, a struct zeroed scratch data.
struct ScratchInstance
{
    scriptfields::TempVector<char> bytes;

    InstanceDescriptor Make(MonoClass* klass)
    {
        if (scripting_class_is_valuetype(klass))
        {
            bytes.assign(size_t(std::max(scripting_class_array_element_size(klass), 1)), 0);
            return {0, bytes.data(), klass};
        }
        return {1, reinterpret_cast<char*>(scripting_object_new(klass)), klass};
    }
};

// The declared class is used whatever a stored object's runtime class is.
InstanceDescriptor GetOrCreateNestedInstance(const ScriptingFieldDescription& d, const SerializationCommandContext& c,
                                             ScratchInstance& scratch)
{
    if (c.holder == nullptr)
        return scratch.Make(d.fieldClass);
    char* slot = scriptfields::FieldAddress(d, c);
    if (d.typeCode == kFieldTypeValueType)
        return {0, slot, d.fieldClass};
    MonoObject* object = *reinterpret_cast<MonoObject**>(slot);
    if (object == nullptr)
    {
        // Stored before any data is read, so the field never stays null.
        object = NewConstructedObject(d.fieldClass);
        if (object != nullptr)
            scriptfields::StoreReference(slot, object);
    }
    return {1, reinterpret_cast<char*>(object), d.fieldClass};
}

void RunNestedCommands(const SerializationCommandContext& outer, const SerializationCommand* begin, int count,
                       const InstanceDescriptor& instance)
{
    if (instance.address == nullptr)
        return;
    SerializationCommandContext inner;
    inner.isObject = instance.isObject;
    inner.holder = instance.address;
    inner.klass = instance.klass;
    inner.first = begin;
    inner.current = begin;
    inner.end = begin + count;
    inner.remaining = size_t(count);
    inner.transfer = outer.transfer;
    inner.domain = outer.domain;
    ExecuteSerializationCommands(inner);
}

template<class TF>
void NestedBegin(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    ScratchInstance scratch;
    const InstanceDescriptor nested = GetOrCreateNestedInstance(d, context, scratch);
    const SerializationCommand* begin = context.current;
    const int count = command.nestedCommandCount;
    context.current = begin + count;
    context.remaining = size_t(context.end - context.current);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        transfer.BeginTransfer(d.name, d.typeName, nested.address, TransferMetaFlags(d.metaFlags));
        RunNestedCommands(context, begin, count, nested);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        // Looked up by name only: the stored node may carry another class name.
        // No converter turns other stored data into a class.
        const int found = transfer.BeginTransfer(d.name, d.typeName, nullptr, true);
        if (found == SafeBinaryRead::kNotFound)
            return;
        if (found > 0)
            RunNestedCommands(context, begin, count, nested);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TF, RemapPPtrTransfer>)
    {
        if (d.metaFlags != 0)
            transfer.PushMetaFlag(d.metaFlags);
        RunNestedCommands(context, begin, count, nested);
        if (d.metaFlags != 0)
            transfer.PopMetaFlag();
    }
    else
        RunNestedCommands(context, begin, count, nested);
}

// Walks the elements of one class array; a null class element gets a
// constructed object stored in its slot before it is transferred.
struct ArrayElementCursor
{
    MonoArray* array = nullptr;
    MonoClass* elementClass = nullptr;
    bool isValueType = false;
    int elementSize = 0;

    ArrayElementCursor(MonoArray* a, MonoClass* klass) : array(a), elementClass(klass), isValueType(scripting_class_is_valuetype(klass))
    {
        // The actual array's size, which is what its data is laid out with.
        if (array != nullptr)
            elementSize = scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(array)));
    }

    InstanceDescriptor Step(int index) const
    {
        char* slot = scripting_array_element_ptr(array, index, elementSize);
        if (isValueType)
            return {0, slot, elementClass};
        MonoObject* object = *reinterpret_cast<MonoObject**>(slot);
        if (object == nullptr)
        {
            object = NewConstructedObject(elementClass);
            if (object != nullptr)
                scripting_array_set_object(array, index, object);
        }
        return {1, reinterpret_cast<char*>(object), elementClass};
    }
};

// The fewest bytes one element of the command range can be stored in: a
// byte per plain field, the count of an array or string, nothing for a
// nested head (its fields follow it) or a callback.
template<class TF>
size_t MinimumStoredSize(const SerializationCommand* begin, const SerializationCommand* end)
{
    size_t size = 0;
    for (const SerializationCommand* c = begin; c < end; ++c)
    {
        if (c->description.name == nullptr || c->handler == &NestedBegin<TF>)
            continue;
        if (c->elementHandler != nullptr)
        {
            size += 4;
            c += c->nestedCommandCount;
        }
        else
            size += c->description.valueTypeCode == kFieldTypeString ? 4 : 1;
    }
    return size;
}

// The stored size of one field command when its bytes are the field's memory
// in the native order: numbers of 4 or 8 bytes (smaller ones are padded in
// the stream) and engine values stored as they lie; 0 for anything else.
template<class TF>
int BlockFieldSize(SerializationCommandHandler handler)
{
    if (handler == &TransferPrimitiveField<TF, SInt32, kIntName> || handler == &TransferPrimitiveField<TF, UInt32, kUIntName> ||
        handler == &TransferPrimitiveField<TF, float, kFloatName>)
        return 4;
    if (handler == &TransferPrimitiveField<TF, SInt64, kSInt64Name> || handler == &TransferPrimitiveField<TF, UInt64, kUInt64Name> ||
        handler == &TransferPrimitiveField<TF, double, kDoubleName>)
        return 8;
    return EngineValueBlockSize(handler);
}

// For the native-order streamed kinds, the size of a struct element whose
// stored form is its memory: its commands are such fields, in field order
// with no gap between them or after the last; 0 otherwise (callbacks,
// nested heads, arrays, strings, references, padding).
template<class TF>
int BlockElementSize(MonoClass* elementClass, const SerializationCommandList& nested)
{
    if constexpr (!std::is_same_v<TF, StreamedBinaryRead<false>> && !std::is_same_v<TF, StreamedBinaryWrite<false>>)
        return 0;
    else
    {
        if (!scripting_class_is_valuetype(elementClass) || nested.commands.empty())
            return 0;
        int next = 0;
        for (const SerializationCommand& c : nested.commands)
        {
            if (c.description.name == nullptr || c.elementHandler != nullptr)
                return 0;
            const int size = BlockFieldSize<TF>(c.handler);
            if (size == 0 || c.description.offset - kObjectHeaderSize != next)
                return 0;
            next += size;
        }
        return next == scripting_class_array_element_size(elementClass) ? next : 0;
    }
}

int ClassElementSize(MonoClass* klass)
{
    return scripting_class_is_valuetype(klass) ? scripting_class_array_element_size(klass) : int(sizeof(void*));
}

template<class TF>
void TransferClassArray(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    ScriptingArrayPair& pair = scriptfields::PairOf(context);
    // The array command has moved the outer loop past the element commands.
    const int n = command.nestedCommandCount;
    const SerializationCommand* begin = context.current - n;
    MonoClass* element = d.valueClass;
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        UInt32 count = UInt32(pair.count < 0 ? 0 : pair.count);
        transfer.TransferBasicData(count);
        const ArrayElementCursor cursor(pair.array, element);
        if (count != 0 && command.blockElementSize != 0 && cursor.elementSize == command.blockElementSize)
        {
            transfer.GetCachedWriter().Write(cursor.Step(0).address, size_t(count) * size_t(command.blockElementSize));
            return;
        }
        for (UInt32 i = 0; i < count; ++i)
            RunNestedCommands(context, begin, n, cursor.Step(int(i)));
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF>)
    {
        UInt32 count;
        transfer.TransferBasicData(count);
        CachedReader& cache = transfer.GetCachedReader();
        // Elements moved as one block take exactly their size.
        const size_t minimum =
            command.blockElementSize != 0 ? size_t(command.blockElementSize) : MinimumStoredSize<TF>(begin, context.current);
        const bool fits =
            count <= 0x7FFFFFFFu && (minimum != 0 ? scriptfields::CountFits(cache, count, minimum)
                                                  : count <= kMaxDatalessElements || scriptfields::CountFits(cache, count, 1));
        if (!fits)
        {
            pair = {};
            return;
        }
        // Another count replaces the array; old elements are not carried over.
        scriptfields::ResizePair(pair, element, int(count), ClassElementSize(element));
        if (pair.count == -1)
            return;
        const ArrayElementCursor cursor(pair.array, element);
        if (count != 0 && command.blockElementSize != 0 && cursor.elementSize == command.blockElementSize)
        {
            cache.Read(cursor.Step(0).address, size_t(count) * size_t(command.blockElementSize));
            return;
        }
        for (UInt32 i = 0; i < count; ++i)
            RunNestedCommands(context, begin, n, cursor.Step(int(i)));
    }
    else if constexpr (std::is_same_v<TF, RemapPPtrTransfer>)
    {
        if (d.metaFlags != 0)
            transfer.PushMetaFlag(d.metaFlags);
        if (pair.array != nullptr)
        {
            const ArrayElementCursor cursor(pair.array, element);
            for (int i = 0; i < pair.count; ++i)
                RunNestedCommands(context, begin, n, cursor.Step(i));
        }
        if (d.metaFlags != 0)
            transfer.PopMetaFlag();
    }
    else if constexpr (std::is_same_v<TF, ProxyTransfer>)
    {
        transfer.BeginTransfer(d.name, command.elementTypeName, nullptr, TransferMetaFlags(d.metaFlags));
        SInt32 size = 0;
        transfer.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
        ScratchInstance scratch;
        const InstanceDescriptor prototype = scratch.Make(element);
        transfer.BeginTransfer("data", kGenericMonoTypeName, prototype.address, kNoTransferFlags);
        RunNestedCommands(context, begin, n, prototype);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TF, SafeBinaryRead>)
    {
        const int found = transfer.BeginTransfer(d.name, command.elementTypeName, nullptr, true);
        if (found == SafeBinaryRead::kNotFound)
            return;
        SInt32 size = 0;
        const bool wasOutOfBounds = transfer.GetCachedReader().IsOutOfBounds();
        if (found < 0 || !transfer.BeginArrayTransfer("Array", "Array", size))
        {
            transfer.EndTransfer();
            return;
        }
        // The reader refuses a count its data cannot hold; the field keeps its value.
        if (!wasOutOfBounds && transfer.GetCachedReader().IsOutOfBounds())
        {
            pair = {};
            transfer.EndArrayTransfer();
            transfer.EndTransfer();
            return;
        }
        scriptfields::ResizePair(pair, element, int(size), ClassElementSize(element));
        if (pair.count != -1)
        {
            const ArrayElementCursor cursor(pair.array, element);
            for (SInt32 i = 0; i < size; ++i)
            {
                const InstanceDescriptor instance = cursor.Step(int(i));
                // Fixed-size elements are found at data + i × size; others by walking.
                if (transfer.BeginTransfer("data", kGenericMonoTypeName, nullptr, true) == SafeBinaryRead::kNotFound)
                    continue;
                RunNestedCommands(context, begin, n, instance);
                transfer.EndTransfer();
            }
        }
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
}

template<class TF>
void AppendNestedCommands(SerializationCommand& command, const SerializationCommandList& nested, SerializationCommandList& list)
{
    command.nestedCommandCount = int(nested.commands.size());
    list.commands.push_back(command);
    for (const SerializationCommand& c : nested.commands)
        list.commands.push_back(c);
}

// command holds the field's description; nothing is appended for a class
// that is not serialized inline.
template<class TF>
void BuildNestedClassCommands(const BuildContext& build, SerializationCommand& command, SerializationCommandList& list)
{
    const ScriptingFieldDescription& d = command.description;
    if (!IsNestedTypeCode(d.typeCode) || !IsSerializableNestedClass(d.fieldClass))
        return;
    SerializationCommandList nested;
    nested.depthLimitReported = list.depthLimitReported;
    const BuildContext inner{d.fieldClass, build.common, build.depth + 1, build.key, build.depthMessageLogged};
    BuildSerializationCommands<TF>(inner, nested, false);
    list.depthLimitReported |= nested.depthLimitReported;
    if (build.key.referencesOnly && nested.commands.empty())
        return;
    command.handler = &NestedBegin<TF>;
    AppendNestedCommands<TF>(command, nested, list);
}

// command is the prepared array command. A class array's flag is not merged
// into the enclosing list; the build's shared flag still logs the message once.
template<class TF>
void BuildClassArrayCommands(const BuildContext& build, SerializationCommand& command, SerializationCommandList& list)
{
    const ScriptingFieldDescription& d = command.description;
    if (!IsNestedTypeCode(d.valueTypeCode) || !IsSerializableNestedClass(d.valueClass))
        return;
    SerializationCommandList nested;
    const BuildContext inner{d.valueClass, build.common, build.depth + 1, build.key, build.depthMessageLogged};
    BuildSerializationCommands<TF>(inner, nested, false);
    if (build.key.referencesOnly && nested.commands.empty())
        return;
    command.elementHandler = &TransferClassArray<TF>;
    command.elementTypeName = scripting_class_get_name(d.valueClass);
    command.blockElementSize = BlockElementSize<TF>(d.valueClass, nested);
    AppendNestedCommands<TF>(command, nested, list);
}
