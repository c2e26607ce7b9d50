// The direct field handlers (strings, arrays and runs of numbers moved
// straight between the stream and managed memory) against the generic
// per-field handlers, on the same managed objects: what each writes, and
// what each reads back into a fresh instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldDirect.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;
using ScriptFieldTest::CommandNames;
using ScriptFieldTest::StringOf;

// Sets the handler family for the lists built while it lives.
class DirectAccessScope
{
public:
    explicit DirectAccessScope(bool enabled) : m_Was(ScriptFieldDirectAccess()) { SetScriptFieldDirectAccess(enabled); }
    ~DirectAccessScope() { SetScriptFieldDirectAccess(m_Was); }
    DirectAccessScope(const DirectAccessScope&) = delete;
    DirectAccessScope& operator=(const DirectAccessScope&) = delete;

private:
    bool m_Was;
};

// A managed instance held by a handle: the collector may move it between
// transfers, so its address is asked for each time.
class HeldInstance
{
public:
    explicit HeldInstance(MonoClass* klass)
    {
        MonoObject* object = scripting_object_new(klass);
        if (object != nullptr)
            Scripting::RunDefaultConstructorLogged(object);
        m_Handle = object != nullptr ? scripting_gchandle_new(object) : 0;
    }
    ~HeldInstance()
    {
        if (m_Handle != 0)
            scripting_gchandle_free(m_Handle);
    }
    HeldInstance(const HeldInstance&) = delete;
    HeldInstance& operator=(const HeldInstance&) = delete;
    MonoObject* Get() const { return m_Handle != 0 ? scripting_gchandle_get_target(m_Handle) : nullptr; }

private:
    uint32_t m_Handle = 0;
};

// The bytes body writes through a streamed writer, with the direct
// handlers allowed or not.
template<bool kSwap, class Body>
SerializeByteArray WriteStream(bool direct, Body body)
{
    DirectAccessScope access(direct);
    SerializeByteArray bytes;
    ByteArrayCacheWriter sink(bytes);
    StreamedBinaryWrite<kSwap> writer;
    CachedWriter& cached = writer.Init(0, BuildTargetSelection::NoTarget());
    cached.Open(sink);
    body(writer, cached);
    cached.Close();
    return bytes;
}

// Only the script fields, with lists built for this transfer (no cache) or
// taken from cache.
template<bool kSwap>
SerializeByteArray WriteDirectOrGeneric(const HeldInstance& held, bool direct, MonoScriptCache* cache = nullptr)
{
    return WriteStream<kSwap>(direct, [&](StreamedBinaryWrite<kSwap>& writer, CachedWriter&) {
        MonoObject* object = held.Get();
        TransferScriptingFields(writer, object, scripting_object_get_class(object), cache);
    });
}

template<bool kSwap>
void ReadDirectOrGeneric(const HeldInstance& held, const SerializeByteArray& bytes, bool direct, MonoScriptCache* cache = nullptr)
{
    DirectAccessScope access(direct);
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cached = reader.Init(0);
    cached.Open(source, 0, bytes.size());
    MonoObject* object = held.Get();
    TransferScriptingFields(reader, object, scripting_object_get_class(object), cache);
    cached.Close();
}

// A cut stream read into fresh instances of klass both ways: the direct
// reader logs the generic one's errors and leaves the same fields behind.
void ExpectCutReadsAlike(MonoClass* klass, const SerializeByteArray& part)
{
    HeldInstance byGeneric(klass);
    HeldInstance byDirect(klass);
    LogCapture genericLog;
    ReadDirectOrGeneric<false>(byGeneric, part, false);
    const Strings genericErrors = genericLog.Messages(LogType_Error);
    LogCapture directLog;
    ReadDirectOrGeneric<false>(byDirect, part, true);
    EXPECT_EQ(directLog.Messages(LogType_Error), genericErrors);
    EXPECT_EQ(WriteDirectOrGeneric<false>(byDirect, false), WriteDirectOrGeneric<false>(byGeneric, false));
}

// A byte array handed out in 16-byte blocks and never in one piece: the
// strings, arrays and runs of numbers read from it cross its blocks.
class SmallBlockSource : public CacheReaderBase
{
public:
    explicit SmallBlockSource(const SerializeByteArray& bytes) : m_Bytes(bytes) {}
    void ReadUncached(void* destination, size_t position, size_t size) override { ReadThroughBlocks(*this, destination, position, size); }
    void AcquireBlock(size_t block, UInt8** start, UInt8** end) override
    {
        const size_t begin = block * kBlock;
        *start = begin < m_Bytes.size() ? const_cast<UInt8*>(m_Bytes.data()) + begin : nullptr;
        *end = *start != nullptr ? *start + std::min(kBlock, m_Bytes.size() - begin) : nullptr;
    }
    void ReleaseBlock(size_t) override {}
    size_t BlockSize() const override { return kBlock; }
    const char* PathName() const override { return "MemoryStream"; }
    size_t Length() const override { return m_Bytes.size(); }

private:
    static constexpr size_t kBlock = 16;
    const SerializeByteArray& m_Bytes;
};

