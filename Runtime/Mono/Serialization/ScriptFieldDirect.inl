// The direct handlers of the streamed kinds: string fields moved between the
// stream and managed memory without an engine string in between, and runs
// of number and engine-value fields moved as one block. Part of
// ScriptFieldSerialization.cpp's private namespace, included after the
// nested-class handlers (whose block sizes it shares).
//
// Collector: the holder is kept alive and in place by the caller for the
// whole transfer; a new string is filled before anything else allocates.

template<class TF>
__attribute__((always_inline)) inline void TransferStringFieldDirect(const SerializationCommand& command,
                                                                     SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    char* address = scriptfields::FieldAddress(d, context);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        MonoString* string = *reinterpret_cast<MonoString**>(address);
        CachedWriter& cache = transfer.GetCachedWriter();
        const int units = scriptfields::ManagedStringLength(string);
        // Narrowed straight into the block when the count, the text and the
        // padding fit in it.
        if (units <= scriptfields::kDirectStringUnits)
            if (UInt8* room = cache.RoomInBlock(sizeof(UInt32) + size_t(units) + 3))
            {
                const int length = scriptfields::NarrowAsciiString(string, reinterpret_cast<char*>(room) + sizeof(UInt32), units);
                if (length >= 0)
                {
                    UInt32 count = UInt32(length);
                    if constexpr (scriptfields::kIsSwapping<TF>)
                        SwapEndianBytes(count);
                    std::memcpy(room, &count, sizeof(count));
                    cache.AdvanceAndAlign4(sizeof(UInt32) + size_t(length));
                    return;
                }
            }
        char text[scriptfields::kDirectStringUnits];
        const int length = scriptfields::NarrowAsciiString(string, text, int(sizeof(text)));
        if (length < 0)
        {
            TransferStringField<TF>(command, context);
            return;
        }
        UInt32 count = UInt32(length);
        transfer.TransferBasicData(count);
        if (count != 0)
            cache.Write(text, count);
        transfer.Align();
    }
    else
    {
        CachedReader& cache = transfer.GetCachedReader();
        // Text kept in a resource image is the generic reader's business.
        if (cache.GetActiveResourceImage() != kResourceImageInactive)
        {
            TransferStringField<TF>(command, context);
            return;
        }
        UInt32 count;
        transfer.TransferBasicData(count);
        // A length the data cannot hold reads as empty text.
        if (!scriptfields::CountFits(cache, count, 1))
            count = 0;
        MonoString* const current = *reinterpret_cast<MonoString**>(address);
        MonoString* string;
        if (const UInt8* inStream = cache.PeekInBlock(count))
        {
            // Made from the text where it lies in the stream.
            string = scriptfields::KeepOrNewManagedStringIn(context.domain, current, reinterpret_cast<const char*>(inStream), count);
            cache.Skip(count);
            transfer.Align();
        }
        else if (count <= UInt32(scriptfields::kDirectStringUnits))
        {
            char text[scriptfields::kDirectStringUnits];
            if (count != 0)
                cache.Read(text, count);
            transfer.Align();
            string = scriptfields::KeepOrNewManagedStringIn(context.domain, current, text, count);
        }
        else
        {
            scriptfields::TempVector<char> text(count);
            cache.Read(text.data(), count);
            transfer.Align();
            string = scriptfields::KeepOrNewManagedStringIn(context.domain, current, text.data(), count);
        }
        if (string != current)
            scriptfields::StoreReference(address, string);
    }
}

