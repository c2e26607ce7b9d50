/*
 * Checks how managed script fields are chosen, read, written, remapped and cached. Most tests
 * describe the stored fields with the small builders below, turn them into a file with
 * MakeScriptFieldFile, load it through the fixture, look at the managed instance by field name,
 * then write it again and compare the bytes with the stored ones. The others work on command lists
 * or on the script cache directly, without a file. Little-endian and big-endian data, with and
 * without type trees, go through the same expectations where a test loops over them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;
using F = StoredFieldType;
using ScriptFieldTest::CommandNames;
using ScriptFieldTest::FieldOf;
using ScriptFieldTest::StringOf;

// A missing class is reported here with its name, but null is still returned, as EXPECT does not
// stop the test.
MonoClass* FieldsClass(const char* name)
{
    MonoClass* klass = GetMonoManager().GetMonoClass(name, "Fields");
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

// Copies the first count elements out as T, so sizeof(T) must equal the managed element size. A
// null array gives an empty vector, which makes a later comparison fail instead of crashing. The
// count is not checked against the array's length, so callers pass the real length or one they
// expect.
template<class T>
std::vector<T> ArrayOf(MonoArray* array, int count)
{
    std::vector<T> values;
    for (int i = 0; array != nullptr && i < count; ++i)
        values.push_back(*reinterpret_cast<T*>(scripting_array_element_ptr(array, i, int(sizeof(T)))));
    return values;
}

// A snapshot of a managed list's internals. The size of -1 marks a null list field and so differs
// from an empty list, whose size is 0.
struct ListState
{
    MonoArray* items = nullptr;
    int size = -1;
    int version = 0;
};
ListState ListOf(MonoObject* object, const char* name)
{
    MonoObject* list = FieldOf<MonoObject*>(object, name);
    ListState state;
    if (list == nullptr)
        return state;
    // The offsets come from the runtime's list layout and the values are copied out, so a snapshot
    // taken before a read can be compared with one taken after it.
    const ScriptingListLayout& layout = GetScriptingListLayout();
    char* base = reinterpret_cast<char*>(list);
    std::memcpy(&state.items, base + layout.itemsOffset, sizeof(state.items));
    std::memcpy(&state.size, base + layout.sizeOffset, sizeof(int));
    std::memcpy(&state.version, base + layout.versionOffset, sizeof(int));
    return state;
}

// The builders fill one stored field each: name, type, whether it is an array, then the integer,
// real and string values, of which one group is used. Integers of every width travel as SInt64 and
// are narrowed by the type given.
StoredScriptField Int(const char* name, SInt64 value, F type = F::I32) { return {name, type, false, {value}, {}, {}}; }
StoredScriptField Real(const char* name, double value, F type) { return {name, type, false, {}, {value}, {}}; }
StoredScriptField Text(const char* name, const char* value) { return {name, F::String, false, {}, {}, {value}}; }
StoredScriptField Ints(const char* name, std::vector<SInt64> values, F type) { return {name, type, true, values, {}, {}}; }
StoredScriptField Reals(const char* name, std::vector<double> values, F type) { return {name, type, true, {}, values, {}}; }
StoredScriptField Texts(const char* name, std::vector<VelkaStr> values) { return {name, F::String, true, {}, {}, values}; }

// The order is that of the class's fields, because streamed data carries no names to match by.
// Several values are picked to expose a wrong width or sign: 250 read as a signed byte would be
// -6, and 60000 read as a signed short would be -5536. The text entry is at index 12, which a test
// below relies on.
std::vector<StoredScriptField> PrimitiveFields()
{
    return {Int("flag", 1, F::Bool),
            Int("tiny", -3, F::I8),
            Int("octet", 250, F::U8),
            Int("letter", 0x416, F::Char),
            Int("small", -1234, F::I16),
            Int("usmall", 60000, F::U16),
            Int("number", -123456789),
            Int("unumber", 4000000000, F::U32),
            Int("big", -1234567890123, F::I64),
            Int("ubig", SInt64(0xF000000000000001ull), F::U64),
            Real("real", 1.5, F::Float),
            Real("precise", -0.125, F::Double),
            Text("text", "héllo"),
            Int("byteEnum", 200, F::U8),
            Int("intEnum", -5)};
}

// Here "floats" and "names" are lists in the class and the other collections are arrays, though
// both are stored alike. The closing "tail" is a plain int: if any collection before it consumed
// the wrong number of bytes, 77 would not come out. Tests replace entries by index, 1 for "floats"
// and 2 for "strings".
std::vector<StoredScriptField> CollectionFields()
{
    return {Ints("ints", {1, 2, 3}, F::I32),     Reals("floats", {0.5, 1.5}, F::Float),  Texts("strings", {"a", "", "long text"}),
            Texts("names", {"x", "y", "z"}),     Ints("bytes", {1, 2, 3, 4, 5}, F::U8),  Ints("flags", {1, 0, 1}, F::Bool),
            Ints("shorts", {-1, 7}, F::I16),     Ints("letters", {65, 66, 67}, F::Char), Ints("longs", {-9, SInt64(1) << 40}, F::I64),
            Reals("doubles", {2.25}, F::Double), Ints("intEnums", {1, -5}, F::I32),      Int("tail", 77)};
}

class ScriptFieldTests : public ScriptFieldFileTest
{
protected:
    // With this prefix the files of one test are named fields0.assets, fields1.assets and so on.
    ScriptFieldTests() : ScriptFieldFileTest("velka-script-fields", "fields") {}
};

// Compares the names in the built command list with the expected ones as whole vectors, so a field
// that is missing, extra or out of place fails. The order matters because streamed reading and
// writing follow it.
TEST_F(ScriptFieldTests, FieldRulesPickPublicAndMarkedFieldsBaseClassesFirst)
{
    struct Case
    {
        const char* className;
        Strings fields;
    };
    // Rules: private, protected, internal, NonSerialized, static, const,
    // readonly and delegate fields are out; a self-typed engine object, an
    // engine struct and a [Serializable] class (inline) are in; jagged arrays,
    // lists of lists, dictionaries, object and unsupported enums have no command.
    const Case cases[] = {
        {"Rules", {"keptPublic", "keptPrivate", "self", "plain", "value", "position", "keptLast"}},
        {"AllPrivate", {"keptA", "keptB"}},
        {"DerivedFields", {"baseFirst", "baseSecond", "derived"}},
        {"Receiver", {"<before>", "value", "throwing", "<after>"}},
        {"Primitives",
         {"flag", "tiny", "octet", "letter", "small", "usmall", "number", "unumber", "big", "ubig", "real", "precise", "text", "byteEnum",
          "intEnum"}},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        SerializationCommandList list;
        BuildSerializationCommandList(FieldsClass(c.className), {1, 0}, list);
        EXPECT_EQ(CommandNames(list), c.fields) << c.className;
    }

    // A fresh capture and a second list isolate the messages of this one build. The whole vector
    // is compared, so each unsupported enum must be reported exactly once and in this order.
    LogCapture log;
    SerializationCommandList list;
    BuildSerializationCommandList(FieldsClass("Rules"), {3, 0}, list);
    EXPECT_EQ(log.Messages(LogType_Error), (Strings{"Unsupported enum type 'Fields.LongEnum' used for field 'longEnum' in class 'Rules'",
                                                    "Unsupported enum type 'Fields.ShortEnum' used for field 'shortEnum' in class 'Rules'",
                                                    "Unsupported enum type 'Fields.SByteEnum' used for field 'sbyteEnum' in class 'Rules'",
                                                    "Unsupported enum type 'Fields.UIntEnum' used for field 'uintEnum' in class 'Rules'"}));
}

// Builds lists for two keys and checks the flags each command carries, then which commands remain
// when just references are of interest.
TEST_F(ScriptFieldTests, MetaFlagsAndTheReferencesOnlyList)
{
    SerializationCommandList list;
    BuildSerializationCommandList(FieldsClass("Primitives"), {6, 0}, list);
    // One command per entry of PrimitiveFields. The loop below makes a std::string from each name,
    // which needs names that are not null, and callback commands have none; Primitives has no
    // callbacks.
    ASSERT_EQ(list.commands.size(), 15u);
    for (const SerializationCommand& command : list.commands)
    {
        const std::string name = command.description.name;
        // Two fields differ from the common 0x800: "flag" has 0x100 added, giving 0x900, and
        // "letter" has 0x2000000 added.
        const uint32_t expected = name == "flag" ? 0x900u : name == "letter" ? 0x2000800u : 0x800u;
        EXPECT_EQ(command.description.metaFlags, expected) << name;
    }
    // Remapping visits only fields that can hold references, and callbacks.
    SerializationCommandList remap;
    BuildSerializationCommandList(FieldsClass("Primitives"), {7, 1}, remap);
    EXPECT_TRUE(remap.commands.empty());
    SerializationCommandList receiver;
    // Of Receiver's four commands the two value fields drop out, while both callbacks stay.
    BuildSerializationCommandList(FieldsClass("Receiver"), {7, 1}, receiver);
    EXPECT_EQ(CommandNames(receiver), (Strings{"<before>", "<after>"}));
    SerializationCommandList collections;
    // Arrays and lists of numbers, strings and enums hold no references either, so nothing is left
    // to visit.
    BuildSerializationCommandList(FieldsClass("Collections"), {7, 1}, collections);
    EXPECT_TRUE(collections.commands.empty());
}

// Calls the field rule directly with a chosen depth, which avoids needing a class nested that
// deeply.
TEST_F(ScriptFieldTests, SelfTypedFieldsAndTheDepthLimit)
{
    const CommonScriptingClasses& common = *GetCommonScriptingClassesPtr();
    MonoClass* node = FieldsClass("Node");
    MonoClass* rules = FieldsClass("Rules");
    auto field = [](MonoClass* klass, const char* name) { return scripting_class_get_field_from_name(klass, name); };
    // The same list goes into every call because it remembers whether the depth limit was already
    // reported.
    SerializationCommandList list;
    LogCapture log;
    // A plain class's field of its own type is out; an engine object's is in.
    EXPECT_FALSE(IsFieldSerialized(node, field(node, "next"), 0, common, list));
    EXPECT_TRUE(IsFieldSerialized(rules, field(rules, "self"), 0, common, list));
    // Depth 7 is the last one at which a nested class or a collection is accepted.
    EXPECT_TRUE(IsFieldSerialized(node, field(node, "inner"), 7, common, list));
    EXPECT_TRUE(IsFieldSerialized(node, field(node, "values"), 7, common, list));
    // Establishes that nothing was logged so far, so the message expected below comes from the
    // calls at depth 8.
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    // Past depth 7 class, array and list fields are out, reported once per list.
    EXPECT_FALSE(IsFieldSerialized(node, field(node, "inner"), 8, common, list));
    EXPECT_FALSE(IsFieldSerialized(node, field(node, "values"), 8, common, list));
    // A plain value cannot nest any further, so the limit does not apply to it.
    EXPECT_TRUE(IsFieldSerialized(node, field(node, "value"), 8, common, list));
    // Two fields were refused above, yet one message is expected, since the first refusal sets
    // depthLimitReported.
    EXPECT_EQ(log.Messages(LogType_Error),
              Strings{"Serialization depth limit exceeded at 'Fields::Node'. There may be an object composition cycle in "
                      "one or more of your serialized classes."});
    EXPECT_EQ(list.depthLimitReported, 1);
}

// Loads streamed data, checks each managed value and writes it back. The values prove the reading
// and the byte comparison proves the writing, including order and padding, which equal values
// alone would not show.
TEST_F(ScriptFieldTests, PrimitivesReadAndWriteByteExactInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const ScriptFieldFile file = MakeScriptFieldFile(bigEndian, false, "Primitives", PrimitiveFields());
        LogCapture log;
        MonoBehaviour* behaviour = Load(file);
        ASSERT_NE(behaviour, nullptr);
        MonoObject* instance = behaviour->GetInstance();
        // A managed bool takes one byte and a char is a two-byte UTF-16 unit, hence UInt8 and
        // UInt16 here and for "letter".
        EXPECT_EQ(FieldOf<UInt8>(instance, "flag"), 1);
        EXPECT_EQ(FieldOf<SInt8>(instance, "tiny"), -3);
        EXPECT_EQ(FieldOf<UInt8>(instance, "octet"), 250);
        EXPECT_EQ(FieldOf<UInt16>(instance, "letter"), 0x416);
        EXPECT_EQ(FieldOf<SInt16>(instance, "small"), -1234);
        EXPECT_EQ(FieldOf<UInt16>(instance, "usmall"), 60000);
        EXPECT_EQ(FieldOf<SInt32>(instance, "number"), -123456789);
        EXPECT_EQ(FieldOf<UInt32>(instance, "unumber"), 4000000000u);
        EXPECT_EQ(FieldOf<SInt64>(instance, "big"), -1234567890123);
        EXPECT_EQ(FieldOf<UInt64>(instance, "ubig"), 0xF000000000000001ull);
        EXPECT_EQ(FieldOf<float>(instance, "real"), 1.5f);
        EXPECT_EQ(FieldOf<double>(instance, "precise"), -0.125);
        EXPECT_EQ(StringOf(instance, "text"), "héllo");
        EXPECT_EQ(FieldOf<UInt8>(instance, "byteEnum"), 200);
        EXPECT_EQ(FieldOf<SInt32>(instance, "intEnum"), -5);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});

        const FixtureObject& stored = file.description.objects.back();
        // The same byte order is used for writing as for the stored file, so the two must match
        // byte for byte.
        EXPECT_EQ(WrittenFields(*behaviour, bigEndian, file.fieldsStart), FieldBytes(stored.data, file.fieldsStart));

        // A null string is written as the empty one and read back as "", not null.
        FieldOf<MonoString*>(instance, "text") = nullptr;
        std::vector<StoredScriptField> fields = PrimitiveFields();
        // Index 12 is "text". The other fields keep their values, so the expected bytes differ
        // from the first file in the string alone.
        fields[12] = Text("text", "");
        const ScriptFieldFile empty = MakeScriptFieldFile(bigEndian, false, "Primitives", fields);
        EXPECT_EQ(WrittenFields(*behaviour, bigEndian, empty.fieldsStart),
                  FieldBytes(empty.description.objects.back().data, empty.fieldsStart));
        // Loads a second behaviour, because the first one still holds the null put there above.
        MonoBehaviour* again = Load(empty);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(StringOf(again->GetInstance(), "text"), "");
    }
}

// Ties three things together: the type tree built from the live behaviour, the tree stored in the
// file, and the bytes the writer produces. The files carry type trees, so loading goes through the
// tolerant reader.
TEST_F(ScriptFieldTests, TypeTreesMatchTheWritersAndTheTolerantReaderReadsThem)
{
    struct Case
    {
        const char* className;
        std::vector<StoredScriptField> fields;
    };
    const Case cases[] = {{"Primitives", PrimitiveFields()}, {"Collections", CollectionFields()}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        const ScriptFieldFile file = MakeScriptFieldFile(false, true, c.className, c.fields);
        LogCapture log;
        MonoBehaviour* behaviour = Load(file);
        ASSERT_NE(behaviour, nullptr);
        TypeTree tree;
        BuildTypeTree(*behaviour, tree, kDontRequireAllMetaFlags);
        const FixtureType* stored = nullptr;
        // The file describes the script's type as well, so the behaviour's tree is looked up by
        // its type ID.
        for (const FixtureType& type : file.description.types)
            if (type.typeID == 114)
                stored = &type;
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(TypeTreeEqual(tree, stored->tree));
        // The data came in through the tolerant reader and goes out streamed, so equal bytes mean
        // that no field was lost or altered on the way.
        EXPECT_EQ(WrittenFields(*behaviour, false, file.fieldsStart), FieldBytes(file.description.objects.back().data, file.fieldsStart));
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }
}

// Runs the same collections through all four combinations of reader and byte order. Arrays are
// reached as MonoArray fields and lists through ListOf, and both must give the stored elements.
TEST_F(ScriptFieldTests, ArraysAndListsShareOneView)
{
    for (bool typeTrees : {false, true})
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(typeTrees ? "tree " : "streamed ") + (bigEndian ? "big" : "little"));
            const ScriptFieldFile file = MakeScriptFieldFile(bigEndian, typeTrees, "Collections", CollectionFields());
            MonoBehaviour* behaviour = Load(file);
            ASSERT_NE(behaviour, nullptr);
            MonoObject* instance = behaviour->GetInstance();
            MonoArray* ints = FieldOf<MonoArray*>(instance, "ints");
            EXPECT_EQ(ArrayOf<SInt32>(ints, scripting_array_length_safe(ints)), (std::vector<SInt32>{1, 2, 3}));
            // A null list field ends holding a new list whose size is the count.
            const ListState floats = ListOf(instance, "floats");
            EXPECT_EQ(floats.size, 2);
            EXPECT_EQ(ArrayOf<float>(floats.items, floats.size), (std::vector<float>{0.5f, 1.5f}));
            MonoArray* strings = FieldOf<MonoArray*>(instance, "strings");
            // The length is asserted first because the next statement fetches the element at index
            // 2.
            ASSERT_EQ(scripting_array_length_safe(strings), 3);
            EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(scripting_array_get_object(strings, 2))),
                      VelkaStr("long text"));
            // A field left null would give -1 here.
            EXPECT_EQ(ListOf(instance, "names").size, 3);
            MonoArray* bytes = FieldOf<MonoArray*>(instance, "bytes");
            EXPECT_EQ(ArrayOf<UInt8>(bytes, scripting_array_length_safe(bytes)), (std::vector<UInt8>{1, 2, 3, 4, 5}));
            MonoArray* letters = FieldOf<MonoArray*>(instance, "letters");
            EXPECT_EQ(ArrayOf<UInt16>(letters, 3), (std::vector<UInt16>{65, 66, 67}));
            MonoArray* longs = FieldOf<MonoArray*>(instance, "longs");
            // The second value needs more than 32 bits, so an element read at half its width would
            // show.
            EXPECT_EQ(ArrayOf<SInt64>(longs, 2), (std::vector<SInt64>{-9, SInt64(1) << 40}));
            MonoArray* enums = FieldOf<MonoArray*>(instance, "intEnums");
            EXPECT_EQ(ArrayOf<SInt32>(enums, 2), (std::vector<SInt32>{1, -5}));
            // Comes last in the data, so a correct value shows that every collection before it
            // ended where it should.
            EXPECT_EQ(FieldOf<SInt32>(instance, "tail"), 77);
            EXPECT_EQ(WrittenFields(*behaviour, bigEndian, file.fieldsStart),
                      FieldBytes(file.description.objects.back().data, file.fieldsStart));
        }
    }
}

// Alters one loaded instance in stages: spare capacity in a list, a read with the same count, a
// read with another count, then a null array. Each stage starts from the state the one before left
// behind, so their order matters.
TEST_F(ScriptFieldTests, ListCountIsItsSizeAndANewCountReplacesItsItems)
{
    const ScriptFieldFile file = MakeScriptFieldFile(false, false, "Collections", CollectionFields());
    MonoBehaviour* behaviour = Load(file);
    ASSERT_NE(behaviour, nullptr);
    MonoObject* instance = behaviour->GetInstance();
    MonoObject* list = FieldOf<MonoObject*>(instance, "floats");
    ASSERT_NE(list, nullptr);
    // Items of length 8 under size 2 are written as 2 elements.
    MonoArray* items = ListOf(instance, "floats").items;
    // The element class is taken from the list's present items array, so the replacement has the
    // same element type.
    MonoClass* floatClass =
        scripting_type_get_class(scripting_class_get_type(scripting_object_get_class(reinterpret_cast<MonoObject*>(items))));
    // An element size of 4 bytes and a length of 8. Slots 0 and 1 get the stored values and six
    // stay spare.
    MonoArray* eight = scripting_array_new(floatClass, 4, 8);
    ASSERT_NE(eight, nullptr);
    *reinterpret_cast<float*>(scripting_array_element_ptr(eight, 0, 4)) = 0.5f;
    *reinterpret_cast<float*>(scripting_array_element_ptr(eight, 1, 4)) = 1.5f;
    // Swaps in the items pointer alone. The list's size remains 2, which is what the write below
    // must go by.
    std::memcpy(reinterpret_cast<char*>(list) + GetScriptingListLayout().itemsOffset, &eight, sizeof(eight));
    const SerializeByteArray stored = FieldBytes(file.description.objects.back().data, file.fieldsStart);
    EXPECT_EQ(WrittenFields(*behaviour, false, file.fieldsStart), stored);

    // The same count keeps the items array, size and version.
    const int version = ListOf(instance, "floats").version;
    // Reads into the live instance without a new load. The streamed reader goes through all fields
    // in order, so it is given the complete field block and not just the list's bytes.
    ReadFields(*behaviour, stored);
    EXPECT_EQ(FieldOf<MonoObject*>(instance, "floats"), list);
    // The longer array is kept although its length of 8 is not the count, because the count of 2
    // equals the list's size.
    EXPECT_EQ(ListOf(instance, "floats").items, eight);
    EXPECT_EQ(ListOf(instance, "floats").size, 2);
    EXPECT_EQ(ListOf(instance, "floats").version, version);

    // Another count: items of exactly that length, the new size, a new version.
    std::vector<StoredScriptField> fields = CollectionFields();
    // Three elements where the list has two, with index 1 being "floats".
    fields[1] = Reals("floats", {3, 4, 5}, F::Float);
    const ScriptFieldFile three = MakeScriptFieldFile(false, false, "Collections", fields);
    ReadFields(*behaviour, FieldBytes(three.description.objects.back().data, three.fieldsStart));
    const ListState after = ListOf(instance, "floats");
    // The list object itself survives; what is replaced is the array inside it.
    EXPECT_EQ(FieldOf<MonoObject*>(instance, "floats"), list);
    // The old array had room for three elements, but a changed count still brings a new one, of
    // length 3 and not 8.
    EXPECT_NE(after.items, eight);
    EXPECT_EQ(scripting_array_length_safe(after.items), 3);
    EXPECT_EQ(after.size, 3);
    EXPECT_EQ(after.version, version + 1);
    EXPECT_EQ(ArrayOf<float>(after.items, 3), (std::vector<float>{3, 4, 5}));

    // A null array field is written as count 0 and stays null.
    FieldOf<MonoArray*>(instance, "strings") = nullptr;
    // The expected data keeps the three floats from above, since the instance still holds them,
    // and has an empty "strings" at index 2.
    fields[2] = Texts("strings", {});
    const ScriptFieldFile none = MakeScriptFieldFile(false, false, "Collections", fields);
    EXPECT_EQ(WrittenFields(*behaviour, false, none.fieldsStart), FieldBytes(none.description.objects.back().data, none.fieldsStart));
    // Writing must not create an empty array in the instance as a side effect.
    EXPECT_EQ(FieldOf<MonoArray*>(instance, "strings"), nullptr);
}

// Stores fields under other types, leaves some out and adds unknown ones, then checks which values
// are converted and which keep what the instance had before the read.
TEST_F(ScriptFieldTests, TolerantReaderFillsTodaysFieldsFromOlderLayouts)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // number as short, real as int (converted); unumber as float and text
        // as int (no converter: kept); precise absent; oldName and extra unknown.
        const std::vector<StoredScriptField> older = {
            Int("flag", 1, F::Bool), Int("number", 300, F::I16), Int("real", 7),          Real("unumber", 3.0, F::Float),
            Int("text", 9),          Int("oldName", 5),          Int("extra", 6, F::I64), Int("intEnum", 1, F::U8),
            Int("tail", 4)};
        const ScriptFieldFile file = MakeScriptFieldFile(bigEndian, true, "Primitives", older);
        LogCapture log;
        MonoBehaviour* behaviour = Load(file);
        ASSERT_NE(behaviour, nullptr);
        MonoObject* instance = behaviour->GetInstance();
        EXPECT_EQ(FieldOf<UInt8>(instance, "flag"), 1);
        // Stored in two bytes as 0x012C and widened to an int. Read in the wrong byte order it
        // would be 0x2C01, which is 11265.
        EXPECT_EQ(FieldOf<SInt32>(instance, "number"), 300);
        EXPECT_EQ(FieldOf<float>(instance, "real"), 7.0f);
        // The stored 3.0 is not used. 11, like "initial" and 2.5 below, is the value the class
        // starts with.
        EXPECT_EQ(FieldOf<UInt32>(instance, "unumber"), 11u);
        EXPECT_EQ(StringOf(instance, "text"), "initial");
        EXPECT_EQ(FieldOf<double>(instance, "precise"), 2.5);
        EXPECT_EQ(FieldOf<SInt32>(instance, "intEnum"), 1);
        // Differences in layout are expected in old data, so they must not be reported as errors.
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }

    // A stored array read into what is a list now, and a string array into an int array.
    const std::vector<StoredScriptField> older = {Reals("floats", {1, 2}, F::Float), Texts("ints", {"a"}), Int("tail", 8)};
    const ScriptFieldFile file = MakeScriptFieldFile(false, true, "Collections", older);
    MonoBehaviour* behaviour = Load(file);
    ASSERT_NE(behaviour, nullptr);
    MonoObject* instance = behaviour->GetInstance();
    const ListState floats = ListOf(instance, "floats");
    EXPECT_EQ(ArrayOf<float>(floats.items, floats.size), (std::vector<float>{1, 2}));
    // The file has no "strings", so the field stays as the constructor left it.
    EXPECT_EQ(FieldOf<MonoArray*>(instance, "strings"), nullptr);
    // Follows the string array that does not fit "ints", so 8 shows that the mismatch did not
    // disturb the field after it.
    EXPECT_EQ(FieldOf<SInt32>(instance, "tail"), 8);
}

// Receiver counts its callbacks in "before" and "after", and the expected numbers build up over
// load, write, type tree and remap on one instance. The steps therefore cannot be reordered
// without changing the counts.
TEST_F(ScriptFieldTests, CallbacksRunPerKindAndAThrowingOneDoesNotStopTheTransfer)
{
    for (bool throwing : {false, true})
    {
        SCOPED_TRACE(throwing ? "throwing" : "quiet");
        // The flag is itself a stored field, so it is already set when the callback after loading
        // runs, and that first call can throw.
        const std::vector<StoredScriptField> fields = {Int("value", 42), Int("throwing", throwing ? 1 : 0, F::Bool)};
        for (bool typeTrees : {false, true})
        {
            const ScriptFieldFile file = MakeScriptFieldFile(false, typeTrees, "Receiver", fields);
            // Opened before the load, so that an exception from the callback during loading is
            // counted too.
            LogCapture log;
            MonoBehaviour* behaviour = Load(file);
            ASSERT_NE(behaviour, nullptr);
            MonoObject* instance = behaviour->GetInstance();
            // Loading: OnAfterDeserialize once, after the fields are set.
            EXPECT_EQ(FieldOf<SInt32>(instance, "before"), 0);
            EXPECT_EQ(FieldOf<SInt32>(instance, "after"), 1);
            // The callback copied "value" when it ran. 42 shows that the field had been filled by
            // then.
            EXPECT_EQ(FieldOf<SInt32>(instance, "valueSeenAfter"), 42);
            EXPECT_EQ(FieldOf<SInt32>(instance, "value"), 42);

            // Writing: OnBeforeSerialize once; the fields are written all the same.
            EXPECT_EQ(WrittenFields(*behaviour, false, file.fieldsStart),
                      FieldBytes(file.description.objects.back().data, file.fieldsStart));
            EXPECT_EQ(FieldOf<SInt32>(instance, "before"), 1);
            // Type trees: neither.
            TypeTree tree;
            BuildTypeTree(*behaviour, tree, kDontRequireAllMetaFlags);
            EXPECT_EQ(FieldOf<SInt32>(instance, "before"), 1);
            EXPECT_EQ(FieldOf<SInt32>(instance, "after"), 1);
            // Remapping: before always, after only when references are written back.
            struct Identity : GenerateIDFunctor
            {
                // Returns each ID unchanged, so remapping exercises the callbacks without altering
                // any reference.
                int GenerateInstanceID(int instanceID, TransferMetaFlags) override { return instanceID; }
            } identity;
            // One pass without writing references back and one with it. Both run the callback
            // before, and the second also runs the one after.
            for (bool readPPtrs : {false, true})
            {
                RemapPPtrTransfer remap(0, readPPtrs);
                remap.SetGenerateIDFunctor(&identity);
                behaviour->VirtualRedirectTransfer(remap);
            }
            // One from the write and two from the remaps, which makes 3. "after" has one from the
            // load and one from the second remap, which makes 2.
            EXPECT_EQ(FieldOf<SInt32>(instance, "before"), 3);
            EXPECT_EQ(FieldOf<SInt32>(instance, "after"), 2);
            const size_t exceptions = log.Messages(LogType_Exception).size();
            // With throwing set, every callback raises one exception: 3 before plus 2 after make
            // 5. The counters still advance, so Receiver counts a call before it throws.
            EXPECT_EQ(exceptions, throwing ? 5u : 0u);
        }
    }
}

// Lets eight threads ask for the commands of one empty cache at nearly the same moment. All of
// them must get the same list, whichever thread's cache is kept.
TEST_F(ScriptFieldTests, EightThreadsBuildingOneCacheLeaveExactlyOne)
{
    MonoScriptCache cache;
    cache.klass = FieldsClass("Collections");
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    // Sized up front, so each thread writes its own slot and the vector does not reallocate while
    // they run.
    std::vector<const SerializationCommandList*> found(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // A thread has to be attached to the scripting runtime before it works with managed
            // classes, and it detaches again before it ends.
            ScriptingThreadAttach();
            ready.fetch_add(1);
            // Holds each thread until all eight have arrived. Without this the first could finish
            // building before the last one started, and nothing would compete.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            // Local to the thread, because it is passed by reference and the threads must not
            // share it.
            uint8_t reported = 0;
            found[size_t(i)] = FindSerializationCommands(&cache, {1, 0}, reported);
            ScriptingThreadDetach();
        });
    // Joining makes the threads' writes to found visible here, so the checks below need no lock.
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(cache.serializationCache, nullptr);
    for (const SerializationCommandList* list : found)
        EXPECT_EQ(list, found[0]);
    ASSERT_NE(found[0], nullptr);
    // Eleven collections and "tail", as in CollectionFields.
    EXPECT_EQ(found[0]->commands.size(), 12u);
    // Every cached key answers from the same cache; the uncached ones do not.
    uint8_t reported = 0;
    EXPECT_EQ(FindSerializationCommands(&cache, {1, 0}, reported), found[0]);
    for (TransferCommandKey key : {TransferCommandKey{3, 0}, TransferCommandKey{5, 0}, TransferCommandKey{6, 0}, TransferCommandKey{7, 1}})
        EXPECT_NE(FindSerializationCommands(&cache, key, reported), nullptr);
    // The second part of the key counts as well: {7, 1} is answered above, while {7, 0} gives
    // null.
    for (TransferCommandKey key : {TransferCommandKey{2, 0}, TransferCommandKey{4, 0}, TransferCommandKey{7, 0}})
        EXPECT_EQ(FindSerializationCommands(&cache, key, reported), nullptr);
}

// Overwrites the element count of a stored array with one the data cannot satisfy. The load must
// still deliver a behaviour, report an error and leave the field as the constructor set it.
TEST_F(ScriptFieldTests, AnElementCountBeyondTheDataIsRefusedAndTheFieldKept)
{
    struct Case
    {
        const char* name;
        bool typeTrees;
        bool bigEndian;
        UInt32 count;
    };
    // The counts reach different limits with elements of 4 bytes. 0x7FFFFFF0 elements need
    // 0x1FFFFFFC0 bytes, which does not fit 32 bits; 10000 need 40000 bytes where 12 are stored;
    // 0xFFFFFFFF is -1 when taken as a signed int.
    const Case cases[] = {
        {"streamed", false, false, 0x7FFFFFF0u}, {"streamed just past the end", false, false, 10000u},
        {"swapped", false, true, 0x10000000u},   {"negative", false, false, 0xFFFFFFFFu},
        {"tolerant", true, false, 0x7FFFFFF0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // "ints" is the one field stored, so its count is the first thing at fieldsStart.
        ScriptFieldFile file = MakeScriptFieldFile(c.bigEndian, c.typeTrees, "Collections", {Ints("ints", {1, 2, 3}, F::I32)});
        // A reference, so the change below lands in the description that Load writes to disk.
        SerializeByteArray& data = file.description.objects.back().data;
        UInt32 count = c.count;
        // The count must be in the file's byte order. Unswapped, 0x10000000 would be read from the
        // big-endian file as 0x10, a much smaller count than intended.
        if (c.bigEndian)
            count = SwapBytes32(count);
        // Replaces the count of 3 in place. The three elements and the length of the data stay as
        // they were.
        std::memcpy(data.data() + file.fieldsStart, &count, sizeof(count));
        LogCapture log;
        MonoBehaviour* behaviour = Load(file);
        ASSERT_NE(behaviour, nullptr);
        // The constructor's { 9 } stays.
        MonoArray* ints = FieldOf<MonoArray*>(behaviour->GetInstance(), "ints");
        EXPECT_EQ(ArrayOf<SInt32>(ints, scripting_array_length_safe(ints)), std::vector<SInt32>{9});
        // At least one error is required, without fixing its wording, since the readers may report
        // it differently.
        EXPECT_FALSE(log.Messages(LogType_Error).empty());
    }
}
}