struct DirectCase
{
    const char* nameSpace;
    const char* name;
    // Whether the class has Fill(Object), which replaces its initial values.
    bool fill;
};

// Every field kind the handlers know: each number, enums, strings, the
// engine values, arrays and lists of each, nested classes and structs and
// arrays of them, references, the wrapper classes.
const DirectCase kDirectCases[] = {
    {"DirectFields", "Numbers", true}, {"DirectFields", "Texts", true},    {"DirectFields", "Values", true},
    {"DirectFields", "Arrays", true},  {"DirectFields", "Nested", true},   {"DirectFields", "References", true},
    {"Fields", "Primitives", false},   {"Fields", "Collections", false},   {"Fields", "ValueArrays", false},
    {"Fields", "Wrappers", false},     {"Fields", "WrapperArrays", false}, {"Fields", "Bench", false},
    {"Fields", "ItemBench", false},    {"NestedFields", "Holder", false},
};

class ScriptFieldDirectTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ScriptComponentTest::SetUp());
        m_Target = ScriptComponentTest::NewGameObject("field target");
        ASSERT_NE(m_Target, nullptr);
    }
    void TearDown() override
    {
        if (m_Target != nullptr)
            DestroyObjectHighLevel(m_Target, true);
    }

    static MonoClass* ClassOf(const DirectCase& c)
    {
        MonoClass* klass = GetMonoManager().GetMonoClass(c.name, c.nameSpace);
        EXPECT_NE(klass, nullptr) << c.nameSpace << "." << c.name;
        return klass;
    }

    // The class's other values, with references to the target's Transform.
    void Fill(const HeldInstance& held, MonoClass* klass) const
    {
        const ScriptingMethodMono fill = FindScriptingMethod(klass, "Fill", 1, 0);
        ASSERT_FALSE(fill.IsNull());
        ScriptingInvocation invocation(fill);
        invocation.object = held.Get();
        invocation.AddObject(Scripting::ScriptingWrapperFor(m_Target->QueryComponent<Transform>()));
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
    }

    template<bool kSwap>
    void ExpectBothHandlerFamiliesAgree(const DirectCase& c)
    {
        MonoClass* klass = ClassOf(c);
        ASSERT_NE(klass, nullptr);
        HeldInstance source(klass);
        ASSERT_NE(source.Get(), nullptr);
        if (c.fill)
            Fill(source, klass);

        const SerializeByteArray generic = WriteDirectOrGeneric<kSwap>(source, false);
        ASSERT_FALSE(generic.empty());
        EXPECT_EQ(WriteDirectOrGeneric<kSwap>(source, true), generic);

        // Read into instances that still hold their initial values, then
        // written by the generic writer: the same values, and the source's.
        HeldInstance byGeneric(klass);
        HeldInstance byDirect(klass);
        ReadDirectOrGeneric<kSwap>(byGeneric, generic, false);
        ReadDirectOrGeneric<kSwap>(byDirect, generic, true);
        EXPECT_EQ(WriteDirectOrGeneric<kSwap>(byDirect, false), WriteDirectOrGeneric<kSwap>(byGeneric, false));
        EXPECT_EQ(WriteDirectOrGeneric<kSwap>(byDirect, false), generic);

        // The lists cached for the class, as a behaviour's transfers use them.
        MonoScriptCache cache;
        cache.klass = klass;
        HeldInstance byCached(klass);
        ReadDirectOrGeneric<kSwap>(byCached, generic, true, &cache);
        EXPECT_EQ(WriteDirectOrGeneric<kSwap>(byCached, true, &cache), generic);
    }

    // The generic writer's bytes read by the direct handlers from a source
    // of small blocks: what the source's instance holds, as the generic
    // writer sees it again.
    template<bool kSwap>
    void ExpectReadsAcrossBlocksKeepEveryValue(const DirectCase& c)
    {
        MonoClass* klass = ClassOf(c);
        ASSERT_NE(klass, nullptr);
        HeldInstance source(klass);
        ASSERT_NE(source.Get(), nullptr);
        if (c.fill)
            Fill(source, klass);
        const SerializeByteArray bytes = WriteDirectOrGeneric<kSwap>(source, false);
        ASSERT_FALSE(bytes.empty());
        DirectAccessScope access(true);
        MonoScriptCache cache;
        cache.klass = klass;
        HeldInstance read(klass);
        SmallBlockSource blocks(bytes);
        StreamedBinaryRead<kSwap> reader;
        CachedReader& cached = reader.Init(0);
        cached.Open(blocks, 0, bytes.size());
        MonoObject* object = read.Get();
        TransferScriptingFields(reader, object, klass, kSwap ? nullptr : &cache);
        EXPECT_EQ(cached.Close(), bytes.size());
        EXPECT_EQ(WriteDirectOrGeneric<kSwap>(read, false), bytes);
    }

    Velka::GameObject* m_Target = nullptr;
};