// A T[] field of the native-order streamed kinds in one handler: what
// ArrayFieldCommand and TransferPrimitiveArrayElements do for it (the same
// count checks, an array of another length replaced, the same one kept and
// filled in place), without the element context between them.
template<class TF, class T>
__attribute__((always_inline)) inline void PrimitiveArrayFieldDirect(const SerializationCommand& command,
                                                                     SerializationCommandContext& context)
{
    if (context.holder == nullptr)
        return;
    char* address = scriptfields::FieldAddress(command.description, context);
    MonoArray* const array = *reinterpret_cast<MonoArray**>(address);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        UInt32 count = array != nullptr ? UInt32(scriptfields::ArrayLength(array)) : 0u;
        transfer.TransferBasicData(count);
        if (count != 0)
            transfer.GetCachedWriter().Write(reinterpret_cast<const char*>(array) + kMonoArrayElementsOffset, size_t(count) * sizeof(T));
    }
    else
    {
        UInt32 count;
        transfer.TransferBasicData(count);
        CachedReader& cache = transfer.GetCachedReader();
        if (count > 0x7FFFFFFFu || !scriptfields::CountFits(cache, count, sizeof(T)))
            return;
        ScriptingArrayPair pair;
        if (array != nullptr)
            pair = {array, scriptfields::ArrayLength(array)};
        scriptfields::ResizePair(pair, command.description.valueClass, int(count), int(sizeof(T)));
        if (pair.count == -1)
            return;
        if (count != 0)
            cache.Read(ElementData<T>(pair.array), size_t(count) * sizeof(T));
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
        if (pair.array != array)
            scriptfields::StoreReference(address, pair.array);
        return;
    }
    if constexpr (sizeof(T) <= 2)
        transfer.Align();
}

// The element handlers PrimitiveArrayFieldDirect stands in for, one row a type.
#define VELKA_DIRECT_PRIMITIVE_ARRAYS(X) \
    X(SInt8, kSInt8Name)                 \
    X(UInt8, kUInt8Name)                 \
    X(SInt16, kSInt16Name)               \
    X(UInt16, kUInt16Name)               \
    X(SInt32, kIntName)                  \
    X(UInt32, kUIntName)                 \
    X(SInt64, kSInt64Name)               \
    X(UInt64, kUInt64Name)               \
    X(float, kFloatName)                 \
    X(double, kDoubleName)

// The one handler for an array command whose elements elementHandler moves;
// null where the generic pair of handlers stays.
template<class TF>
SerializationCommandHandler DirectPrimitiveArrayHandler(SerializationCommandHandler elementHandler)
{
    if constexpr (std::is_same_v<TF, StreamedBinaryRead<false>> || std::is_same_v<TF, StreamedBinaryWrite<false>>)
    {
#define VELKA_DIRECT_PRIMITIVE_ARRAY_ROW(T, name)                       \
    if (elementHandler == &TransferPrimitiveArrayElements<TF, T, name>) \
        return &PrimitiveArrayFieldDirect<TF, T>;
        VELKA_DIRECT_PRIMITIVE_ARRAYS(VELKA_DIRECT_PRIMITIVE_ARRAY_ROW)
#undef VELKA_DIRECT_PRIMITIVE_ARRAY_ROW
    }
    (void)elementHandler;
    return nullptr;
}

template<class TF>
bool IsDirectPrimitiveArrayHandler(SerializationCommandHandler handler)
{
#define VELKA_DIRECT_PRIMITIVE_ARRAY_ROW(T, name)     \
    if (handler == &PrimitiveArrayFieldDirect<TF, T>) \
        return true;
    VELKA_DIRECT_PRIMITIVE_ARRAYS(VELKA_DIRECT_PRIMITIVE_ARRAY_ROW)
#undef VELKA_DIRECT_PRIMITIVE_ARRAY_ROW
    return false;
}

template<class TF>
__attribute__((always_inline)) inline void TransferFieldRun(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    TF& transfer = scriptfields::TransferOf<TF>(context);
    bool whole = context.holder != nullptr;
    if constexpr (scriptfields::kIsStreamedRead<TF>)
        whole = whole && transfer.GetCachedReader().HasBytesLeft(size_t(command.runBytes));
    if (!whole)
    {
        // Field by field, so data that ends inside the run reads as before.
        command.fieldHandler(command, context);
        for (int i = 0; i < command.runCommandCount; ++i)
            context.current[i].handler(context.current[i], context);
    }
    else if constexpr (scriptfields::kIsStreamedRead<TF>)
        transfer.GetCachedReader().Read(scriptfields::FieldAddress(d, context), size_t(command.runBytes));
    else
    {
        CachedWriter& cache = transfer.GetCachedWriter();
        const char* from = scriptfields::FieldAddress(d, context);
        const size_t bytes = size_t(command.runBytes);
        // A run that fits the block is copied here, without the calls of a
        // general write.
        UInt8* room = bytes >= 16 && bytes <= 128 ? cache.RoomInBlock(bytes) : nullptr;
        if (room != nullptr)
        {
            scriptfields::CopyRun(room, from, bytes);
            cache.Advance(bytes);
        }
        else
            cache.Write(from, bytes);
    }
    context.current += command.runCommandCount;
    context.remaining = size_t(context.end - context.current);
}

