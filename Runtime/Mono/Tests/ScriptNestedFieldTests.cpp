/*
 * These tests check how script classes with nested serializable classes, structs and arrays of
 * them are turned into serialization commands and moved between files and managed objects. The
 * builder functions describe stored fields with known numbers, MakeNestedScriptFieldFile turns
 * them into a file, and Load gives a behaviour whose managed memory is then inspected through
 * runtime field offsets. Most round trips finish by writing the behaviour again and comparing the
 * bytes with the stored ones. The builders list fields in the order of the expected commands, and
 * several tests pick fields out of them by position, so reordering a builder changes what those
 * tests patch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/Fixtures/ScriptNestedFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;
using F = StoredFieldType;
using Fields = std::vector<StoredNestedField>;
using ScriptFieldTest::CommandNames;
using ScriptFieldTest::FieldOf;
using ScriptFieldTest::StringOf;
constexpr const char* kNameSpace = "NestedFields";

// The helper returns a value, so it uses EXPECT rather than ASSERT, which needs a void function. A
// missing class is reported under its name and null is still returned to the caller.
MonoClass* NestedClass(const char* name)
{
    MonoClass* klass = GetMonoManager().GetMonoClass(name, kNameSpace);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

// A field of an object's data, or (isObject false) of raw struct data without the header.
template<class T>
T& FieldAt(char* data, MonoClass* klass, const char* name, bool isObject)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    EXPECT_NE(field, nullptr) << name;
    // Field offsets count from the start of a boxed object, header included. Struct data inside an
    // array or another struct has no header, so its size is taken off there; without that, each
    // such read would land one header too far.
    return *reinterpret_cast<T*>(data + scripting_field_get_offset(field) - (isObject ? 0 : kMonoObjectHeaderSize));
}

// The elements of an array field, or of a list field's items up to its size.
struct Elements
{
    // A null field leaves these defaults. The count of -1 keeps that case apart from an existing
    // but empty array, whose count is 0.
    MonoArray* array = nullptr;
    int count = -1;
};
// The caller must say whether the field is a list, because the object is reinterpreted without a
// type check. Passing the wrong flag would read unrelated memory as a length or an items pointer.
Elements ElementsOf(MonoObject* object, const char* name, bool list)
{
    MonoObject* value = FieldOf<MonoObject*>(object, name);
    if (value == nullptr)
        return {};
    if (!list)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(value);
        return {array, scripting_array_length(array)};
    }
    // A list's backing array may be longer than the list. The count is therefore taken from the
    // size member and not from the array's length, which would also count spare slots.
    const ScriptingListLayout& layout = GetScriptingListLayout();
    Elements e;
    std::memcpy(&e.array, reinterpret_cast<char*>(value) + layout.itemsOffset, sizeof(e.array));
    std::memcpy(&e.count, reinterpret_cast<char*>(value) + layout.sizeOffset, sizeof(int));
    return e;
}
// The index is not compared with e.count here, so callers assert the count first.
MonoObject* ObjectAt(const Elements& e, int i) { return scripting_array_get_object(e.array, i); }

// The last three lists of a stored value hold integers, reals and strings, and each helper fills
// the one that suits its type. Integers travel as SInt64 and the type argument sets the stored
// kind, so a 16-bit field passes F::I16.
StoredNestedField NestedInt(const char* name, SInt64 value, F type = F::I32) { return StoredValue({name, type, false, {value}, {}, {}}); }
StoredNestedField NestedText(const char* name, const char* value) { return StoredValue({name, F::String, false, {}, {}, {value}}); }
StoredNestedField NestedInts(const char* name, std::vector<SInt64> values) { return StoredValue({name, F::I32, true, values, {}, {}}); }

// The Inner class also has a constructorRuns member that is left out here. It gets no command, so
// reading never touches it and the tests can use it to tell a kept object from a newly constructed
// one.
Fields InnerFields(int number, const char* label, std::vector<SInt64> values)
{
    return {NestedInt("number", number), NestedText("label", label), NestedInts("values", values)};
}
Fields PointFields(int x, int y) { return {NestedInt("x", x), NestedInt("y", y, F::I16)}; }
// Each number follows from the seed, so a misplaced read shows up as a wrong value. Seed 3 gives a
// = (3, 4), weight = 30 and b = (5, -6); the negative y also tests the sign of a 16-bit field.
Fields SegmentFields(int seed)
{
    return {StoredNested("a", "Point", PointFields(seed, seed + 1)), NestedInt("weight", seed * 10),
            StoredNested("b", "Point", PointFields(seed + 2, -(seed + 3)))};
}

// The parameter replaces just the elements of innerArray, which lets a test vary that one array
// while the fields around it stay the same.
Fields HolderFields(std::vector<Fields> arrayElements = {InnerFields(1, "one", {1}), InnerFields(2, "two", {})})
{
    // Positions matter: other tests replace entries 1 and 3, erase entry 5 and treat the first
    // three entries as everything before innerArray. Lists and arrays are stored alike, so
    // innerList and segments go through StoredClassArray although ElementsOf reads them as lists.
    return {NestedInt("first", 11),
            StoredNested("inner", "Inner", InnerFields(42, "nested", {7, 8})),
            StoredNested("segment", "Segment", SegmentFields(3)),
            StoredClassArray("innerArray", "Inner", InnerFields(0, "", {}), arrayElements),
            StoredClassArray("innerList", "Inner", InnerFields(0, "", {}),
                             {InnerFields(10, "a", {}), InnerFields(20, "b", {2, 2}), InnerFields(30, "c", {})}),
            StoredClassArray("points", "Point", PointFields(0, 0), {PointFields(5, 6), PointFields(-7, 8)}),
            StoredClassArray("segments", "Segment", SegmentFields(0), {SegmentFields(100)}),
            NestedInt("last", 99)};
}

class ScriptNestedFieldTests : public ScriptFieldFileTest
{
protected:
    ScriptNestedFieldTests() : ScriptFieldFileTest("velka-nested-fields", "nested") {}
};

TEST_F(ScriptNestedFieldTests, NestedFieldsAndClassArraysBecomeHeadsFollowedByTheirClassesCommands)
{
    LogCapture log;
    SerializationCommandList list;
    BuildSerializationCommandList(NestedClass("Holder"), {1, 0}, list);
    // Not inline: a class without [Serializable], an abstract one, generic
    // instances as fields and as elements.
    EXPECT_EQ(CommandNames(list),
              (Strings{"first", "inner", "number",     "label",  "values", "segment", "a",         "x",      "y",     "weight", "b",
                       "x",     "y",     "innerArray", "number", "label",  "values",  "innerList", "number", "label", "values", "points",
                       "x",     "y",     "segments",   "a",      "x",      "y",       "weight",    "b",      "x",     "y",      "last"}));
    // The command list is flat: a head is followed directly by the commands of its class. Its
    // count covers every command below it, deeper heads included, so index + count + 1 is the next
    // command at the head's own level.
    struct Head
    {
        size_t index;
        int count;
        const char* elementTypeName;
    };
    // The segment head at index 5 counts 7: a, x, y, weight, b, x and y. The head of a inside it,
    // at index 6, counts its own x and y. Heads of class arrays also carry an element type name,
    // while plain nested fields have none.
    const Head heads[] = {{1, 3, nullptr}, {5, 7, nullptr}, {6, 2, nullptr}, {13, 3, "Inner"}, {21, 2, "Point"}, {24, 7, "Segment"}};
    for (const Head& h : heads)
    {
        ASSERT_LT(h.index, list.commands.size());
        const SerializationCommand& command = list.commands[h.index];
        EXPECT_EQ(command.nestedCommandCount, h.count) << command.description.name;
        // Null and the empty string are made equal before the comparison, since EXPECT_STREQ would
        // tell them apart.
        EXPECT_STREQ(command.elementTypeName != nullptr ? command.elementTypeName : "", h.elementTypeName ? h.elementTypeName : "")
            << command.description.name;
    }
    // Fields that cannot be stored inline are left out silently; skipping them must not log an
    // error.
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});

    // Remapping keeps a nested class only when something in it runs.
    SerializationCommandList remap;
    BuildSerializationCommandList(NestedClass("Holder"), {7, 1}, remap);
    EXPECT_TRUE(remap.commands.empty());
    SerializationCommandList receivers;
    BuildSerializationCommandList(NestedClass("ReceiverHolder"), {7, 1}, receivers);
    // The holder's own callbacks enclose the whole list, and each nested head is followed by the
    // before and after callbacks of its class. The integer field "value" has no entry, because
    // this key keeps callbacks but has no use for plain numbers.
    EXPECT_EQ(CommandNames(receivers), (Strings{"<before>", "single", "<before>", "<after>", "many", "<before>", "<after>", "<after>"}));
}

// Runs the same data through four files, one for each mix of byte order and type tree, so the
// streamed, swapping and tree-driven paths must all give the same managed values and write back
// the same bytes.
TEST_F(ScriptNestedFieldTests, NestedValuesRoundTripInEveryByteOrderWithAndWithoutTypeTrees)
{
    MonoClass* segmentClass = NestedClass("Segment");
    MonoClass* pointClass = NestedClass("Point");
    for (bool typeTrees : {false, true})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(typeTrees ? "tree " : "streamed ") + (bigEndian ? "big" : "little"));
            const ScriptFieldFile file = MakeNestedScriptFieldFile(bigEndian, typeTrees, kNameSpace, "Holder", HolderFields());
            // The capture starts before Load so that errors logged while reading are seen by the
            // check further down.
            LogCapture log;
            MonoBehaviour* behaviour = Load(file);
            ASSERT_NE(behaviour, nullptr);
            MonoObject* holder = behaviour->GetInstance();
            EXPECT_EQ(FieldOf<SInt32>(holder, "first"), 11);
            // This field is stored last, so a wrong size or alignment anywhere before it in a
            // streamed read would show here as well.
            EXPECT_EQ(FieldOf<SInt32>(holder, "last"), 99);

            // The null class field got one constructed object before the read.
            MonoObject* inner = FieldOf<MonoObject*>(holder, "inner");
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(FieldOf<SInt32>(inner, "constructorRuns"), 1);
            EXPECT_EQ(FieldOf<SInt32>(inner, "number"), 42);
            EXPECT_EQ(StringOf(inner, "label"), "nested");
            const Elements values = ElementsOf(inner, "values", false);
            ASSERT_EQ(values.count, 2);
            EXPECT_EQ(*reinterpret_cast<SInt32*>(scripting_array_element_ptr(values.array, 1, 4)), 8);

            // A struct inside a struct lies at its holder's data + offset - header.
            char* segment = &FieldAt<char>(reinterpret_cast<char*>(holder), scripting_object_get_class(holder), "segment", true);
            char* b = &FieldAt<char>(segment, segmentClass, "b", false);
            // These follow from SegmentFields(3): weight is 3 * 10, b.x is 3 + 2 and b.y is -(3 +
            // 3). They lie behind the first Point, so they also prove that the nested struct took
            // up the right number of bytes.
            EXPECT_EQ(FieldAt<SInt32>(segment, segmentClass, "weight", false), 30);
            EXPECT_EQ(FieldAt<SInt32>(b, pointClass, "x", false), 5);
            EXPECT_EQ(FieldAt<SInt16>(b, pointClass, "y", false), -6);

            const Elements array = ElementsOf(holder, "innerArray", false);
            ASSERT_EQ(array.count, 2);
            EXPECT_EQ(FieldOf<SInt32>(ObjectAt(array, 1), "number"), 2);
            // Elements of a class array are constructed objects too, with exactly one constructor
            // run each, and not just zeroed memory.
            EXPECT_EQ(FieldOf<SInt32>(ObjectAt(array, 1), "constructorRuns"), 1);
            const Elements list = ElementsOf(holder, "innerList", true);
            ASSERT_EQ(list.count, 3);
            EXPECT_EQ(StringOf(ObjectAt(list, 2), "label"), "c");
            EXPECT_EQ(ElementsOf(ObjectAt(list, 1), "values", false).count, 2);
            const Elements points = ElementsOf(holder, "points", false);
            ASSERT_EQ(points.count, 2);
            // The stride comes from the runtime because a Point joins a 32-bit and a 16-bit
            // member, so an element in an array may take more room than its members add up to.
            const int pointSize = scripting_class_array_element_size(pointClass);
            EXPECT_EQ(FieldAt<SInt32>(scripting_array_element_ptr(points.array, 1, pointSize), pointClass, "x", false), -7);
            EXPECT_EQ(FieldAt<SInt16>(scripting_array_element_ptr(points.array, 1, pointSize), pointClass, "y", false), 8);
            const Elements segments = ElementsOf(holder, "segments", true);
            ASSERT_EQ(segments.count, 1);
            char* element = scripting_array_element_ptr(segments.array, 0, scripting_class_array_element_size(segmentClass));
            // The one element was built with seed 100, which makes b.y -(100 + 3) = -103. Reaching
            // it takes the element stride, the offset of b in Segment and the offset of y in
            // Point, the last two without a header.
            EXPECT_EQ(FieldAt<SInt16>(&FieldAt<char>(element, segmentClass, "b", false), pointClass, "y", false), -103);
            EXPECT_EQ(log.Messages(LogType_Error), Strings{});

            const FixtureObject& stored = file.description.objects.back();
            // Both sides begin at fieldsStart, so what lies before the script's own fields is left
            // out of the comparison. Equal bytes show that nothing was lost, reordered or padded
            // differently on the way through managed memory.
            EXPECT_EQ(WrittenFields(*behaviour, bigEndian, file.fieldsStart), FieldBytes(stored.data, file.fieldsStart));
            if (typeTrees)
            {
                TypeTree tree;
                // The tree generated from the live behaviour must equal the one the file was built
                // with; otherwise data written now would be described differently from data stored
                // in the file.
                BuildTypeTree(*behaviour, tree, kDontRequireAllMetaFlags);
                const FixtureType* storedType = nullptr;
                for (const FixtureType& type : file.description.types)
                    if (type.typeID == 114)
                        storedType = &type;
                ASSERT_NE(storedType, nullptr);
                EXPECT_TRUE(TypeTreeEqual(tree, storedType->tree));
            }
        }
}

// Reads new data into a behaviour that already holds an array. With an equal count the array and
// its objects are filled in place, so references to them stay valid; with any other count a new
// array with new objects takes their place.
TEST_F(ScriptNestedFieldTests, AStoredCountEqualToTheFieldsKeepsItsElementsAnotherCountReplacesThem)
{
    const ScriptFieldFile file = MakeNestedScriptFieldFile(false, false, kNameSpace, "Holder", HolderFields());
    MonoBehaviour* behaviour = Load(file);
    ASSERT_NE(behaviour, nullptr);
    MonoObject* holder = behaviour->GetInstance();
    const Elements before = ElementsOf(holder, "innerArray", false);
    ASSERT_EQ(before.count, 2);
    MonoObject* first = ObjectAt(before, 0);
    // No command covers constructorRuns, so this mark survives a read into the same object. A new
    // object would show 1 from its constructor instead.
    FieldOf<SInt32>(first, "constructorRuns") = 77;

    struct Case
    {
        const char* name;
        std::vector<Fields> elements;
        bool sameArray;
    };
    // The cases run in turn on one holder, so their order matters. The loaded array has 2
    // elements: 2 again keeps it, 1 replaces it, and 3 replaces the one with 1. The equal count
    // has to come first, as the mark of 77 is gone after the first replacement.
    const Case cases[] = {
        {"same count", {InnerFields(5, "x", {}), InnerFields(6, "y", {})}, true},
        {"fewer", {InnerFields(8, "z", {})}, false},
        {"more", {InnerFields(1, "", {}), InnerFields(2, "", {}), InnerFields(3, "", {})}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Elements old = ElementsOf(holder, "innerArray", false);
        MonoObject* oldFirst = ObjectAt(old, 0);
        const ScriptFieldFile next = MakeNestedScriptFieldFile(false, false, kNameSpace, "Holder", HolderFields(c.elements));
        LogCapture log;
        // The fields are read into the existing behaviour and not through Load, which would give a
        // fresh instance with no earlier array to keep.
        ReadFields(*behaviour, FieldBytes(next.description.objects.back().data, next.fieldsStart));
        const Elements now = ElementsOf(holder, "innerArray", false);
        ASSERT_EQ(now.count, int(c.elements.size()));
        EXPECT_EQ(now.array == old.array, c.sameArray);
        EXPECT_EQ(ObjectAt(now, 0) == oldFirst, c.sameArray);
        // A new array's elements are new, constructed objects.
        EXPECT_EQ(FieldOf<SInt32>(ObjectAt(now, 0), "constructorRuns"), c.sameArray ? 77 : 1);
        // Index [0][0] is the "number" field of the first element, the first entry that
        // InnerFields returns. It shows that a kept object really received the new value.
        EXPECT_EQ(FieldOf<SInt32>(ObjectAt(now, 0), "number"), SInt32(c.elements[0][0].value.ints[0]));
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }
}

TEST_F(ScriptNestedFieldTests, TheTolerantReaderFillsNestedFieldsFromOlderLayouts)
{
    // Inner lost "label" (kept at its initial value) and gained nothing;
    // the class array is stored with another length and a missing field.
    Fields fields = HolderFields();
    // The stored type name differs from the current class as well. The values are still expected
    // to arrive, so a changed class name must not stop fields from being matched by their own
    // names.
    fields[1] = StoredNested("inner", "OldInner", {NestedInt("number", 4), NestedInts("values", {3})});
    fields[3] = StoredClassArray("innerArray", "OldInner", {NestedInt("number", 0)},
                                 {{NestedInt("number", 1)}, {NestedInt("number", 2)}, {NestedInt("number", 3)}});
    // Erasing comes after the replacements and lies behind them, so entries 1 and 3 are
    // unaffected. The fields stored after points must still be found.
    fields.erase(fields.begin() + 5); // points
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        // Type trees are switched on because the data no longer has the layout of the class; a
        // plain streamed read would take the bytes of one field for another.
        const ScriptFieldFile file = MakeNestedScriptFieldFile(bigEndian, true, kNameSpace, "Holder", fields);
        LogCapture log;
        MonoBehaviour* behaviour = Load(file);
        ASSERT_NE(behaviour, nullptr);
        MonoObject* holder = behaviour->GetInstance();
        MonoObject* inner = FieldOf<MonoObject*>(holder, "inner");
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(FieldOf<SInt32>(inner, "number"), 4);
        // The label is "inner", the value the object has after construction, because the stored
        // data has no label to overwrite it with.
        EXPECT_EQ(StringOf(inner, "label"), "inner");
        const Elements array = ElementsOf(holder, "innerArray", false);
        ASSERT_EQ(array.count, 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(FieldOf<SInt32>(ObjectAt(array, i), "number"), i + 1);
            EXPECT_EQ(StringOf(ObjectAt(array, i), "label"), "inner");
        }
        // An array field missing from the data stays null, and the segments and last fields stored
        // behind the gap are still read correctly.
        EXPECT_EQ(FieldOf<MonoObject*>(holder, "points"), nullptr);
        EXPECT_EQ(ElementsOf(holder, "segments", true).count, 1);
        EXPECT_EQ(FieldOf<SInt32>(holder, "last"), 99);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }
}

TEST_F(ScriptNestedFieldTests, CompositionCyclesStopAtTheDepthLimitWithOneMessage)
{
    // The deepest name must appear in the command list and the cut name must not, so the limit is
    // pinned from both sides. Tree leaves cut null because its levels repeat one class and no name
    // is unique to the level beyond the limit.
    struct Case
    {
        const char* className;
        const char* reported;
        const char* deepest;
        const char* cut;
    };
    const Case cases[] = {{"Chain", "NestedFields::Level8", "v8", "v9"}, {"Tree", "NestedFields::TreeNode", "value", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        LogCapture log;
        SerializationCommandList list;
        BuildSerializationCommandList(NestedClass(c.className), {1, 0}, list);
        // Comparing with a list of one string checks the wording and also that the message came
        // exactly once.
        EXPECT_EQ(log.Messages(LogType_Error),
                  Strings{"Serialization depth limit exceeded at '" + std::string(c.reported) +
                          "'. There may be an object composition cycle in one or more of your serialized classes."});
        const Strings names = CommandNames(list);
        EXPECT_NE(std::find(names.begin(), names.end(), c.deepest), names.end());
        if (c.cut != nullptr)
        {
            EXPECT_EQ(std::find(names.begin(), names.end(), c.cut), names.end());
        }
    }
    // Eight levels are read: the last one exists and holds its value.
    Fields level = {NestedInt("v8", 8)};
    for (int i = 7; i >= 1; --i)
        level = {NestedInt(("v" + std::to_string(i)).c_str(), i), StoredNested("next", ("Level" + std::to_string(i + 1)).c_str(), level)};
    const ScriptFieldFile file = MakeNestedScriptFieldFile(false, false, kNameSpace, "Chain", {StoredNested("root", "Level1", level)});
    LogCapture log;
    MonoBehaviour* behaviour = Load(file);
    ASSERT_NE(behaviour, nullptr);
    MonoObject* node = FieldOf<MonoObject*>(behaviour->GetInstance(), "root");
    // Seven steps lead from Level1 to Level8. A null on the way ends the loop and is reported by
    // the assertion after it.
    for (int i = 1; i < 8 && node != nullptr; ++i)
        node = FieldOf<MonoObject*>(node, "next");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(FieldOf<SInt32>(node, "v8"), 8);
    // The member beyond the limit has no command, so no object is created for it, unlike a null
    // class field within the limit.
    EXPECT_EQ(FieldOf<MonoObject*>(node, "next"), nullptr);
    EXPECT_EQ(WrittenFields(*behaviour, false, file.fieldsStart), FieldBytes(file.description.objects.back().data, file.fieldsStart));
}

// Each receiver records the value it saw in its after-callback and a running order number. The
// value proves that its fields were read first, and the order proves that nested receivers finish
// before the holder is called.
TEST_F(ScriptNestedFieldTests, NestedReceiversRunAfterTheirOwnFieldsAndBeforeTheirHolder)
{
    const Fields fields = {
        StoredNested("single", "NestedReceiver", {NestedInt("value", 7)}),
        StoredClassArray("many", "NestedReceiver", {NestedInt("value", 0)}, {{NestedInt("value", 1)}, {NestedInt("value", 2)}})};
    for (bool typeTrees : {false, true})
    {
        SCOPED_TRACE(typeTrees ? "tree" : "streamed");
        const ScriptFieldFile file = MakeNestedScriptFieldFile(false, typeTrees, kNameSpace, "ReceiverHolder", fields);
        LogCapture log;
        MonoBehaviour* behaviour = Load(file);
        ASSERT_NE(behaviour, nullptr);
        MonoObject* holder = behaviour->GetInstance();
        MonoObject* single = FieldOf<MonoObject*>(holder, "single");
        const Elements many = ElementsOf(holder, "many", true);
        ASSERT_NE(single, nullptr);
        ASSERT_EQ(many.count, 2);
        // The receivers are listed in the order of the stored fields, which is the order their
        // callbacks must follow; seen holds the stored value of each at the same index.
        const MonoObject* order[] = {single, ObjectAt(many, 0), ObjectAt(many, 1)};
        const int seen[] = {7, 1, 2};
        for (int i = 0; i < 3; ++i)
        {
            MonoObject* receiver = const_cast<MonoObject*>(order[i]);
            EXPECT_EQ(FieldOf<SInt32>(receiver, "afterCount"), 1) << i;
            EXPECT_EQ(FieldOf<SInt32>(receiver, "valueSeenAfter"), seen[i]) << i;
            if (i > 0)
            {
                EXPECT_LT(FieldOf<SInt32>(const_cast<MonoObject*>(order[i - 1]), "afterOrder"), FieldOf<SInt32>(receiver, "afterOrder"));
            }
        }
        EXPECT_LT(FieldOf<SInt32>(ObjectAt(many, 1), "afterOrder"), FieldOf<SInt32>(holder, "afterOrder"));
        // Writing runs each nested receiver's before-callback once.
        WrittenFields(*behaviour, false, file.fieldsStart);
        // A count of 1 after one load and one write also shows that loading did not run the
        // before-callback.
        EXPECT_EQ(FieldOf<SInt32>(single, "beforeCount"), 1);
        EXPECT_EQ(FieldOf<SInt32>(ObjectAt(many, 1), "beforeCount"), 1);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }
}

// Overwrites the stored element count of innerArray with values the data cannot back. The
// behaviour must still load, with the field left null and an error logged, instead of the count
// being used as an allocation size.
TEST_F(ScriptNestedFieldTests, AClassArrayCountBeyondTheDataIsRefusedBeforeAllocating)
{
    struct Case
    {
        const char* name;
        bool typeTrees;
        UInt32 count;
    };
    // 0xFFFFFFFF is -1 when taken as a signed 32-bit number, so a check for large values alone
    // would miss it. 200 is an ordinary size by itself and can be refused only by comparing it
    // with the data that is left.
    const Case cases[] = {{"streamed", false, 0x7FFFFFF0u},
                          {"streamed negative", false, 0xFFFFFFFFu},
                          {"just past the end", false, 200u},
                          {"tolerant", true, 0x10000000u}};
    const Fields fields = HolderFields();
    // The bytes of the fields before innerArray tell where its count lies.
    const Fields leading(fields.begin(), fields.begin() + 3);
    // A file holding just first, inner and segment ends where innerArray would begin, and an array
    // begins with its count. The size of that object's data is thus the offset to patch, with no
    // layout arithmetic in the test.
    const size_t countAt = MakeNestedScriptFieldFile(false, false, kNameSpace, "Holder", leading).description.objects.back().data.size();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new file is built for each case because its data is patched below.
        ScriptFieldFile file = MakeNestedScriptFieldFile(false, c.typeTrees, kNameSpace, "Holder", fields);
        SerializeByteArray& data = file.description.objects.back().data;
        ASSERT_LT(countAt + 4, data.size());
        std::memcpy(data.data() + countAt, &c.count, sizeof(c.count));
        LogCapture log;
        MonoBehaviour* behaviour = Load(file);
        ASSERT_NE(behaviour, nullptr);
        EXPECT_EQ(FieldOf<MonoObject*>(behaviour->GetInstance(), "innerArray"), nullptr);
        EXPECT_FALSE(log.Messages(LogType_Error).empty());
    }
}
} // namespace

// A limit met on many branches, and in several lists built for one class, must still give a single
// message. The first block checks one list by itself; the second checks the cached lists and the
// per-transfer lists together.
TEST_F(ScriptNestedFieldTests, TheDepthMessageIsLoggedOncePerClassWhateverTheBranchesAndTransferKinds)
{
    struct Case
    {
        const char* className;
        const char* reported;
        // TreeNode: one list, a node per level; TwinNode: two lists, 2^7
        // branches meeting the limit on their own.
        size_t nodes;
    };
    // Eight levels of one node each give 8 values. With two lists per node the levels hold 1, 2, 4
    // and so on up to 128 nodes, which adds up to 255.
    const Case cases[] = {{"Tree", "NestedFields::TreeNode", 8}, {"TwinTree", "NestedFields::TwinNode", 255}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        const Strings once = {"Serialization depth limit exceeded at '" + std::string(c.reported) +
                              "'. There may be an object composition cycle in one or more of your serialized classes."};
        MonoClass* klass = NestedClass(c.className);
        {
            // This capture ends with its block, so the message from building a list directly is
            // not counted with those from the cache below.
            LogCapture log;
            SerializationCommandList list;
            BuildSerializationCommandList(klass, {1, 0}, list);
            EXPECT_EQ(log.Messages(LogType_Error), once);
            // Every branch is still built down to the limit.
            const Strings names = CommandNames(list);
            EXPECT_EQ(size_t(std::count(names.begin(), names.end(), std::string("value"))), c.nodes);
        }
        // The cache builds five kinds at once; the swapping writer and reader
        // build their lists per transfer afterwards.
        LogCapture log;
        MonoScriptCache cache;
        cache.klass = klass;
        // The lookup sets this to 1 when the limit was met while building the lists.
        uint8_t reported = 0;
        EXPECT_NE(FindSerializationCommands(&cache, {1, 0}, reported), nullptr);
        EXPECT_EQ(reported, 1);
        MonoObject* object = scripting_object_new(klass);
        ASSERT_NE(object, nullptr);
        SerializeByteArray bytes;
        {
            ByteArrayCacheWriter sink(bytes);
            StreamedBinaryWrite<true> writer;
            CachedWriter& out = writer.Init(0, BuildTargetSelection::NoTarget());
            out.Open(sink);
            TransferScriptingFields(writer, object, klass, &cache);
            // The writer is closed before bytes is examined or read, so the reader below gets the
            // finished output.
            out.Close();
        }
        ASSERT_FALSE(bytes.empty());
        {
            ByteArrayCacheReader source(bytes);
            StreamedBinaryRead<true> reader;
            CachedReader& in = reader.Init(0);
            in.Open(source, 0, bytes.size());
            TransferScriptingFields(reader, object, klass, &cache);
            in.Close();
        }
        EXPECT_EQ(log.Messages(LogType_Error), once);
    }
}

namespace
{
// The value goes into the list for reals, the one after the integers. Float is the default kind,
// and a double field passes F::Double.
StoredNestedField NestedReal(const char* name, double value, F type = F::Float)
{
    return StoredValue({name, type, false, {}, {value}, {}});
}
// Three floats, one float and one 32-bit integer make 12 + 4 + 4 = 20 bytes without a gap, so the
// stored form and the managed struct have the same layout. The block test relies on this.
Fields SampleFields(int seed)
{
    return {StoredNested("position", "Vector3f", {NestedReal("x", seed + 0.5), NestedReal("y", -seed), NestedReal("z", seed * 2.0)}),
            NestedReal("weight", seed * 0.25), NestedInt("id", seed)};
}
// A 4-byte integer is followed by an 8-byte double, which leaves a gap in the managed struct that
// the stored form does not have. Such elements have to be moved field by field.
Fields GappedFields(int seed) { return {NestedInt("id", seed), NestedReal("weight", seed + 0.125, F::Double)}; }
Fields SamplesFields()
{
    return {NestedInt("first", 11),
            StoredClassArray("sampleList", "Sample", SampleFields(0), {SampleFields(1), SampleFields(2), SampleFields(3)}),
            StoredClassArray("sampleArray", "Sample", SampleFields(0), {SampleFields(4)}),
            StoredClassArray("gapped", "Gapped", GappedFields(0), {GappedFields(5), GappedFields(6)}), NestedInt("last", 99)};
}

// Element i of a struct array as raw data (no object header).
char* StructAt(const Elements& e, int i, MonoClass* klass)
{
    return scripting_array_element_ptr(e.array, i, scripting_class_array_element_size(klass));
}

// The expected values are multiples of a quarter and exact as floats, so plain equality is enough.
// Seed 1, for example, gives position (1.5, -1, 2), weight 0.25 and id 1.
void ExpectSample(char* data, int seed)
{
    MonoClass* sample = NestedClass("Sample");
    MonoClass* vector = GetMonoManager().GetMonoClass("Vector3", "VelkaEngine");
    ASSERT_NE(vector, nullptr);
    char* position = &FieldAt<char>(data, sample, "position", false);
    EXPECT_EQ(FieldAt<float>(position, vector, "x", false), float(seed + 0.5));
    EXPECT_EQ(FieldAt<float>(position, vector, "y", false), float(-seed));
    EXPECT_EQ(FieldAt<float>(position, vector, "z", false), float(seed * 2.0));
    EXPECT_EQ(FieldAt<float>(data, sample, "weight", false), float(seed * 0.25));
    EXPECT_EQ(FieldAt<SInt32>(data, sample, "id", false), seed);
}

const SerializationCommand* CommandNamed(const SerializationCommandList& list, const char* name)
{
    // Commands without a name are skipped before strcmp, which must not be given null. The first
    // match in the flat list wins, so a field name that occurs in several classes would not
    // identify one command.
    for (const SerializationCommand& command : list.commands)
        if (command.description.name != nullptr && std::strcmp(command.description.name, name) == 0)
            return &command;
    return nullptr;
}
} // namespace

// Checks first which transfer kinds choose the block move, then that all four file forms give the
// same values whichever way was taken, and last that the count check uses the full block size.
TEST_F(ScriptNestedFieldTests, StructElementsStoredAsTheyLieMoveAsOneBlockInTheNativeOrder)
{
    // Only the native-order streamed kinds move blocks, and only for a struct
    // without padding.
    struct Kind
    {
        TransferCommandKey key;
        int sampleSize;
    };
    for (const Kind& k : {Kind{{1, 0}, 20}, Kind{{3, 0}, 20}, Kind{{2, 0}, 0}, Kind{{4, 0}, 0}, Kind{{5, 0}, 0}})
    {
        SCOPED_TRACE(int(k.key.kind));
        SerializationCommandList list;
        BuildSerializationCommandList(NestedClass("Samples"), k.key, list);
        for (const char* name : {"sampleList", "sampleArray", "gapped"})
        {
            const SerializationCommand* command = CommandNamed(list, name);
            ASSERT_NE(command, nullptr) << name;
            // A size of 0 means the elements are not moved as a block. Where blocks are used the
            // size is 20, the whole Sample element; gapped expects 0 for every kind.
            EXPECT_EQ(command->blockElementSize, std::strcmp(name, "gapped") == 0 ? 0 : k.sampleSize) << name;
        }
    }

    const Fields fields = SamplesFields();
    for (bool typeTrees : {false, true})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(typeTrees ? "tree" : "streamed") + (bigEndian ? " big" : " little"));
            const ScriptFieldFile file = MakeNestedScriptFieldFile(bigEndian, typeTrees, kNameSpace, "Samples", fields);
            LogCapture log;
            MonoBehaviour* behaviour = Load(file);
            ASSERT_NE(behaviour, nullptr);
            MonoObject* samples = behaviour->GetInstance();
            const Elements list = ElementsOf(samples, "sampleList", true);
            ASSERT_EQ(list.count, 3);
            for (int i = 0; i < 3; ++i)
                ExpectSample(StructAt(list, i, NestedClass("Sample")), i + 1);
            const Elements array = ElementsOf(samples, "sampleArray", false);
            ASSERT_EQ(array.count, 1);
            ExpectSample(StructAt(array, 0, NestedClass("Sample")), 4);
            const Elements gapped = ElementsOf(samples, "gapped", false);
            ASSERT_EQ(gapped.count, 2);
            for (int i = 0; i < 2; ++i)
            {
                char* data = StructAt(gapped, i, NestedClass("Gapped"));
                EXPECT_EQ(FieldAt<SInt32>(data, NestedClass("Gapped"), "id", false), 5 + i);
                EXPECT_EQ(FieldAt<double>(data, NestedClass("Gapped"), "weight", false), 5 + i + 0.125);
            }
            EXPECT_EQ(FieldOf<SInt32>(samples, "last"), 99);
            EXPECT_EQ(WrittenFields(*behaviour, bigEndian, file.fieldsStart),
                      FieldBytes(file.description.objects.back().data, file.fieldsStart));
            EXPECT_EQ(log.Messages(LogType_Error), Strings{});
        }

    // A count whose blocks cannot be in the data left is refused, even when
    // a byte per field would fit; the field keeps its value.
    const Fields leading(fields.begin(), fields.begin() + 2);
    // As only first and sampleList come before it, the size of this shorter object is the offset
    // of sampleArray's count.
    const size_t countAt = MakeNestedScriptFieldFile(false, false, kNameSpace, "Samples", leading).description.objects.back().data.size();
    ScriptFieldFile file = MakeNestedScriptFieldFile(false, false, kNameSpace, "Samples", fields);
    SerializeByteArray& data = file.description.objects.back().data;
    ASSERT_LT(countAt + 4, data.size());
    // The count is chosen to slip past a weak check. With 52 bytes left, for instance, it is 17:
    // at 3 bytes per element that needs 51 and would fit, but at 20 bytes per element it needs
    // 340. The two assertions below confirm both halves for the real size.
    const UInt32 count = UInt32((data.size() - countAt - 4) / 3);
    ASSERT_LT(size_t(count) * 3, data.size() - countAt - 4 + 1);
    ASSERT_GT(size_t(count) * 20, data.size() - countAt - 4);
    std::memcpy(data.data() + countAt, &count, sizeof(count));
    LogCapture log;
    MonoBehaviour* behaviour = Load(file);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(FieldOf<MonoObject*>(behaviour->GetInstance(), "sampleArray"), nullptr);
    // The list stored before the bad count was already read and keeps its three elements, so
    // refusing one field does not undo earlier ones.
    EXPECT_EQ(ElementsOf(behaviour->GetInstance(), "sampleList", true).count, 3);
    EXPECT_FALSE(log.Messages(LogType_Error).empty());
}