TEST_F(ScriptFieldDirectTests, DirectAndGenericHandlersWriteAndReadTheSameFieldsOfEveryKind)
{
    LogCapture log;
    for (const DirectCase& c : kDirectCases)
    {
        SCOPED_TRACE(std::string(c.nameSpace) + "." + c.name);
        ExpectBothHandlerFamiliesAgree<false>(c);
        ExpectBothHandlerFamiliesAgree<true>(c);
    }
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
}

TEST_F(ScriptFieldDirectTests, FieldsCrossingTheSourcesBlocksReadAsFromOneBlock)
{
    LogCapture log;
    for (const DirectCase& c : kDirectCases)
    {
        SCOPED_TRACE(std::string(c.nameSpace) + "." + c.name);
        ExpectReadsAcrossBlocksKeepEveryValue<false>(c);
        ExpectReadsAcrossBlocksKeepEveryValue<true>(c);
    }
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
}

TEST_F(ScriptFieldDirectTests, EveryStringReadsBackAsTheGenericReaderReadsIt)
{
    const DirectCase texts{"DirectFields", "Texts", true};
    MonoClass* klass = ClassOf(texts);
    ASSERT_NE(klass, nullptr);
    HeldInstance source(klass);
    Fill(source, klass);
    const SerializeByteArray bytes = WriteDirectOrGeneric<false>(source, false);
    HeldInstance byGeneric(klass);
    HeldInstance byDirect(klass);
    ReadDirectOrGeneric<false>(byGeneric, bytes, false);
    ReadDirectOrGeneric<false>(byDirect, bytes, true);
    for (const char* name : {"plain", "accented", "empty", "missing", "withNul", "exactlyFull", "longAscii", "longOther"})
        EXPECT_EQ(StringOf(byDirect.Get(), name), StringOf(byGeneric.Get(), name)) << name;
    // Text outside ASCII and past the direct buffer survives the trip; a
    // null string is read as the empty one and text ends at its first NUL.
    EXPECT_EQ(StringOf(byDirect.Get(), "accented"), "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(StringOf(byDirect.Get(), "longAscii"), std::string(300, 'a') + "end");
    EXPECT_EQ(StringOf(byDirect.Get(), "exactlyFull"), std::string(256, 'f'));
    EXPECT_EQ(StringOf(byDirect.Get(), "missing"), "");
    EXPECT_EQ(StringOf(byDirect.Get(), "withNul"), "before");
}

TEST_F(ScriptFieldDirectTests, OnlyTheDirectListsJoinAdjacentNumbersIntoRuns)
{
    MonoClass* klass = ClassOf({"DirectFields", "Numbers", true});
    ASSERT_NE(klass, nullptr);
    SerializationCommandList direct;
    SerializationCommandList generic;
    {
        DirectAccessScope access(true);
        BuildSerializationCommandList(klass, {1, 0}, direct);
    }
    {
        DirectAccessScope access(false);
        BuildSerializationCommandList(klass, {1, 0}, generic);
    }
    // The same commands in the same order; only the direct list has run heads.
    EXPECT_EQ(CommandNames(direct), CommandNames(generic));
    int runs = 0;
    for (size_t i = 0; i < direct.commands.size(); ++i)
    {
        const SerializationCommand& head = direct.commands[i];
        EXPECT_EQ(generic.commands[i].runCommandCount, 0);
        if (head.runCommandCount == 0)
            continue;
        ++runs;
        // The run covers its fields back to back from the head's offset.
        ASSERT_LE(i + size_t(head.runCommandCount), direct.commands.size() - 1);
        const SerializationCommand& tail = direct.commands[i + size_t(head.runCommandCount)];
        EXPECT_GT(tail.description.offset, head.description.offset);
        EXPECT_LE(tail.description.offset + 4, head.description.offset + head.runBytes);
        EXPECT_EQ(head.fieldHandler, generic.commands[i].handler) << head.description.name;
    }
    EXPECT_GE(runs, 1);
    // The byte-swapping kinds move every field on its own.
    SerializationCommandList swapped;
    BuildSerializationCommandList(klass, {2, 0}, swapped);
    for (const SerializationCommand& command : swapped.commands)
        EXPECT_EQ(command.runCommandCount, 0) << command.description.name;
}

TEST_F(ScriptFieldDirectTests, DataEndingInsideARunReadsAsTheFieldsOneByOne)
{
    MonoClass* klass = ClassOf({"DirectFields", "Numbers", true});
    ASSERT_NE(klass, nullptr);
    HeldInstance source(klass);
    Fill(source, klass);
    const SerializeByteArray whole = WriteDirectOrGeneric<false>(source, false);
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ExpectCutReadsAlike(klass, SerializeByteArray(whole.begin(), whole.begin() + ptrdiff_t(cut)));
    }
}
// A string field read again: the direct reader keeps the string the field
// holds when the stored text is what it would make (plain ASCII, the same
// units), and otherwise stores a new one; either way the field reads as the
// generic reader leaves it. Seeded random texts, read from one block and
// from small blocks (the text copied out of the stream).
TEST_F(ScriptFieldDirectTests, AStringReadWithTheTextItHoldsKeepsItsString)
{
    MonoClass* klass = ClassOf({"Fields", "Bench", false});
    ASSERT_NE(klass, nullptr);
    const auto setLabel = [](const HeldInstance& held, const std::string* text) {
        MonoObject* object = held.Get();
        MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), "label");
        MonoString* string = text != nullptr ? scripting_string_new_len(text->data(), int(text->size())) : nullptr;
        monoapi::mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + scripting_field_get_offset(field),
                                                reinterpret_cast<MonoObject*>(string));
    };
    const auto label = [](const HeldInstance& held) { return ScriptFieldTest::FieldValueOf<MonoString*>(held.Get(), "label"); };

    struct Pair
    {
        std::string held;
        std::string stored;
        bool heldNull = false;
    };
    std::vector<Pair> pairs = {
        {"a behaviour", "a behaviour"},
        {"a behaviour", "a behaviouR"},
        {"a behaviour", "a behaviou"},
        {"", ""},
        {"", "", true},
        {"x", "x", true},
        {"h\xC3\xA9llo", "h\xC3\xA9llo"},
        {std::string(300, 'q'), std::string(300, 'q')},
        {std::string(300, 'q'), std::string(299, 'q') + "r"},
    };
    std::mt19937 random(20261230u);
    const std::string alphabet[] = {"a", "b", "z", " ", "0", "~", "\x7F", "\xC3\xA9", "\xE2\x82\xAC"};
    for (int i = 0; i < 200; ++i)
    {
        Pair pair;
        const int length = int(random() % 40) + (i % 10 == 0 ? 270 : 0);
        for (int c = 0; c < length; ++c)
            pair.held += alphabet[random() % (i % 3 == 0 ? 7 : 9)];
        pair.stored = pair.held;
        switch (random() % 4)
        {
        case 0: pair.stored += "a"; break;
        case 1:
        {
            // One ASCII unit changed, keeping the text valid UTF-8.
            const size_t at = pair.stored.empty() ? 0 : random() % pair.stored.size();
            if (at < pair.stored.size() && static_cast<unsigned char>(pair.stored[at]) < 0x80)
                pair.stored[at] ^= 1;
            else
                pair.stored += "b";
            break;
        }
        default: break;
        }
        pairs.push_back(pair);
    }

    int kept = 0, replaced = 0;
    for (bool smallBlocks : {false, true})
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            const Pair& pair = pairs[i];
            SCOPED_TRACE("case " + std::to_string(i) + (smallBlocks ? " from small blocks" : ""));
            HeldInstance source(klass);
            setLabel(source, &pair.stored);
            const SerializeByteArray bytes = WriteDirectOrGeneric<false>(source, false);
            HeldInstance byGeneric(klass);
            HeldInstance byDirect(klass);
            setLabel(byGeneric, pair.heldNull ? nullptr : &pair.held);
            setLabel(byDirect, pair.heldNull ? nullptr : &pair.held);
            // Held by a handle: the collector may move it during the read.
            const uint32_t before = label(byDirect) != nullptr ? scripting_gchandle_new(reinterpret_cast<MonoObject*>(label(byDirect))) : 0;
            ReadDirectOrGeneric<false>(byGeneric, bytes, false);
            {
                DirectAccessScope access(true);
                ByteArrayCacheReader whole(bytes);
                SmallBlockSource blocks(bytes);
                StreamedBinaryRead<false> reader;
                CachedReader& cached = reader.Init(0);
                cached.Open(smallBlocks ? static_cast<CacheReaderBase&>(blocks) : whole, 0, bytes.size());
                MonoObject* object = byDirect.Get();
                TransferScriptingFields(reader, object, klass, nullptr);
                EXPECT_EQ(cached.Close(), bytes.size());
            }
            const std::string read = StringOf(byGeneric.Get(), "label");
            EXPECT_EQ(StringOf(byDirect.Get(), "label"), read);
            EXPECT_EQ(read, pair.stored);
            const bool ascii =
                std::all_of(pair.stored.begin(), pair.stored.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            const bool keep = !pair.heldNull && ascii && pair.held == pair.stored;
            const bool same = before != 0 && reinterpret_cast<MonoObject*>(label(byDirect)) == scripting_gchandle_get_target(before);
            EXPECT_EQ(same, keep) << pair.held << " / " << pair.stored;
            (keep ? kept : replaced) += 1;
            EXPECT_EQ(WriteDirectOrGeneric<false>(byDirect, false), bytes);
            if (before != 0)
                scripting_gchandle_free(before);
        }
    // Both outcomes came up often.
    EXPECT_GT(kept, 50);
    EXPECT_GT(replaced, 50);
}
// A run of fields written in place: every length a run copied that way can
// have, from and to every alignment, leaves the source's bytes and nothing
// past them.
TEST(ScriptFieldRunCopy, CopiesEveryLengthAsMemcpyDoes)
{
    std::mt19937 random(5u);
    std::vector<char> source(160), expected(176), copied(176);
    for (size_t bytes = 16; bytes <= 128; ++bytes)
        for (size_t from = 0; from < 16; from += 3)
            for (size_t to = 0; to < 16; to += 5)
            {
                for (char& c : source)
                    c = char(random());
                for (size_t i = 0; i < expected.size(); ++i)
                    expected[i] = copied[i] = char(random());
                std::memcpy(expected.data() + to, source.data() + from, bytes);
                scriptfields::CopyRun(copied.data() + to, source.data() + from, bytes);
                ASSERT_EQ(copied, expected) << bytes << " bytes from " << from << " to " << to;
            }
}