// The native-order writer's loop: runs, strings and number arrays, what a
// script class's own fields mostly are, done here without a call each (the
// handlers inline); any other command called as ExecuteSerializationCommands
// calls it.
template<class TF>
void ExecuteDirectWriteCommands(SerializationCommandContext& context)
{
    while (context.current != context.end)
    {
        const SerializationCommand& command = *context.current;
        ++context.current;
        context.remaining = size_t(context.end - context.current);
        const SerializationCommandHandler handler = command.handler;
        if (handler == &TransferFieldRun<TF>)
            TransferFieldRun<TF>(command, context);
        else if (handler == &TransferStringFieldDirect<TF>)
            TransferStringFieldDirect<TF>(command, context);
#define VELKA_DIRECT_PRIMITIVE_ARRAY_ROW(T, name) \
    else if (handler == &PrimitiveArrayFieldDirect<TF, T>) PrimitiveArrayFieldDirect<TF, T>(command, context);
        VELKA_DIRECT_PRIMITIVE_ARRAYS(VELKA_DIRECT_PRIMITIVE_ARRAY_ROW)
#undef VELKA_DIRECT_PRIMITIVE_ARRAY_ROW
        else handler(command, context);
    }
}

// Joins the list's runs of fields whose stored bytes are their memory, back
// to back. Only the commands of the script class itself: nested heads and
// class arrays keep their element commands as they are (their block sizes
// and stored-size bounds read those commands).
template<class TF>
void JoinFieldRuns(SerializationCommandList& list)
{
    if constexpr (std::is_same_v<TF, StreamedBinaryRead<false>> || std::is_same_v<TF, StreamedBinaryWrite<false>>)
    {
        SerializationCommand* commands = list.commands.data();
        const size_t count = list.commands.size();
        const auto opaque = [](const SerializationCommand& c) { return c.handler == &NestedBegin<TF> || c.elementHandler != nullptr; };
        size_t i = 0;
        while (i < count)
        {
            SerializationCommand& head = commands[i];
            if (opaque(head))
            {
                i += 1 + size_t(head.nestedCommandCount);
                continue;
            }
            int bytes = BlockFieldSize<TF>(head.handler);
            size_t next = i + 1;
            if (bytes != 0)
                while (next < count && !opaque(commands[next]))
                {
                    const int size = BlockFieldSize<TF>(commands[next].handler);
                    if (size == 0 || commands[next].description.offset != head.description.offset + bytes)
                        break;
                    bytes += size;
                    ++next;
                }
            if (next - i > 1)
            {
                head.fieldHandler = head.handler;
                head.handler = &TransferFieldRun<TF>;
                head.runCommandCount = int(next - i - 1);
                head.runBytes = bytes;
            }
            i = next;
        }
    }
}

