/*
 * Checks the native scripting layer against a running Mono runtime, comparing what its functions
 * return with what managed test classes and the runtime itself report. The fixture starts the
 * runtime before a test body runs; managed methods are then called by class and method name and
 * often answer with a string that packs several results. Some tests swap process-wide function
 * pointers or sources and put them back, so code under test must run between the swap and the
 * restore. The liveness tests also share file-level vectors, which each of them resets before use.
 * Later tests add threads and collections to check attachment, GC handles and string creation
 * under load.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoStandIns.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingLiveness.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "TestSupport/LogCapture.h"

using MonoTestRuntime::ScriptClass;

namespace
{
// Tests that touch managed objects use this fixture. The plain text helpers are tested without it,
// because they work on raw character buffers.
class ScriptingTest : public ::testing::Test
{
protected:
    // Runs before each test, so Start is called many times in one process. A fatal failure here
    // makes googletest skip the test body, so no test goes on without a runtime.
    void SetUp() override { ASSERT_TRUE(MonoTestRuntime::Start()); }
};

// Passes only a pointer, so the text ends at its first NUL. Callers that compare lengths must not
// put a zero unit in the text.
MonoString* Managed(const std::u16string& text) { return scripting_string_from_utf16(text.c_str()); }

// Returns null when the core library has no such class, so callers that depend on the class check
// it first.
MonoClass* Corlib(const char* nameSpace, const char* name)
{
    return monoapi::mono_class_from_name(monoapi::mono_get_corlib(), nameSpace, name);
}

// Counts the runtime's UTF-8 conversions while it lives.
struct RuntimeConversionCounter
{
    // Static because the replacement is a plain function pointer with no object to carry state,
    // and atomic because a conversion may come from any thread.
    static inline std::atomic<int> calls{0};
    static inline char* (*original)(MonoString*) = nullptr;
    static char* Counting(MonoString* string)
    {
        ++calls;
        // Forwards to the real function, so the converted text stays right while it is being
        // counted.
        return original(string);
    }
    // Only one counter may live at a time. A second would save Counting as the original, and
    // Counting would then call itself without end.
    RuntimeConversionCounter()
    {
        // The count is shared by all instances, so it starts again at zero for each one.
        calls = 0;
        // The real pointer must be saved before the next line overwrites it.
        original = monoapi::mono_string_to_utf8;
        monoapi::mono_string_to_utf8 = &Counting;
    }
    ~RuntimeConversionCounter() { monoapi::mono_string_to_utf8 = original; }
};
}

TEST_F(ScriptingTest, EachRaisingFunctionIsCaughtInCSharp)
{
    struct Case
    {
        // Selects what the managed probe calls. The message need not reach the exception: kind 5
        // passes "ignored" and expects nothing after the bar.
        int kind;
        std::string message;
        // The exception's full type name, a bar and its message. Kind 8 raises nothing, so its
        // result has no bar.
        std::string caught;
    };
    // Longer than the raise buffer, so the last case proves that an oversized message is cut and
    // not written past the end: 6,000 characters go in and 5,119 come out.
    const std::string longMessage(6000, 'x');
    const Case cases[] = {
        {0, "null here", "System.NullReferenceException|null here"},
        {1, "bad argument", "System.ArgumentException|bad argument"},
        {2, "index 9", "System.IndexOutOfRangeException|index 9"},
        {3, "not now", "System.InvalidOperationException|not now"},
        {4, "not allowed", "System.Security.SecurityException|not allowed"},
        {5, "ignored", "System.NullReferenceException|"},
        {6, "engine misuse", "VelkaEngine.VelkaException|engine misuse"},
        {7, "", "System.NullReferenceException|(null)"},
        {8, "", "returned"},
        {9, "formatted", "System.ArgumentException|formatted #42"},
        // The 5,120-byte buffer keeps 5,119 characters and its terminator.
        {1, longMessage, "System.ArgumentException|" + std::string(Scripting::kRaiseMessageBufferSize - 1, 'x')},
    };
    for (const Case& c : cases)
    {
        // Copied because the argument array holds non-const pointers. An int argument is passed as
        // the address of its value, while the string beside it is passed as the object itself.
        int kind = c.kind;
        void* arguments[] = {&kind, scripting_string_new(c.message.c_str())};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("RaiseProbe", "Catch", arguments), c.caught) << c.kind;
    }
}

TEST_F(ScriptingTest, SceneQueriesRaiseThroughTheRuntime)
{
    // A null entry reaches the managed method as a null string reference.
    void* arguments[] = {nullptr};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("RaiseProbe", "CatchTagIndex", arguments),
              "System.NullReferenceException|Tag: tag name is null.");
    // Raised with a formatted message, many times: the text reaches C# whole
    // and nothing of the message outlives the raise.
    arguments[0] = scripting_string_new("NoSuchTag");
    // A fatal assertion ends the loop at the first wrong text instead of printing up to a thousand
    // failures.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(MonoTestRuntime::CallStaticString("RaiseProbe", "CatchTagIndex", arguments),
                  "VelkaEngine.VelkaException|Tag: NoSuchTag is not defined.");
}

TEST_F(ScriptingTest, FindScriptingMethodHonoursArityAndFlags)
{
    MonoClass* derived = ScriptClass("Derived");
    MonoClass* base = ScriptClass("Base");
    ASSERT_NE(derived, nullptr);
    struct Case
    {
        const char* name;
        // The number of parameters wanted, where -1 accepts any number. Overloaded exists with 0
        // and 1 parameters, so asking for 2 finds nothing.
        int arity;
        // With 0 the search also climbs to base classes and takes both static and instance
        // methods. The flags narrow it and can be combined.
        int flags;
        MonoClass* declaring; // null: nothing found
        int parameters;
        bool instance;
    };
    // Shared has an instance form with one parameter and a static form with none. Each flag alone
    // picks one of them, while asking for an instance method without parameters matches neither.
    const Case cases[] = {
        {"Overloaded", 0, 0, derived, 0, true},
        {"Overloaded", 1, 0, derived, 1, true},
        {"Overloaded", 2, 0, nullptr, 0, false},
        {"OnlyInBase", -1, 0, base, 0, true},
        {"OnlyInBase", -1, kScriptingDontSearchBaseClasses, nullptr, 0, false},
        {"Update", -1, kScriptingDontSearchBaseClasses, derived, 0, true},
        {"Shared", -1, kScriptingInstanceMethodsOnly, derived, 1, true},
        {"Shared", -1, kScriptingStaticMethodsOnly, derived, 0, false},
        {"Shared", -1, kScriptingInstanceMethodsOnly | kScriptingMethodsWithoutParameters, nullptr, 0, false},
        {"StaticInBase", -1, kScriptingStaticMethodsOnly, base, 0, false},
        {"StaticInBase", -1, kScriptingInstanceMethodsOnly, nullptr, 0, false},
        // The generic definition is skipped; its plain overload is found.
        {"Generic", -1, 0, derived, 1, true},
        {"Generic", 0, 0, nullptr, 0, false},
        {"generic", -1, 0, nullptr, 0, false},
    };
    for (const Case& c : cases)
    {
        const ScriptingMethodMono found = FindScriptingMethod(derived, c.name, c.arity, c.flags);
        // Names the case in every failure below, since all cases share the same assertions.
        SCOPED_TRACE(testing::Message() << c.name << " arity " << c.arity << " flags " << c.flags);
        if (c.declaring == nullptr)
        {
            EXPECT_TRUE(found.IsNull());
            // The accessors further down need a real method, so a case that expects nothing ends
            // here.
            continue;
        }
        ASSERT_FALSE(found.IsNull());
        EXPECT_EQ(scripting_method_get_class(found), c.declaring);
        EXPECT_EQ(scripting_method_get_param_count(found), c.parameters);
        EXPECT_EQ(scripting_method_is_instance(found), c.instance);
        EXPECT_STREQ(scripting_method_get_name(found), c.name);
    }

    // The third argument is a limit that is itself left out of the search. Update is found on
    // Derived below Base, OnlyInBase is not, and a null limit searches the whole chain.
    EXPECT_EQ(scripting_method_get_class(FindScriptingMethodBelow("Update", derived, base)), derived);
    EXPECT_TRUE(FindScriptingMethodBelow("OnlyInBase", derived, base).IsNull());
    EXPECT_EQ(scripting_method_get_class(FindScriptingMethodBelow("OnlyInBase", derived, nullptr)), base);
    EXPECT_TRUE(FindScriptingMethodInHierarchy(nullptr, "Update", 0).IsNull());
    EXPECT_EQ(scripting_method_get_class(FindScriptingMethodInHierarchy(derived, "OnlyInBase", 0)), base);
    // Two lookups of one method must give the same runtime pointer, so the raw pointers can be
    // compared.
    EXPECT_EQ(scripting_method_from_class(derived, "Overloaded", 1).method, FindScriptingMethod(derived, "Overloaded", 1, 0).method);

    // Parameter types by position.
    const ScriptingMethodMono generic = FindScriptingMethod(derived, "Generic", 1, 0);
    EXPECT_EQ(scripting_type_get_type(scripting_method_get_nth_param_type(generic, 0)), kScriptingTypeString);
    // The method has one parameter, so position 1 is just past the end and gives null.
    EXPECT_EQ(scripting_method_get_nth_param_type(generic, 1), nullptr);

    // Own methods only, in the runtime's order.
    std::vector<ScriptingMethodMono> methods;
    scripting_class_get_methods(base, methods);
    std::vector<std::string> names;
    for (const ScriptingMethodMono& m : methods)
        names.push_back(scripting_method_get_name(m));
    // The constructor counts as a method here, and nothing inherited from System.Object appears.
    EXPECT_EQ(names, (std::vector<std::string>{".ctor", "Update", "OnlyInBase", "StaticInBase"}));
}

TEST_F(ScriptingTest, GenericAndKindStandInsAnswerFromMetadata)
{
    // The backtick and number belong to the metadata name of a generic type with one type
    // parameter; without them the lookup would not match.
    MonoClass* definition = monoapi::mono_class_from_name(MonoTestRuntime::ScriptsImage(), "VelkaTests", "GenericBox`1");
    MonoClass* intBox = ScriptClass("IntBox");
    // IntBox derives from an instantiation of the generic class, so its parent supplies the
    // inflated class to test.
    MonoClass* instance = scripting_class_get_parent(intBox);
    ASSERT_NE(definition, nullptr);
    struct Case
    {
        MonoClass* klass;
        // Generic means the open definition and inflated means an instantiation of it, so no class
        // in the table is both. An interface also counts as abstract, as it does in metadata.
        bool generic, inflated, interface, abstract;
    };
    const Case cases[] = {
        {definition, true, false, false, false},
        {instance, false, true, false, false},
        {intBox, false, false, false, false},
        {ScriptClass("IProbe"), false, false, true, true},
        {ScriptClass("AbstractProbe"), false, false, false, true},
        {ScriptClass("SealedProbe"), false, false, false, false},
        {Corlib("System.Collections.Generic", "List`1"), true, false, false, false},
        {Corlib("System", "String"), false, false, false, false},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.klass, nullptr);
        SCOPED_TRACE(scripting_class_get_name(c.klass));
        EXPECT_EQ(scripting_class_is_generic(c.klass), c.generic);
        // The runtime answers with an integer flag, so it is reduced to a bool before the
        // comparison.
        EXPECT_EQ(monoapi::mono_class_is_inflated(c.klass) != 0, c.inflated);
        EXPECT_EQ(scripting_class_is_interface(c.klass), c.interface);
        EXPECT_EQ(scripting_class_is_abstract(c.klass), c.abstract);
    }
    // Climbs from a generic or inflated class to the first ordinary parent. The second argument
    // stops the climb, so naming the start class returns it, and an ordinary class is returned
    // unchanged.
    EXPECT_EQ(SkipGenericClasses(instance, nullptr), ScriptClass("Base"));
    EXPECT_EQ(SkipGenericClasses(instance, instance), instance);
    EXPECT_EQ(SkipGenericClasses(intBox, nullptr), intBox);

    MonoClass* derived = ScriptClass("Derived");
    MonoMethod* genericMethod = nullptr;
    MonoMethod* plainMethod = nullptr;
    // The runtime keeps its position in this pointer. It must start as null, and the walk ends
    // when null is returned.
    void* iterator = nullptr;
    while (MonoMethod* method = monoapi::mono_class_get_methods(derived, &iterator))
        if (std::strcmp(monoapi::mono_method_get_name(method), "Generic") == 0)
            (scripting_method_get_param_count(MakeScriptingMethod(method)) == 0 ? genericMethod : plainMethod) = method;
    // The loop tells the two methods named Generic apart by parameter count: the generic
    // definition takes none and the plain overload takes one.
    ASSERT_NE(genericMethod, nullptr);
    ASSERT_NE(plainMethod, nullptr);
    // A method definition with its own type parameters is generic but not inflated, since nothing
    // has been substituted yet.
    EXPECT_TRUE(monoapi::velka_mono_method_is_generic(genericMethod));
    EXPECT_FALSE(monoapi::velka_mono_method_is_inflated(genericMethod));
    EXPECT_FALSE(monoapi::velka_mono_method_is_generic(plainMethod));
    EXPECT_FALSE(monoapi::velka_mono_method_is_inflated(plainMethod));
    // A method of an instantiated class is made from its definition's.
    MonoMethod* instanceCtor = monoapi::mono_class_get_method_from_name(instance, ".ctor", 0);
    MonoMethod* definitionCtor = monoapi::mono_class_get_method_from_name(definition, ".ctor", 0);
    EXPECT_TRUE(monoapi::velka_mono_method_is_inflated(instanceCtor));
    EXPECT_FALSE(monoapi::velka_mono_method_is_inflated(definitionCtor));
}

TEST_F(ScriptingTest, ClassIDTagsLiveInTheSideTable)
{
    MonoClass* sealedClass = ScriptClass("SealedProbe");
    MonoClass* other = ScriptClass("AbstractProbe");
    // A negative offset means that the runtime's class structure has no slot for user data, so the
    // tag has to be kept outside it.
    EXPECT_EQ(monoapi::mono_class_get_userdata_offset(), -1);
    // A class that was never tagged reads as 0, which a stored tag cannot equal because its lowest
    // bit is set.
    EXPECT_EQ(scripting_class_get_class_id_tag(ScriptClass("IProbe")), 0u);
    scripting_class_set_class_id_tag(sealedClass, 114, true);
    scripting_class_set_class_id_tag(other, 2, false);
    // The ID is shifted up by two bits. Bit 0 marks the tag as set and bit 1 holds the flag, so
    // 114 with true gives 459 and 2 with false gives 9.
    EXPECT_EQ(scripting_class_get_class_id_tag(sealedClass), 114u * 4 + 3);
    EXPECT_EQ(scripting_class_get_class_id_tag(other), 9u);
    EXPECT_EQ(scripting_class_get_class_id_tag(nullptr), 0u);
}

TEST_F(ScriptingTest, StringConversionMatchesTheRuntimeAndSkipsItForShortAscii)
{
    struct Case
    {
        std::u16string text;
        std::string utf8;
        // How many conversions should reach the runtime. It is 0 only when every unit is below
        // 0x80 and there are at most 256 units; 257 plain letters already need the runtime.
        int runtimeCalls;
    };
    const Case cases[] = {
        {u"", "", 0},
        {u"plain ascii", "plain ascii", 0},
        {std::u16string(256, u'a'), std::string(256, 'a'), 0},
        {std::u16string(257, u'a'), std::string(257, 'a'), 1},
        {u"caf\u00e9", "caf\xc3\xa9", 1},
        {u"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac", 1},
        {u"\U0001F600", "\xf0\x9f\x98\x80", 1},
        {u"\x7f", "\x7f", 0},
        {u"\x80", "\xc2\x80", 1},
    };
    for (const Case& c : cases)
    {
        MonoString* managed = Managed(c.text);
        // Length counts UTF-16 units, not characters, so the emoji has length 2.
        ASSERT_EQ(scripting_string_length(managed), static_cast<int>(c.text.size()));
        // Converted before the counter exists, so this call is not counted. The temporary lives
        // until the end of the statement, long enough for std::string to copy its text.
        std::string fromRuntime = scripting_string_to_utf8_by_runtime(managed).c_str();
        RuntimeConversionCounter counter;
        const VelkaStr converted = scripting_cpp_string_for(managed);
        // Built from pointer and size, so a wrong stored length fails here even when the
        // characters are right.
        EXPECT_EQ(std::string(converted.c_str(), converted.size()), c.utf8) << c.utf8;
        EXPECT_EQ(fromRuntime, c.utf8);
        EXPECT_EQ(counter.calls.load(), c.runtimeCalls) << c.utf8;
    }
    // Text ends at its first NUL on both paths, as the runtime's does.
    MonoString* withNul = scripting_string_new_len("ab\0cd", 5);
    // The managed string itself keeps all five units, including the NUL. Only the conversion to
    // UTF-8 stops early.
    ASSERT_EQ(scripting_string_length(withNul), 5);
    EXPECT_EQ(scripting_cpp_string_for(withNul), VelkaStr("ab"));
    EXPECT_EQ(scripting_string_to_utf8_by_runtime(withNul), VelkaStr("ab"));
    // A null managed string converts to an empty native one, so callers need no null check of
    // their own.
    EXPECT_EQ(scripting_cpp_string_for(nullptr), VelkaStr());
}

TEST_F(ScriptingTest, StringsAreNeverNullEvenWhenTheRuntimeRefuses)
{
    auto* originalWrapper = monoapi::mono_string_new_wrapper;
    auto* originalLen = monoapi::mono_string_new_len;
    auto* originalUtf16 = monoapi::mono_string_from_utf16;
    // A lambda can become a plain function pointer only if it captures nothing, so the saved
    // wrapper is reached through a static.
    static MonoString* (*s_Wrapper)(const char*) = nullptr;
    s_Wrapper = originalWrapper;
    // A runtime that makes only the empty string.
    monoapi::mono_string_new_wrapper = [](const char* text) { return text != nullptr && text[0] == '\0' ? s_Wrapper(text) : nullptr; };
    monoapi::mono_string_new_len = [](MonoDomain*, const char*, uint32_t) -> MonoString* { return nullptr; };
    monoapi::mono_string_from_utf16 = [](const char16_t*) -> MonoString* { return nullptr; };
    // All six ways to make a string run while the runtime refuses, and each must fall back to the
    // empty string, which can still be made.
    MonoString* made[] = {scripting_string_new("refused"),        scripting_string_new(nullptr),
                          scripting_string_new_len("refused", 7), scripting_string_from_utf16(u"refused"),
                          scripting_string_new_utf16(u"refused"), scripting_string_from_engine_string("refused")};
    // The pointers are restored before any assertion, so a failed check cannot leave the refusing
    // functions in place for later tests.
    monoapi::mono_string_new_wrapper = originalWrapper;
    monoapi::mono_string_new_len = originalLen;
    monoapi::mono_string_from_utf16 = originalUtf16;
    for (MonoString* string : made)
    {
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(scripting_string_length(string), 0);
    }
    // The given length wins over the terminator, so only three of the six characters are taken.
    EXPECT_EQ(scripting_cpp_string_for(scripting_string_new_len("abcdef", 3)), VelkaStr("abc"));
    EXPECT_EQ(scripting_cpp_string_for(scripting_string_from_engine_string("engine \xc3\xa9")), VelkaStr("engine \xc3\xa9"));
    MonoString* holder = nullptr;
    scripting_string_set_empty(&holder);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(scripting_string_length(holder), 0);
}

TEST(ScriptingText, AsciiTestAndNarrowing)
{
    // The unit at index 2 is the only one outside ASCII, so a count of 2 passes and a count of 3
    // fails.
    const char16_t sample[] = {u'a', u'b', 0xE9, u'c'};
    EXPECT_TRUE(IsUTF16Ascii(sample, 0));
    EXPECT_TRUE(IsUTF16Ascii(sample, 2));
    EXPECT_FALSE(IsUTF16Ascii(sample, 3));
    // These are the last ASCII value and the first one beyond it.
    const char16_t edges[] = {0x7F, 0x80};
    EXPECT_TRUE(IsUTF16Ascii(edges, 1));
    EXPECT_FALSE(IsUTF16Ascii(edges + 1, 1));

    char buffer[8];
    // The filler shows exactly which bytes the copy wrote.
    std::memset(buffer, '#', sizeof(buffer));
    // The copy stops at the unit it cannot narrow and reports failure, but the two letters before
    // it are already in the buffer. Callers must not use the buffer after false.
    EXPECT_FALSE(CopyUTF16ToAscii(buffer, sample, 4));
    EXPECT_EQ(std::string(buffer, 3), "ab#"); // the units before it, nothing behind
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_TRUE(CopyUTF16ToAscii(buffer, sample, 2));
    EXPECT_EQ(std::string(buffer, 3), "ab#"); // no terminator
}

TEST_F(ScriptingTest, TypeObjectsArraysAndLayouts)
{
    EXPECT_EQ(scripting_class_get_object(nullptr), nullptr);
    MonoClass* derived = ScriptClass("Derived");
    MonoObject* type = scripting_class_get_object(derived);
    ASSERT_NE(type, nullptr);
    // Class to type object and back must give the same class pointer.
    EXPECT_EQ(scripting_class_from_systemtype(type), derived);
    EXPECT_EQ(scripting_class_from_systemtype(nullptr), nullptr);

    MonoClass* intClass = Corlib("System", "Int32");
    // The element class comes last here but first in the three-dimensional call, where the last
    // three numbers are the dimensions.
    void* shape2[] = {scripting_array_new_2d(2, 3, intClass)};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Arrays", "Shape", shape2), "Int32:2x3");
    void* shape3[] = {scripting_array_new_3d(intClass, 4, 4, 1, 2)};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Arrays", "Shape", shape3), "Int32:4x1x2");

    // The null in the middle checks that empty elements keep their place instead of being skipped.
    MonoObject* objects[] = {scripting_object_new(derived), nullptr, scripting_object_new(derived)};
    MonoArray* array = scripting_array_from_objects(objects, 3, derived);
    ASSERT_EQ(scripting_array_length(array), 3);
    EXPECT_EQ(mono_array_length_safe_wrapper(nullptr), 0);
    EXPECT_EQ(scripting_array_length_safe(array), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scripting_array_get_object(array, i), objects[i]);
    // The slot address computed natively must equal the runtime's own, since anything reading or
    // writing through it depends on the array layout.
    EXPECT_EQ(reinterpret_cast<char*>(scripting_array_object_slot(array, 2)),
              monoapi::mono_array_addr_with_size(array, sizeof(MonoObject*), 2));
    void* shape1[] = {array};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Arrays", "Shape", shape1), "Derived:3");

    // The wrapper and list fields found by name on the 64-bit layouts.
    EXPECT_EQ(GetScriptingObjectLayout().instanceIDOffset, 16);
    EXPECT_EQ(GetScriptingObjectLayout().cachedPtrOffset, 24);
    const ScriptingListLayout& list = GetScriptingListLayout();
    EXPECT_GE(list.itemsOffset, kMonoObjectHeaderSize);
    EXPECT_GE(list.sizeOffset, kMonoObjectHeaderSize);
    EXPECT_GE(list.versionOffset, kMonoObjectHeaderSize);
    // Size and version both lie past the header, so the bounds alone would not show the two being
    // mixed up.
    EXPECT_NE(list.sizeOffset, list.versionOffset);
}

TEST_F(ScriptingTest, ValueTypeMirrorsMatchTheEngineAssemblysSizes)
{
    int count = 0;
    const ScriptingValueMirror* mirrors = GetScriptingValueMirrors(count);
    ASSERT_GT(count, 0);
    LogCapture log;
    EXPECT_TRUE(CheckScriptingValueMirrors(MonoTestRuntime::EngineImage(), mirrors, count));
    // A wrong size and a missing type are both reported, the right one not.
    const ScriptingValueMirror wrong[] = {{"Vector3", 12}, {"Matrix4x4", 48}, {"NoSuchStruct", 4}};
    EXPECT_FALSE(CheckScriptingValueMirrors(MonoTestRuntime::EngineImage(), wrong, 3));
    // Covers both calls, so it also proves that the first one logged no error. A type that is not
    // found shows up as size -1.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"VelkaEngine.Matrix4x4 is 64 bytes in the engine assembly but 48 bytes natively",
                                        "VelkaEngine.NoSuchStruct is -1 bytes in the engine assembly but 4 bytes natively"}));
}

TEST_F(ScriptingTest, FieldsAttributesAndMessages)
{
    MonoClass* holder = ScriptClass("EnumHolder");
    MonoClassField* wide = scripting_class_get_field_from_name(holder, "wide");
    MonoClassField* hidden = scripting_class_get_field_from_name(holder, "hidden");
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(scripting_field_is_public(wide));
    EXPECT_FALSE(scripting_field_is_public(hidden));
    // The field's class is the type of its value, while its parent is the class that declares it.
    EXPECT_EQ(scripting_field_get_class(wide), ScriptClass("LongEnum"));
    EXPECT_EQ(scripting_field_get_parent(wide), holder);
    // The first declared field starts directly behind the object header.
    EXPECT_EQ(scripting_field_get_offset(wide), kMonoObjectHeaderSize);
    std::vector<MonoClassField*> fields;
    scripting_class_get_fields(holder, fields);
    // Private fields are listed too, in declaration order.
    EXPECT_EQ(fields, (std::vector<MonoClassField*>{wide, hidden}));
    // The enum is named with its namespace, the declaring class without.
    EXPECT_EQ(FormatUnsupportedEnumFieldMessage(wide),
              "Unsupported enum type 'VelkaTests.LongEnum' used for field 'wide' in class 'EnumHolder'");

    MonoClass* obsolete = Corlib("System", "ObsoleteAttribute");
    MonoClass* attributed = ScriptClass("Attributed");
    EXPECT_TRUE(scripting_field_has_attribute(attributed, scripting_class_get_field_from_name(attributed, "marked"), obsolete));
    EXPECT_FALSE(scripting_field_has_attribute(attributed, scripting_class_get_field_from_name(attributed, "plain"), obsolete));
    EXPECT_TRUE(scripting_method_has_attribute(FindScriptingMethod(attributed, "MarkedMethod", 0, 0), obsolete));
    EXPECT_FALSE(scripting_method_has_attribute(FindScriptingMethod(attributed, "PlainMethod", 0, 0), obsolete));
    EXPECT_TRUE(scripting_class_has_attribute(ScriptClass("MarkedClass"), obsolete));
    // This class has a marked field and a marked method, but attributes on members do not count
    // for the class.
    EXPECT_FALSE(scripting_class_has_attribute(attributed, obsolete));
}

TEST_F(ScriptingTest, ListFillReplacesTheItemsAndBumpsTheVersion)
{
    MonoClass* stringClass = Corlib("System", "String");
    MonoObject* three = MonoTestRuntime::CallStatic("Lists", "Three", nullptr);
    ASSERT_NE(three, nullptr);
    MonoClass* listClass = scripting_object_get_class(three);
    EXPECT_TRUE(scripting_class_is_generic_list(listClass));
    EXPECT_FALSE(scripting_class_is_generic_list(ScriptClass("IntBox")));
    EXPECT_STREQ(scripting_field_get_name(scripting_list_size_field(listClass)), "_size");
    // A class that is not a list gives null here, so the result must be checked before use.
    EXPECT_EQ(scripting_list_size_field(ScriptClass("Derived")), nullptr);

    // The managed side joins the items with commas and adds # and the count, so one comparison
    // covers both contents and size.
    auto describe = [](MonoObject* list) {
        void* arguments[] = {list};
        return MonoTestRuntime::CallStaticString("Lists", "Describe", arguments);
    };
    auto version = [](MonoObject* list) {
        int32_t value;
        // Reads the private version field straight from the object's memory at the looked-up
        // offset; memcpy does so without aliasing trouble.
        std::memcpy(&value, reinterpret_cast<char*>(list) + GetScriptingListLayout().versionOffset, sizeof(value));
        return value;
    };
    MonoObject* two[] = {reinterpret_cast<MonoObject*>(scripting_string_new("x")),
                         reinterpret_cast<MonoObject*>(scripting_string_new("y"))};
    const int before = version(three);
    // Filling replaces and does not append: three items become two.
    scripting_list_fill(three, stringClass, two, 2);
    EXPECT_EQ(describe(three), "x,y#2");
    // List enumerators compare this number and throw when it has changed, so a native fill has to
    // raise it as a managed change would.
    EXPECT_EQ(version(three), before + 1);

    MonoObject* empty = MonoTestRuntime::CallStatic("Lists", "Empty", nullptr);
    std::vector<MonoObject*> five;
    for (const char* text : {"1", "2", "3", "4", "5"})
        five.push_back(reinterpret_cast<MonoObject*>(scripting_string_new(text)));
    // Five items go into an empty list, so the fill must also cope with a list that has no room
    // yet.
    scripting_list_fill(empty, stringClass, five.data(), 5);
    EXPECT_EQ(describe(empty), "1,2,3,4,5#5");
    // A null pointer is accepted when the count is 0, and the list ends up empty.
    scripting_list_fill(empty, stringClass, nullptr, 0);
    EXPECT_EQ(describe(empty), "#0");
}

TEST_F(ScriptingTest, DefaultConstructorRunsAndItsExceptionIsLogged)
{
    MonoObject* constructed = scripting_object_new(ScriptClass("Constructed"));
    MonoClassField* value = scripting_class_get_field_from_name(ScriptClass("Constructed"), "value");
    // Starts at -1 so that the 0 read below must have come from the object.
    int read = -1;
    monoapi::mono_field_get_value(constructed, value, &read);
    EXPECT_EQ(read, 0); // no constructor ran yet
    // A junk non-null value shows that a successful run clears the exception slot itself, so
    // callers need not set it to null first.
    MonoObject* exception = reinterpret_cast<MonoObject*>(1);
    Scripting::RunDefaultConstructor(constructed, &exception);
    EXPECT_EQ(exception, nullptr);
    monoapi::mono_field_get_value(constructed, value, &read);
    EXPECT_EQ(read, 7);

    LogCapture log;
    // This form has no exception slot, so the log is the only trace of the throw.
    Scripting::RunDefaultConstructorLogged(scripting_object_new(ScriptClass("ThrowingConstructor")));
    const std::vector<std::string> exceptions = log.Messages(LogType_Exception);
    ASSERT_EQ(exceptions.size(), 1u);
    // Searches for the text instead of comparing the whole entry, because more, such as a stack
    // trace, may stand around it.
    EXPECT_NE(exceptions[0].find("System.InvalidOperationException: from the constructor"), std::string::npos) << exceptions[0];

    // Drops the constructor's entry so that the count below covers only LogException.
    log.Clear();
    MonoObject* thrown = nullptr;
    MonoTestRuntime::CallStatic("Calls", "Throw", nullptr, &thrown);
    ASSERT_NE(thrown, nullptr);
    Scripting::LogException(thrown, 1234, "While calling Throw");
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, LogType_Exception);
    // A reverse search limited to position 0 tests for a prefix. The context line must come first,
    // then the exception text.
    EXPECT_EQ(entries[0].message.rfind("While calling Throw\nSystem.ArgumentException: thrown by a script", 0), 0u) << entries[0].message;
}

TEST_F(ScriptingTest, AssemblyNameParseAndOneDomain)
{
    // The name structure is opaque, so the caller provides raw memory for it. A byte array alone
    // promises no alignment, hence the explicit 8.
    alignas(8) unsigned char storage[kMonoAssemblyNameStorageSize];
    MonoAssemblyName* name = reinterpret_cast<MonoAssemblyName*>(storage);
    ASSERT_EQ(monoapi::mono_assembly_name_parse("mscorlib", name), 1);
    EXPECT_EQ(monoapi::mono_assembly_loaded(name), monoapi::mono_image_get_assembly(monoapi::mono_get_corlib()));
    // A null name is reported as failure, not as a crash.
    EXPECT_EQ(monoapi::mono_assembly_name_parse(nullptr, name), 0);

    const uint32_t handle = scripting_gchandle_new(scripting_object_new(ScriptClass("Derived")));
    EXPECT_EQ(monoapi::mono_gchandle_is_in_domain(handle, monoapi::mono_get_root_domain()), 1);
    // The object is reached through the handle, which keeps it alive until it is freed.
    EXPECT_EQ(scripting_object_get_class(scripting_gchandle_get_target(handle)), ScriptClass("Derived"));
    scripting_gchandle_free(handle);
    EXPECT_EQ(monoapi::mono_loader_get_last_error(), nullptr);
    EXPECT_EQ(monoapi::mono_loader_error_prepare_exception(nullptr), nullptr);
}

namespace
{
// The callbacks below capture nothing and have no local state, so what they see and record lives
// at file level.
std::vector<MonoObject*> s_LiveObjects;
std::vector<int> s_ReportSizes;
std::vector<void*> s_Reported;
std::vector<std::string> s_WorldEvents;

// Hands over every entry as it stands, duplicates and other classes included, so filtering is left
// to the walk.
void VisitLiveObjects(ScriptingLiveObjectVisitor visit, void* context)
{
    for (MonoObject* object : s_LiveObjects)
        visit(object, context);
}
}

TEST_F(ScriptingTest, LivenessWalkReportsWhatStaticFieldsAndARootReach)
{
    // The image source is process-wide, so the old one is kept for the end of the test.
    const LivenessStaticImageSource saved = GetLivenessStaticImageSource();
    // Limits the static roots to the test scripts, so statics elsewhere cannot add objects to the
    // result.
    SetLivenessStaticImageSource([](std::vector<MonoImage*>& images) { images.push_back(MonoTestRuntime::ScriptsImage()); });
    MonoArray* built = reinterpret_cast<MonoArray*>(MonoTestRuntime::CallStatic("LivenessRoots", "Build", nullptr));
    ASSERT_NE(built, nullptr);
    // The array is pinned, what it holds is not: read it after the collection.
    const uint32_t handle = scripting_gchandle_new(reinterpret_cast<MonoObject*>(built));
    s_ReportSizes.clear();
    s_Reported.clear();
    s_WorldEvents.clear();

    // Takes the class to filter by, a report callback with its context, and callbacks for stopping
    // and restarting the world. The state it returns must go to end, which restarts the world.
    LivenessState* state = scripting_liveness_calculation_begin(
        ScriptClass("Derived"), 1,
        [](void** objects, int count, void*) {
            s_ReportSizes.push_back(count);
            s_Reported.insert(s_Reported.end(), objects, objects + count);
        },
        nullptr, [] { s_WorldEvents.push_back("stop"); }, [] { s_WorldEvents.push_back("start"); });
    EXPECT_TRUE(LastLivenessCalculationHadRecord());
    EXPECT_EQ(s_WorldEvents, (std::vector<std::string>{"stop"}));
    // Looks the element up at each call instead of keeping a pointer, because the elements may
    // have moved since the array was built.
    auto part = [built](int index) { return static_cast<void*>(scripting_array_get_object(built, index)); };
    scripting_liveness_calculation_from_statics(state);
    std::vector<void*> fromStatics = s_Reported;
    // Both sides are sorted, so the test does not depend on the order in which the walk finds
    // objects.
    std::sort(fromStatics.begin(), fromStatics.end());
    std::vector<void*> expected = {part(0), part(1)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fromStatics, expected);
    // The root reaches the chain again: only what is new is reported.
    s_Reported.clear();
    scripting_liveness_calculation_from_root(reinterpret_cast<MonoObject*>(part(4)), state);
    EXPECT_EQ(s_Reported, (std::vector<void*>{part(2)}));
    s_Reported.clear();
    // This object was already reported from the statics, so walking from it again reports nothing.
    scripting_liveness_calculation_from_root(reinterpret_cast<MonoObject*>(part(0)), state);
    EXPECT_EQ(s_Reported, std::vector<void*>());
    scripting_liveness_calculation_end(state);
    EXPECT_EQ(s_WorldEvents, (std::vector<std::string>{"stop", "start"}));
    // These sizes were not cleared between the walks: two reports came from the statics, one from
    // the first root and none from the second.
    EXPECT_EQ(s_ReportSizes, (std::vector<int>{1, 1, 1}));

    scripting_gchandle_free(handle);
    // Managed code is called only after end, once the world is running again.
    MonoTestRuntime::CallStatic("LivenessRoots", "Clear", nullptr);
    SetLivenessStaticImageSource(saved);
}

TEST_F(ScriptingTest, WithoutAHeapRecordTheLivenessWalkReportsEveryLiveWrapperOfTheFilter)
{
    MonoClass* derived = ScriptClass("Derived");
    MonoObject* a = scripting_object_new(derived);
    MonoObject* b = scripting_object_new(derived);
    MonoObject* other = scripting_object_new(ScriptClass("Base"));
    // One object appears twice and one is of the base class, so the source itself shows whether
    // the walk drops duplicates and applies the filter.
    s_LiveObjects = {a, other, b, a};
    s_ReportSizes.clear();
    s_Reported.clear();
    s_WorldEvents.clear();
    const ScriptingLiveObjectSource saved = GetScriptingLiveObjectSource();
    SetScriptingLiveObjectSource(&VisitLiveObjects);
    // Affects the next calculation, so it must come directly before begin.
    FailNextLivenessRecordForTests();

    LivenessState* state = scripting_liveness_calculation_begin(
        derived, 1,
        [](void** objects, int count, void*) {
            s_ReportSizes.push_back(count);
            s_Reported.insert(s_Reported.end(), objects, objects + count);
        },
        nullptr, [] { s_WorldEvents.push_back("stop"); }, [] { s_WorldEvents.push_back("start"); });
    // The world is stopped even without a heap record, so start is still owed at the end.
    EXPECT_EQ(s_WorldEvents, (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(LastLivenessCalculationHadRecord());
    scripting_liveness_calculation_from_statics(state);
    scripting_liveness_calculation_from_root(b, state); // already reported
    scripting_liveness_calculation_end(state);
    SetScriptingLiveObjectSource(saved);
    EXPECT_EQ(s_WorldEvents, (std::vector<std::string>{"stop", "start"}));
    // Base is not a Derived, so the third object is left out, and the second listing of the first
    // one adds nothing. The order is that of the source.
    EXPECT_EQ(s_Reported, (std::vector<void*>{a, b}));
    EXPECT_EQ(s_ReportSizes, (std::vector<int>{1, 1}));
}

#if defined(__SANITIZE_THREAD__)
// GCC announces the thread sanitizer with this macro, while Clang answers through __has_feature.
// The two #if lines stay nested because a preprocessor without __has_feature could not parse the
// call, even behind a defined test.
#define VELKA_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELKA_TEST_TSAN 1
#endif
#endif
// The thread sanitizer holds asynchronous signals back until a thread reaches
// one of its own safe points, so the collector's stop signal reaches a thread
// running inside the runtime too late and a collection never completes. There
// the threads make strings without one.
#if VELKA_TEST_TSAN
constexpr bool kCollectWhileAttached = false;
#else
constexpr bool kCollectWhileAttached = true;
#endif
#undef VELKA_TEST_TSAN

// A loading thread attaches, works with managed objects and detaches; eight
// of them at once, while one of them makes the collector stop the others.
TEST_F(ScriptingTest, AttachedThreadsMakeAndReadStringsAtOnce)
{
    MonoClass* constructed = ScriptClass("Constructed");
    MonoClass* sealedClass = ScriptClass("SealedProbe");
    scripting_class_set_class_id_tag(sealedClass, 5, true);
    constexpr int kThreads = 8;
    // Threads only count their failures here, and the main thread judges the total once all have
    // been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // A thread must attach before its first managed call and detach when done. The domain
            // check at the end shows that detaching really cleared it.
            ScriptingThreadAttach();
            if (scripting_domain_get() == nullptr || scripting_thread_current() == nullptr)
                ++failures;
            for (int i = 0; i < 200; ++i)
            {
                // Every third string ends in a non-ASCII letter, so the threads mix the short
                // ASCII path with the runtime's own conversion.
                const std::string text = "thread " + std::to_string(t) + " string " + std::to_string(i) + (i % 3 == 0 ? " \xc3\xa9" : "");
                MonoString* managed = scripting_string_new(text.c_str());
                if (scripting_cpp_string_for(managed) != VelkaStr(text.c_str()))
                    ++failures;
                // The tag set above is 5 with the flag, so 5 * 4 + 3 = 23. All threads read it at
                // once.
                if (scripting_class_get_class_id_tag(sealedClass) != 23)
                    ++failures;
                // Collections stop the other attached threads mid-work.
                if (kCollectWhileAttached && t == 0 && i % 40 == 0)
                    scripting_gc_collect(0);
                // True for i = 0, 50, 100 and 150, so each thread constructs four objects.
                if (i % 50 == 0)
                {
                    MonoObject* object = scripting_object_new(constructed);
                    MonoObject* exception = nullptr;
                    Scripting::RunDefaultConstructor(object, &exception);
                    int value = 0;
                    monoapi::mono_field_get_value(object, scripting_class_get_field_from_name(constructed, "value"), &value);
                    if (exception != nullptr || value != 7)
                        ++failures;
                }
            }
            ScriptingThreadDetach();
            if (scripting_domain_get() != nullptr)
                ++failures;
        });
    // Joining comes before the final count and before the locals that the threads hold by
    // reference go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ScriptingTest, AnUnattachedThreadRunsNoConstructor)
{
    MonoObject* object = scripting_object_new(ScriptClass("Constructed"));
    // Holds the object so that it can still be read after the other thread has ended.
    const uint32_t handle = scripting_gchandle_new(object);
    LogCapture log;
    // Joined at once: the second thread is there only because it never attached.
    std::thread([object] {
        MonoObject* exception = nullptr;
        Scripting::RunDefaultConstructor(object, &exception);
    }).join();
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Thread is not attached to scripting runtime"}));
    int value = -1;
    monoapi::mono_field_get_value(object, scripting_class_get_field_from_name(ScriptClass("Constructed"), "value"), &value);
    // The constructor would have stored 7. The 0 shows that the call was refused before any
    // managed code ran.
    EXPECT_EQ(value, 0);
    scripting_gchandle_free(handle);
}

// Collections stop every attached thread and move young objects: what GC
// handles hold survives them, on the main thread and on attached ones.
TEST_F(ScriptingTest, HandleTargetsSurviveCollections)
{
    MonoObject* kept = reinterpret_cast<MonoObject*>(scripting_string_new("kept across collections"));
    const uint32_t strong = scripting_gchandle_new(kept);
    // An unpaired surrogate has no valid UTF-8 form, and the whole text converts to empty, not
    // just that unit.
    EXPECT_EQ(scripting_cpp_string_for(Managed(u"lone \xd800 surrogate")), "");
    for (int i = 0; i < 200000; ++i)
        scripting_string_new("garbage made to fill the nursery");
    // Collecting the highest generation covers the old objects as well as the nursery.
    scripting_gc_collect(scripting_gc_max_generation());
    // Asks the handle for the object again, because a collection may have moved it and the earlier
    // pointer would be stale.
    EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(scripting_gchandle_get_target(strong))), "kept across collections");
    scripting_gchandle_free(strong);
}

// Enough strings of every kind of unit for the collector to run its
// concurrent major collections while the main thread makes more.
TEST_F(ScriptingTest, StringsFromUTF16SurviveBackgroundCollections)
{
    const uint32_t kept = scripting_gchandle_new(reinterpret_cast<MonoObject*>(Managed(u"kept \u00e9")));
    uint32_t seed = 12345;
    std::u16string text;
    for (int i = 0; i < 200000; ++i)
    {
        text.clear();
        // Gives 1 to 500 units, never an empty string. The first round has 12345 >> 7 = 96, so 97
        // units.
        const int count = 1 + static_cast<int>((seed >> 7) % 500);
        for (int k = 0; k < count; ++k)
        {
            // Unsigned arithmetic wraps, so the fixed start value yields the same strings in every
            // run.
            seed = seed * 1103515245 + 12345;
            // The range is 1 to 0xFFFE. A zero would end the text early and break the length
            // check, while unpaired surrogates are allowed and do occur.
            text.push_back(static_cast<char16_t>(1 + (seed >> 16) % 0xfffe));
        }
        MonoString* managed = Managed(text);
        ASSERT_EQ(scripting_string_length(managed), count);
    }
    // The accent sends this through the runtime's converter, so the check covers the surviving
    // object and that path together.
    EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(scripting_gchandle_get_target(kept))), "kept \xc3\xa9");
    scripting_gchandle_free(kept);
}