// Seeded random labels of every length the writer treats apart (short,
// across the 8-unit steps, near and past the direct buffer, past the
// stream's block) and of every kind of unit (plain ASCII; NUL, 0x7F and
// the units above it, U+0080 the first that is no longer one byte): the
// direct writer writes the generic writer's bytes, in both byte orders.
TEST_F(ScriptFieldDirectTests, RandomStringsWriteAsTheGenericWriterWritesThem)
{
    MonoClass* klass = ClassOf({"Fields", "Bench", false});
    ASSERT_NE(klass, nullptr);
    MonoClassField* field = scripting_class_get_field_from_name(klass, "label");
    ASSERT_NE(field, nullptr);
    std::mt19937 random(20261231u);
    const char16_t kUnusualUnits[] = {0, 0x7F, 0x80, 0x81, 0xE9, 0xFF, 0x100, 0x20AC, 0xD800, 0xFFFF};
    int plain = 0;
    for (int i = 0; i < 400; ++i)
    {
        const int length = i % 4 == 3 ? 200 + int(random() % 100) : int(random() % 40);
        std::u16string units;
        for (int c = 0; c < length; ++c)
            units += char16_t(' ' + random() % 95);
        // Most texts plain; the others with one or two unusual units.
        const int unusual = length == 0 || i % 3 == 0 ? 0 : int(random() % 3);
        for (int o = 0; o < unusual; ++o)
            units[random() % units.size()] = kUnusualUnits[random() % std::size(kUnusualUnits)];
        plain += unusual == 0 ? 1 : 0;
        SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(length) + " units");
        HeldInstance source(klass);
        MonoString* string = monoapi::mono_string_new_utf16(monoapi::mono_domain_get(), units.data(), int32_t(units.size()));
        monoapi::mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(source.Get()) + scripting_field_get_offset(field),
                                                reinterpret_cast<MonoObject*>(string));
        EXPECT_EQ(WriteDirectOrGeneric<false>(source, true), WriteDirectOrGeneric<false>(source, false));
        EXPECT_EQ(WriteDirectOrGeneric<true>(source, true), WriteDirectOrGeneric<true>(source, false));
    }
    EXPECT_GT(plain, 100);
}