// Finds the strings and arrays that the first commands of a streamed
// transfer will touch (a read compares a string with the text it reads), so that the transfer can start loading them all at
// once and their cache misses overlap instead of following one another.
template<class TF>
void PlanPrefetch(SerializationCommandList& list)
{
    constexpr int kLookAhead = 16;
    constexpr int kArrayLines = 5;
    static_assert(kLookAhead <= int(sizeof(list.prefetch) / sizeof(list.prefetch[0])));
    list.prefetchCount = 0;
    list.holderBytes = 0;
    const SerializationCommand* c = list.commands.begin();
    const SerializationCommand* end = list.commands.end();
    for (const SerializationCommand* top = c; top < end; top += 1 + top->nestedCommandCount + top->runCommandCount)
        list.holderBytes = std::max(list.holderBytes, top->description.offset + std::max(top->runBytes, int(sizeof(void*))));
    for (int n = 0; c < end && n < kLookAhead; ++n)
    {
        int lines = 0;
        if (c->description.typeCode == kFieldTypeSZArray &&
            (c->handler == &ArrayFieldCommand<TF, true> || IsDirectPrimitiveArrayHandler<TF>(c->handler)))
            lines = kArrayLines;
        else if (c->handler == &TransferStringFieldDirect<TF>)
            lines = 1;
        if (lines != 0)
            list.prefetch[list.prefetchCount++] = {c->description.offset, lines};
        c += 1 + c->nestedCommandCount + c->runCommandCount;
    }
}

// Only hints: nothing is read through them. Behaviours made one after
// another tend to lie a steady distance apart, and so do their strings and
// arrays, each kind its own distance; one past a page hides that from the
// processor's own prefetcher. Where a thread's last transfers met the same
// distance twice running, the holder and data that far ahead are asked for
// instead of the current ones, which were asked for that many transfers
// ago. A kind that climbs by little more than the lines read is streamed by
// the processor itself, and hints there only cost. Each kind's first line
// is also asked for much further on: a few transfers ahead does not always
// cover a page walk and a miss together (measured: asking for it only once
// a page was not enough, and all the lines that far on was slower).
template<class TF>
void PrefetchReferencedData(const SerializationCommandList& list, const char* holder)
{
    constexpr int kLine = 64;
    constexpr int kWrite = scriptfields::kIsStreamedRead<TF> ? 1 : 0;
    constexpr intptr_t kAhead = 4;
    constexpr intptr_t kFarAhead = 32;
    constexpr int kEntries = int(sizeof(list.prefetch) / sizeof(list.prefetch[0]));
    struct Stride
    {
        uintptr_t last = 0;
        intptr_t distance = 0;

        // Whether at lies the same distance on as the last one did from its
        // own last.
        bool Steady(uintptr_t at)
        {
            const intptr_t now = intptr_t(at - last);
            const bool steady = now == distance && now != 0;
            last = at;
            distance = now;
            return steady;
        }
        uintptr_t Ahead() const { return last + uintptr_t(distance * kAhead); }
        void FarAhead() const { __builtin_prefetch(reinterpret_cast<const void*>(last + uintptr_t(distance * kFarAhead)), kWrite); }
        bool Streamed(int bytes) const { return distance > 0 && distance <= intptr_t(bytes) + kLine; }
    };
    thread_local Stride s_Holder;
    thread_local Stride s_Data[kEntries];
    const auto prefetchLines = [](uintptr_t at, int lines) {
        for (int line = 0; line < lines; ++line)
            __builtin_prefetch(reinterpret_cast<const void*>(at + uintptr_t(line * kLine)), kWrite);
    };
    if (s_Holder.Steady(reinterpret_cast<uintptr_t>(holder)) && !s_Holder.Streamed(list.holderBytes))
    {
        const uintptr_t next = s_Holder.Ahead();
        prefetchLines(next & ~uintptr_t(kLine - 1), int(((next & uintptr_t(kLine - 1)) + uintptr_t(list.holderBytes) + kLine - 1) / kLine));
        s_Holder.FarAhead();
    }
    for (int i = 0; i < list.prefetchCount; ++i)
    {
        const char* data = *reinterpret_cast<char* const*>(holder + list.prefetch[i].offset);
        if (data == nullptr)
            continue;
        const int lines = list.prefetch[i].lines;
        if (!s_Data[i].Steady(reinterpret_cast<uintptr_t>(data)))
            prefetchLines(reinterpret_cast<uintptr_t>(data), lines);
        else if (!s_Data[i].Streamed(lines * kLine))
        {
            prefetchLines(s_Data[i].Ahead(), lines);
            s_Data[i].FarAhead();
        }
    }
}
