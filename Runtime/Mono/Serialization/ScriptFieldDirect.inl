// The direct handlers of the streamed kinds: string fields moved between the
// stream and managed memory without an engine string in between, and runs
// of number and engine-value fields moved as one block. Part of
// ScriptFieldSerialization.cpp's private namespace, included after the
// nested-class handlers (whose block sizes it shares).
//
// Collector: the holder is kept alive and in place by the caller for the
// whole transfer; a new string is filled before anything else allocates.

template<class TF>
void TransferStringFieldDirect(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    char* address = scriptfields::FieldAddress(d, context);
    TF& transfer = scriptfields::TransferOf<TF>(context);
    if constexpr (scriptfields::kIsStreamedWrite<TF>)
    {
        char text[scriptfields::kDirectStringUnits];
        const int length = scriptfields::NarrowAsciiString(*reinterpret_cast<MonoString**>(address), text, int(sizeof(text)));
        if (length < 0)
        {
            TransferStringField<TF>(command, context);
            return;
        }
        UInt32 count = UInt32(length);
        transfer.TransferBasicData(count);
        if (count != 0)
            transfer.GetCachedWriter().Write(text, count);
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
        MonoString* string;
        if (count <= UInt32(scriptfields::kDirectStringUnits))
        {
            char text[scriptfields::kDirectStringUnits];
            if (count != 0)
                cache.Read(text, count);
            transfer.Align();
            string = scriptfields::NewManagedString(text, count);
        }
        else
        {
            scriptfields::TempVector<char> text(count);
            cache.Read(text.data(), count);
            transfer.Align();
            string = scriptfields::NewManagedString(text.data(), count);
        }
        scriptfields::StoreReference(address, string);
    }
}

template<class TF>
void TransferFieldRun(const SerializationCommand& command, SerializationCommandContext& context)
{
    const ScriptingFieldDescription& d = command.description;
    TF& transfer = scriptfields::TransferOf<TF>(context);
    bool whole = context.holder != nullptr;
    if constexpr (scriptfields::kIsStreamedRead<TF>)
        whole = whole && transfer.GetCachedReader().BytesLeft() >= size_t(command.runBytes);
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
        transfer.GetCachedWriter().Write(scriptfields::FieldAddress(d, context), size_t(command.runBytes));
    context.current += command.runCommandCount;
    context.remaining = size_t(context.end - context.current);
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

// Starts loading the strings and arrays that the first commands of a
// streamed transfer will touch, so that their cache misses overlap instead
// of following one another. Only hints: nothing is read through them.
template<class TF>
void PrefetchReferencedData(const SerializationCommandContext& context)
{
    constexpr int kLookAhead = 16;
    constexpr int kArrayLines = 5;
    constexpr int kLine = 64;
    constexpr int kWrite = scriptfields::kIsStreamedRead<TF> ? 1 : 0;
    const SerializationCommand* c = context.current;
    for (int n = 0; c < context.end && n < kLookAhead; ++n)
    {
        if (c->handler == &ArrayFieldCommand<TF, true> && c->description.typeCode == kFieldTypeSZArray)
        {
            const char* array = *reinterpret_cast<char* const*>(scriptfields::FieldAddress(c->description, context));
            if (array != nullptr)
                for (int line = 0; line < kArrayLines; ++line)
                    __builtin_prefetch(array + line * kLine, kWrite);
        }
        else if (!kWrite && c->handler == &TransferStringFieldDirect<TF>)
            __builtin_prefetch(*reinterpret_cast<char* const*>(scriptfields::FieldAddress(c->description, context)));
        c += 1 + c->nestedCommandCount + c->runCommandCount;
    }
}