// Behaviours of Fields.Bench written one after another into one stream that
// starts at every 4-byte offset of a block, so that their runs, strings and
// arrays meet the block's end at every point: seeded random values drawn
// from the floats a copy could alter (NaNs of both signs, -0, infinities,
// denormals), texts that are empty, missing, plain, long, or with units
// past ASCII or NUL, and arrays missing or of lengths around a block. The
// class's cached direct list writes the generic writer's bytes.
TEST_F(ScriptFieldDirectTests, BehavioursWrittenFromEveryBlockOffsetWriteAsTheGenericWriterWritesThem)
{
    MonoClass* klass = ClassOf({"Fields", "Bench", false});
    ASSERT_NE(klass, nullptr);
    MonoClassField* label = scripting_class_get_field_from_name(klass, "label");
    MonoClassField* samples = scripting_class_get_field_from_name(klass, "samples");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(samples, nullptr);
    MonoClass* floatClass = scripting_type_get_class(scripting_field_get_type(samples));
    const uint32_t kFloatBits[] = {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0x80000000u, 0x00000000u,
                                   0x7F800000u, 0xFF800000u, 0x00000001u, 0x807FFFFFu};
    const std::u16string kUnusual[] = {u"\u00E9", u"\u20AC", u"\xD800", std::u16string(1, u'\0'), u"\u007F"};
    const int kLengths[] = {-1, 0, 1, 15, 16, 63, 64, 65, 200};
    std::mt19937 random(20270102u);
    const auto floatBits = [&] { return random() % 2 == 0 ? kFloatBits[random() % std::size(kFloatBits)] : uint32_t(random()); };

    std::vector<std::unique_ptr<HeldInstance>> held;
    for (int i = 0; i < 48; ++i)
    {
        held.push_back(std::make_unique<HeldInstance>(klass));
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
            ScriptFieldTest::FieldOf<uint32_t>(held.back()->Get(), name) = floatBits();
        MonoString* text = nullptr;
        if (i % 8 != 7)
        {
            std::u16string units;
            const int length = i % 6 == 5 ? 240 + int(random() % 40) : int(random() % 24);
            for (int c = 0; c < length; ++c)
                units += char16_t('!' + random() % 94);
            if (i % 3 == 0 && length != 0)
                units.replace(random() % units.size(), 1, kUnusual[random() % std::size(kUnusual)]);
            text = monoapi::mono_string_new_utf16(monoapi::mono_domain_get(), units.data(), int32_t(units.size()));
        }
        monoapi::mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(held.back()->Get()) + scripting_field_get_offset(label),
                                                reinterpret_cast<MonoObject*>(text));
        MonoArray* array = nullptr;
        if (const int length = kLengths[random() % std::size(kLengths)]; length >= 0)
        {
            array = scripting_array_new(floatClass, 4, length);
            for (int e = 0; e < length; ++e)
            {
                const uint32_t bits = floatBits();
                std::memcpy(scripting_array_element_ptr(array, e, 4), &bits, sizeof(bits));
            }
        }
        monoapi::mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(held.back()->Get()) + scripting_field_get_offset(samples),
                                                reinterpret_cast<MonoObject*>(array));
    }

    MonoScriptCache cache;
    cache.klass = klass;
    const auto writeAll = [&](size_t offset, bool direct) {
        return WriteStream<false>(direct, [&](StreamedBinaryWrite<false>& writer, CachedWriter& cached) {
            const std::vector<UInt8> head(offset, 0xEE);
            if (!head.empty())
                cached.Write(head.data(), head.size());
            for (const std::unique_ptr<HeldInstance>& instance : held)
                TransferScriptingFields(writer, instance->Get(), klass, direct ? &cache : nullptr);
        });
    };
    for (size_t offset = 0; offset < kMemoryCacheBlockSize; offset += 4)
    {
        SCOPED_TRACE("from offset " + std::to_string(offset));
        const SerializeByteArray generic = writeAll(offset, false);
        ASSERT_GT(generic.size(), offset + held.size() * 40);
        EXPECT_EQ(writeAll(offset, true), generic);
    }
}

// The number arrays of DirectFields.Arrays with seeded random lengths and
// values (or none): the direct handlers write what the generic ones write,
// read into instances holding arrays of other lengths, of the same length
// or none, leave what the generic ones leave (the same array kept where the
// generic reader keeps it), and data cut short reads as the generic reader
// reads it, with the same messages.
TEST_F(ScriptFieldDirectTests, RandomNumberArraysMoveAsTheGenericHandlersMoveThem)
{
    MonoClass* klass = ClassOf({"DirectFields", "Arrays", true});
    ASSERT_NE(klass, nullptr);
    struct ArrayField
    {
        const char* name;
        int elementSize;
    };
    const ArrayField kFields[] = {{"ints", 4},  {"floats", 4}, {"doubles", 8}, {"longs", 8},
                                  {"bytes", 1}, {"flags", 1},  {"shorts", 2},  {"letters", 2}};
    std::mt19937 random(77u);
    // -1: no array.
    const auto fill = [&](const HeldInstance& held, const std::vector<int>& lengths) {
        for (size_t f = 0; f < std::size(kFields); ++f)
        {
            MonoObject* object = held.Get();
            MonoClassField* field = scripting_class_get_field_from_name(klass, kFields[f].name);
            ASSERT_NE(field, nullptr) << kFields[f].name;
            MonoArray* array = nullptr;
            if (lengths[f] >= 0)
            {
                MonoClass* element = scripting_type_get_class(scripting_field_get_type(field));
                array = scripting_array_new(element, kFields[f].elementSize, lengths[f]);
                uint8_t* data = reinterpret_cast<uint8_t*>(scripting_array_element_ptr(array, 0, kFields[f].elementSize));
                for (int i = 0; i < lengths[f] * kFields[f].elementSize; ++i)
                    data[i] = std::string(kFields[f].name) == "flags" ? uint8_t(random() & 1) : uint8_t(random());
                object = held.Get();
            }
            monoapi::mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + scripting_field_get_offset(field),
                                                    reinterpret_cast<MonoObject*>(array));
        }
    };
    const auto randomLengths = [&] {
        std::vector<int> lengths;
        for (size_t f = 0; f < std::size(kFields); ++f)
            lengths.push_back(random() % 5 == 0 ? -1 : int(random() % 70));
        return lengths;
    };
    const auto arrayOf = [&](const HeldInstance& held, const char* name) {
        return reinterpret_cast<MonoObject*>(ScriptFieldTest::FieldValueOf<MonoArray*>(held.Get(), name));
    };

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        HeldInstance source(klass);
        const std::vector<int> lengths = randomLengths();
        fill(source, lengths);
        const SerializeByteArray generic = WriteDirectOrGeneric<false>(source, false);
        EXPECT_EQ(WriteDirectOrGeneric<false>(source, true), generic);

        // Each field held either at the stored length or at another one.
        std::vector<int> held = randomLengths();
        for (size_t f = 0; f < held.size(); ++f)
            if (random() % 2 == 0)
                held[f] = lengths[f];
        HeldInstance byGeneric(klass);
        HeldInstance byDirect(klass);
        const uint32_t seed = random();
        random.seed(seed);
        fill(byGeneric, held);
        random.seed(seed);
        fill(byDirect, held);
        std::vector<uint32_t> genericBefore, directBefore;
        for (const ArrayField& f : kFields)
        {
            MonoObject* g = arrayOf(byGeneric, f.name);
            MonoObject* d = arrayOf(byDirect, f.name);
            genericBefore.push_back(g != nullptr ? scripting_gchandle_new(g) : 0);
            directBefore.push_back(d != nullptr ? scripting_gchandle_new(d) : 0);
        }
        ReadDirectOrGeneric<false>(byGeneric, generic, false);
        ReadDirectOrGeneric<false>(byDirect, generic, true);
        EXPECT_EQ(WriteDirectOrGeneric<false>(byDirect, false), generic);
        EXPECT_EQ(WriteDirectOrGeneric<false>(byGeneric, false), generic);
        for (size_t f = 0; f < std::size(kFields); ++f)
        {
            const bool genericKept =
                genericBefore[f] != 0 && arrayOf(byGeneric, kFields[f].name) == scripting_gchandle_get_target(genericBefore[f]);
            const bool directKept =
                directBefore[f] != 0 && arrayOf(byDirect, kFields[f].name) == scripting_gchandle_get_target(directBefore[f]);
            EXPECT_EQ(directKept, genericKept) << kFields[f].name;
            for (uint32_t handle : {genericBefore[f], directBefore[f]})
                if (handle != 0)
                    scripting_gchandle_free(handle);
        }

        // Cut at a random point.
        const size_t cut = random() % (generic.size() + 1);
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ExpectCutReadsAlike(klass, SerializeByteArray(generic.begin(), generic.begin() + ptrdiff_t(cut)));
    }
}

// Many behaviours made back to back (a steady distance apart, as the
// transfers' look-ahead expects) and then out of order, in one stream each,
// some without a string or an array, the class switched halfway: the direct
// handlers with a cached list write what the generic ones write, and read
// back what the generic reader reads.
TEST_F(ScriptFieldDirectTests, BehavioursWrittenOneAfterAnotherInOneStreamMoveAsTheGenericHandlersMoveThem)
{
    MonoClass* bench = ClassOf({"Fields", "Bench", false});
    MonoClass* numbers = ClassOf({"Fields", "NumberBench", false});
    ASSERT_NE(bench, nullptr);
    ASSERT_NE(numbers, nullptr);
    std::mt19937 random(4096u);
    const auto setField = [](MonoObject* object, const char* name, const void* value, size_t size) {
        MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
        ASSERT_NE(field, nullptr) << name;
        std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value, size);
    };
    const auto storeReference = [](MonoObject* object, const char* name, MonoObject* value) {
        MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
        ASSERT_NE(field, nullptr) << name;
        monoapi::mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value);
    };
    std::vector<std::unique_ptr<HeldInstance>> held;
    for (int i = 0; i < 96; ++i)
    {
        MonoClass* klass = i < 64 ? bench : numbers;
        held.push_back(std::make_unique<HeldInstance>(klass));
        MonoObject* object = held.back()->Get();
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        {
            const uint32_t bits = random();
            setField(object, name, &bits, sizeof(bits));
        }
        if (klass == bench && i % 5 != 4)
            storeReference(object, "label",
                           reinterpret_cast<MonoObject*>(scripting_string_new(("behaviour " + std::to_string(random())).c_str())));
        if (i % 7 != 6)
        {
            MonoClassField* field = scripting_class_get_field_from_name(klass, "samples");
            MonoArray* array = scripting_array_new(scripting_type_get_class(scripting_field_get_type(field)), 4, int(random() % 80));
            for (int s = 0; s < scripting_array_length_safe(array); ++s)
                *reinterpret_cast<float*>(scripting_array_element_ptr(array, s, 4)) = float(random() % 1000) / 8.0f;
            storeReference(held.back()->Get(), "samples", reinterpret_cast<MonoObject*>(array));
        }
    }
    std::vector<size_t> order(held.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::vector<size_t> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), random);

    MonoScriptCache benchCache, numbersCache;
    benchCache.klass = bench;
    numbersCache.klass = numbers;
    const auto cacheOf = [&](MonoClass* klass) { return klass == bench ? &benchCache : &numbersCache; };
    const auto writeAll = [&](const std::vector<size_t>& which, bool direct) {
        return WriteStream<false>(direct, [&](StreamedBinaryWrite<false>& writer, CachedWriter&) {
            for (size_t i : which)
            {
                MonoObject* object = held[i]->Get();
                MonoClass* klass = scripting_object_get_class(object);
                TransferScriptingFields(writer, object, klass, direct ? cacheOf(klass) : nullptr);
            }
        });
    };
    for (const std::vector<size_t>* which : {&order, &shuffled})
    {
        SCOPED_TRACE(which == &order ? "in order" : "shuffled");
        const SerializeByteArray generic = writeAll(*which, false);
        ASSERT_EQ(writeAll(*which, true), generic);
        ASSERT_EQ(writeAll(*which, true), generic);

        // Read back into fresh instances by each family, then written again.
        std::vector<std::unique_ptr<HeldInstance>> byGeneric, byDirect;
        for (size_t i : *which)
        {
            MonoClass* klass = scripting_object_get_class(held[i]->Get());
            byGeneric.push_back(std::make_unique<HeldInstance>(klass));
            byDirect.push_back(std::make_unique<HeldInstance>(klass));
        }
        for (bool direct : {false, true})
        {
            DirectAccessScope access(direct);
            ByteArrayCacheReader source(generic);
            StreamedBinaryRead<false> reader;
            CachedReader& cached = reader.Init(0);
            cached.Open(source, 0, generic.size());
            for (const std::unique_ptr<HeldInstance>& instance : direct ? byDirect : byGeneric)
            {
                MonoObject* object = instance->Get();
                MonoClass* klass = scripting_object_get_class(object);
                TransferScriptingFields(reader, object, klass, direct ? cacheOf(klass) : nullptr);
            }
            cached.Close();
        }
        for (size_t n = 0; n < which->size(); ++n)
        {
            EXPECT_EQ(WriteDirectOrGeneric<false>(*byDirect[n], false), WriteDirectOrGeneric<false>(*held[(*which)[n]], false)) << n;
            EXPECT_EQ(WriteDirectOrGeneric<false>(*byGeneric[n], false), WriteDirectOrGeneric<false>(*held[(*which)[n]], false)) << n;
        }
    }
}
} // namespace
