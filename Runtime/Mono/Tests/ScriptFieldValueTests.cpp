/*
 * Checks how script fields of fixed struct types and object references travel between a serialized
 * file and a live managed instance. Most tests describe the fields as a list, build a file from
 * it, load the objects through the fixture and then compare the instance's raw memory, the bytes
 * written back, the type tree or the captured log. The helpers at the top read managed memory
 * directly, so the expected numbers don't depend on the reader under test. The field lists, the
 * shape tables and the hard-coded indices into them share one order, so a field added or moved in
 * one place must be changed in the others too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Mono/Serialization/ScriptFieldValueHandlers.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;
using V = StoredValueType;
using Numbers = std::vector<double>;
using ScriptFieldTest::ElementOf;
using ScriptFieldTest::FieldOf;

// The floats of a value field, or of all elements of an array or list field.
std::vector<float> FloatsOf(MonoObject* object, const char* name, size_t bytes, bool array, bool list)
{
    // The result is a copy, so it stays valid after the field is changed. With array false, list
    // is ignored and bytes is the size of the whole field; otherwise bytes is the size of one
    // element.
    const char* data = nullptr;
    size_t size = bytes;
    if (!array)
        data = &FieldOf<char>(object, name);
    else
    {
        // Both forms end up as a backing array and a count. A null list or a null array gives an
        // empty vector, which then fails the comparison with non-empty expected numbers instead of
        // crashing the test.
        MonoArray* items = nullptr;
        int count = 0;
        if (list)
        {
            MonoObject* managed = FieldOf<MonoObject*>(object, name);
            if (managed == nullptr)
                return {};
            const ScriptingListLayout& layout = GetScriptingListLayout();
            std::memcpy(&items, reinterpret_cast<char*>(managed) + layout.itemsOffset, sizeof(items));
            // The count comes from the list's own size field, because the array behind a list can
            // be longer than the list. Taking the array's length would add unused slots to the
            // result.
            std::memcpy(&count, reinterpret_cast<char*>(managed) + layout.sizeOffset, sizeof(count));
        }
        else
        {
            items = FieldOf<MonoArray*>(object, name);
            count = scripting_array_length_safe(items);
        }
        if (items == nullptr)
            return {};
        data = scripting_array_element_ptr(items, 0, int(bytes));
        // Elements lie one after the other, so one copy covers them all. For v3s that is 12 bytes
        // times 2 elements, 24 bytes or 6 floats.
        size = bytes * size_t(count);
    }
    std::vector<float> floats(size / sizeof(float));
    std::memcpy(floats.data(), data, floats.size() * sizeof(float));
    return floats;
}

// Narrows the doubles of a field description for exact comparison. The float fields use small
// whole numbers and fractions such as 0.25, which a float holds without rounding, so no tolerance
// is needed.
std::vector<float> AsFloats(const Numbers& numbers) { return std::vector<float>(numbers.begin(), numbers.end()); }

// Gives consecutive numbers starting at first: Sequence(3, 10) is 10, 11, 12. Distinct values make
// a swapped or shifted component show up in a comparison.
Numbers Sequence(int count, double first)
{
    Numbers numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back(first + i);
    return numbers;
}

// Fills the aggregate by position, so a change to the member order of StoredValueField must be
// followed here and in Reference. For an array, numbers holds the components of all elements in
// one flat run, with no separate count.
StoredValueField Value(const char* name, V type, Numbers numbers, bool array = false) { return {name, type, array, numbers, {}, {}, {}}; }
StoredValueField Reference(const char* name, const char* klass, std::vector<SInt64> localIDs, bool array = false)
{
    return {name, V::Reference, array, {}, localIDs, klass, {}};
}

// Memory order; the matrix holds 0..15 so its stored order shows.
std::vector<StoredValueField> ValueFields(bool array)
{
    // The element count follows from the amount of numbers: v2s has four numbers at two per
    // Vector2, so two elements, while the sixteen numbers of matrices make a single element. Tests
    // rely on positions in this list, with tints at index 7 and tail at index 10.
    return {Value(array ? "v2s" : "v2", V::Vector2, array ? Numbers{1, 2, 3, 4} : Numbers{1, 2}, array),
            Value(array ? "v3s" : "v3", V::Vector3, Sequence(array ? 6 : 3, 10), array),
            Value(array ? "v4s" : "v4", V::Vector4, Sequence(4, 20), array),
            Value(array ? "rotations" : "rotation", V::Quaternion, array ? Numbers{0, 0, 0, 1, 0.5, 0.5, 0.5, 0.5} : Numbers{0, 0, 0, 1},
                  array),
            Value(array ? "areas" : "area", V::Rect, Sequence(4, 30), array),
            Value(array ? "matrices" : "matrix", V::Matrix4x4, Sequence(16, 0), array),
            Value(array ? "boxes" : "box", V::Bounds, Sequence(array ? 12 : 6, 40), array),
            Value(array ? "tints" : "tint", V::Color, Numbers{0.25, 0.5, 0.75, 1}, array),
            Value(array ? "packs" : "packed", V::Color32, array ? Numbers{1, 2, 3, 4, 250, 251, 252, 253} : Numbers{1, 2, 3, 4}, array),
            Value(array ? "masks" : "mask", V::LayerMask, array ? Numbers{0x01020304, 0x80000001} : Numbers{0x01020304}, array),
            Value("tail", V::Int, {77})};
}

// The fields of ValueFields, in the same order.
struct FieldShape
{
    const char* name;
    // Size of one value, or of one element in the array table, not of the whole field.
    size_t bytes;
    // True where the array form is held in a managed list, which has to be read through its items
    // and size instead of as a plain array.
    bool list;
};
// Entry i describes entry i of ValueFields. The trailing tail field has no entry, since it is an
// integer and is checked on its own.
const FieldShape kSingles[] = {{"v2", 8, false},      {"v3", 12, false},  {"v4", 16, false},   {"rotation", 16, false}, {"area", 16, false},
                               {"matrix", 64, false}, {"box", 24, false}, {"tint", 16, false}, {"packed", 4, false},    {"mask", 4, false}};
const FieldShape kArrays[] = {{"v2s", 8, false},    {"v3s", 12, true},       {"v4s", 16, false},  {"rotations", 16, true},
                              {"areas", 16, false}, {"matrices", 64, false}, {"boxes", 24, true}, {"tints", 16, false},
                              {"packs", 4, false},  {"masks", 4, true}};

class ScriptFieldValueTests : public ScriptFieldFileTest
{
protected:
    ScriptFieldValueTests() : ScriptFieldFileTest("velka-script-values", "values") {}

    struct Loaded
    {
        MonoBehaviour* behaviour = nullptr;
        int transform = 0;
        int target = 0;
    };

    // Loads every object of the file; the behaviour at local ID 2.
    Loaded Load(const ScriptFieldFile& file)
    {
        // The returned IDs are used by position in this request: index 3 is the transform, 4 the
        // target and 5 the behaviour. Reordering the list means changing the indices below as
        // well.
        const std::vector<int> instanceIDs = LoadObjects(file, {kScriptFieldScriptLocalID, kValueSceneTargetScript, kValueSceneGameObject,
                                                                kValueSceneTransform, kValueSceneTarget, kScriptFieldBehaviourLocalID});
        Loaded loaded;
        loaded.behaviour = LoadedBehaviour(instanceIDs[5]);
        loaded.transform = instanceIDs[3];
        loaded.target = instanceIDs[4];
        return loaded;
    }

    // The pointer leads into the file's own description, so it can be used only while the file
    // lives. It is null when the file has no types, which callers have to rule out before they
    // dereference it.
    static const FixtureType* StoredType(const ScriptFieldFile& file)
    {
        // The behaviour's type is the last one added.
        return file.description.types.empty() ? nullptr : &file.description.types.back();
    }
};

// Runs both classes through both type tree settings and both byte orders, eight files in all. Each
// must give the same managed values, and writing the fields again must reproduce the stored bytes.
TEST_F(ScriptFieldValueTests, FixedStructsReadAndWriteInEveryFormAndByteOrder)
{
    struct Case
    {
        const char* className;
        bool array;
    };
    for (const Case& c : {Case{"Values", false}, Case{"ValueArrays", true}})
    {
        const std::vector<StoredValueField> fields = ValueFields(c.array);
        for (bool typeTrees : {false, true})
        {
            for (bool bigEndian : {false, true})
            {
                SCOPED_TRACE(std::string(c.className) + (typeTrees ? " tree" : " streamed") + (bigEndian ? " big" : " little"));
                const ScriptFieldFile file = MakeScriptValueFile(bigEndian, typeTrees, c.className, fields);
                // Set up before loading so that errors logged during the load are captured too,
                // not just those from the later writes.
                LogCapture log;
                Loaded loaded = Load(file);
                ASSERT_NE(loaded.behaviour, nullptr);
                MonoObject* instance = loaded.behaviour->GetInstance();
                const FieldShape* shapes = c.array ? kArrays : kSingles;
                // Every field's memory holds the numbers given; a Color32
                // keeps its byte order and a mask is swapped as a word.
                for (size_t i = 0; i < 10; ++i)
                {
                    const FieldShape& shape = shapes[i];
                    const StoredValueField& stored = fields[i];
                    if (stored.type == V::Color32)
                    {
                        MonoArray* packs = c.array ? FieldOf<MonoArray*>(instance, shape.name) : nullptr;
                        const UInt8* bytes = c.array ? reinterpret_cast<UInt8*>(scripting_array_element_ptr(packs, 0, 4))
                                                     : &FieldOf<UInt8>(instance, shape.name);
                        if (c.array)
                        {
                            // The length is checked before the bytes are read, because the
                            // comparison below takes stored.numbers.size() bytes from the array, 8
                            // for two colours, and a shorter array would be overrun.
                            ASSERT_EQ(scripting_array_length_safe(packs), 2);
                        }
                        EXPECT_EQ(std::vector<double>(bytes, bytes + stored.numbers.size()), stored.numbers);
                    }
                    else if (stored.type == V::LayerMask)
                    {
                        // The floats only carry the bits here. Each one is copied back into an
                        // unsigned word, so 0x80000001 compares as 2147483649 and not as a tiny
                        // negative float.
                        const std::vector<float> raw = FloatsOf(instance, shape.name, 4, c.array, shape.list);
                        std::vector<double> words;
                        for (float f : raw)
                        {
                            UInt32 word;
                            std::memcpy(&word, &f, 4);
                            words.push_back(word);
                        }
                        EXPECT_EQ(words, stored.numbers);
                    }
                    else
                        EXPECT_EQ(FloatsOf(instance, shape.name, shape.bytes, c.array, shape.list), AsFloats(stored.numbers)) << shape.name;
                }
                // tail is stored after all the struct fields, so a wrong size or a missed padding
                // in any of them would shift it and this value would no longer be 77.
                EXPECT_EQ(FieldOf<SInt32>(instance, "tail"), 77);
                EXPECT_EQ(WrittenFields(*loaded.behaviour, bigEndian, file.fieldsStart), StoredFields(file));
                if (typeTrees)
                {
                    // The tree built from the live behaviour must equal the one stored in the
                    // file. The null check comes first because the comparison dereferences the
                    // stored type.
                    TypeTree tree;
                    BuildTypeTree(*loaded.behaviour, tree, kDontRequireAllMetaFlags);
                    ASSERT_NE(StoredType(file), nullptr);
                    EXPECT_TRUE(TypeTreeEqual(tree, StoredType(file)->tree));
                }
                EXPECT_EQ(log.Messages(LogType_Error), Strings{});
            }
        }
    }
}

TEST_F(ScriptFieldValueTests, AMatrixIsStoredRowByRowAndAnArrayIsReplacedOnlyForAnotherCount)
{
    const ScriptFieldFile file = MakeScriptValueFile(false, false, "ValueArrays", ValueFields(true));
    Loaded loaded = Load(file);
    ASSERT_NE(loaded.behaviour, nullptr);
    MonoObject* instance = loaded.behaviour->GetInstance();
    // The bridge's own bytes: count 1, then e00 e01 ... = memory 0 4 8 12 1 5 ...
    const SerializeByteArray written = WrittenFields(*loaded.behaviour, false, file.fieldsStart);
    // Offset of the matrices count, with 4 bytes for each array count before it: v2s 20, v3s 28,
    // v4s 20, rotations 36 and areas 20 make 124. The sixteen floats start at 128 and end at 192.
    // A change to the fields in front of matrices changes this sum.
    const size_t matrixAt = 4 + 2 * 8 + 4 + 2 * 12 + 4 + 16 + 4 + 2 * 16 + 4 + 16;
    ASSERT_GE(written.size(), matrixAt + 4 + 64);
    UInt32 count;
    std::memcpy(&count, written.data() + matrixAt, 4);
    EXPECT_EQ(count, 1u);
    std::vector<float> order(16);
    std::memcpy(order.data(), written.data() + matrixAt + 4, 64);
    // The value at row r and column c sits at index 4c + r in memory and 4r + c in the file. For
    // row 1, column 2 that is memory index 9, found here at position 6.
    EXPECT_EQ(order, (std::vector<float>{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));

    // The same counts keep the arrays; another count gives one of exactly that length.
    MonoArray* v2s = FieldOf<MonoArray*>(instance, "v2s");
    MonoArray* tints = FieldOf<MonoArray*>(instance, "tints");
    std::vector<StoredValueField> fields = ValueFields(true);
    // Twelve numbers make three colours where the loaded field had one, so tints is the only field
    // whose count differs from the first read. The second read goes into the same live instance,
    // which is why the array pointers taken above can be compared.
    fields[7] = Value("tints", V::Color, Sequence(12, 0), true);
    const ScriptFieldFile three = MakeScriptValueFile(false, false, "ValueArrays", fields);
    ReadFields(*loaded.behaviour, StoredFields(three));
    EXPECT_EQ(FieldOf<MonoArray*>(instance, "v2s"), v2s);
    EXPECT_NE(FieldOf<MonoArray*>(instance, "tints"), tints);
    EXPECT_EQ(FloatsOf(instance, "tints", 16, true, false), AsFloats(Sequence(12, 0)));
}

// The stored type lists only three of the fields and gives one of them another type, so values
// have to be matched by name, not by position.
TEST_F(ScriptFieldValueTests, TheTolerantReaderReadsStructsByTheirChildrensNames)
{
    // v3 stored as a Vector4 (x, y, z read, w ignored); area absent (kept at
    // zero); a mask array stored as a plain array; tail still found.
    const std::vector<StoredValueField> older = {Value("v3", V::Vector4, {1, 2, 3, 4}), Value("tint", V::Color, {1, 0, 0, 1}),
                                                 Value("tail", V::Int, {9})};
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        const ScriptFieldFile file = MakeScriptValueFile(bigEndian, true, "Values", older);
        LogCapture log;
        Loaded loaded = Load(file);
        ASSERT_NE(loaded.behaviour, nullptr);
        MonoObject* instance = loaded.behaviour->GetInstance();
        EXPECT_EQ(FloatsOf(instance, "v3", 12, false, false), (std::vector<float>{1, 2, 3}));
        EXPECT_EQ(FloatsOf(instance, "area", 16, false, false), (std::vector<float>{0, 0, 0, 0}));
        // Also shows that the unused w of v3 was passed over. If reading went on right after z,
        // tint would begin with that 4 and come out as 4, 1, 0, 0.
        EXPECT_EQ(FloatsOf(instance, "tint", 16, false, false), (std::vector<float>{1, 0, 0, 1}));
        EXPECT_EQ(FieldOf<SInt32>(instance, "tail"), 9);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }
}

TEST_F(ScriptFieldValueTests, AStructArrayCountBeyondTheDataIsRefusedAndTheFieldKept)
{
    for (bool typeTrees : {false, true})
    {
        SCOPED_TRACE(typeTrees ? "tolerant" : "streamed");
        ScriptFieldFile file = MakeScriptValueFile(false, typeTrees, "ValueArrays", {Value("v2s", V::Vector2, {1, 2}, true)});
        SerializeByteArray& data = file.description.objects.back().data;
        // As Vector2 elements this claims 268435456 times 8 bytes, or 2 GiB, while the data holds
        // one element. The byte total, 0x80000000, is also one more than a signed 32-bit integer
        // can hold.
        const UInt32 count = 0x10000000u;
        // v2s is the first field and an array begins with its count, so the count sits exactly at
        // fieldsStart. It is overwritten before the load, in the file's little-endian order.
        std::memcpy(data.data() + file.fieldsStart, &count, sizeof(count));
        LogCapture log;
        Loaded loaded = Load(file);
        ASSERT_NE(loaded.behaviour, nullptr);
        // The field was null in the new instance and stays so: no array may be created for a
        // refused count. The behaviour itself still loads, and the refusal is reported as an
        // error.
        EXPECT_EQ(FieldOf<MonoArray*>(loaded.behaviour->GetInstance(), "v2s"), nullptr);
        EXPECT_FALSE(log.Messages(LogType_Error).empty());
    }
}
// Must match the name of a class in the Fields namespace of the test scripts, because the last
// test looks it up by this string.
constexpr char kLongClassName[] =
    "TargetWhoseClassNameIsMuchLongerThanTheHundredAndTwentyCharactersThatAFixedBufferForTheReferenceTypeNameWouldHoldAndMoreBesides";

// Looks the object up anew on each call. The tests compare the result by pointer, so a field
// passes only if it holds the very same wrapper and not an equal one.
MonoObject* WrapperOf(int instanceID) { return Scripting::ScriptingWrapperFor(Object::IDToPointer(instanceID)); }

// The parameters vary the references whose class matters to a test; anyObject and parts stay
// fixed. A local ID of 0 stands for a null reference and still takes up an element of its array.
std::vector<StoredValueField> ReferenceFields(SInt64 place, SInt64 target, std::vector<SInt64> targets)
{
    return {Reference("place", "Transform", {place}),
            Reference("target", "Target", {target}),
            Reference("anyObject", "Object", {kValueSceneTransform}),
            Reference("parts", "Component", {kValueSceneTransform, kValueSceneTarget, 0}, true),
            Reference("targets", "Target", targets, true),
            Value("tail", V::Int, {77})};
}

TEST_F(ScriptFieldValueTests, ReferencesResolveToTheObjectsOwnWrappers)
{
    const std::vector<StoredValueField> fields = ReferenceFields(kValueSceneTransform, kValueSceneTarget, {kValueSceneTarget, 0});
    for (bool typeTrees : {false, true})
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(typeTrees ? "tree" : "streamed") + (bigEndian ? " big" : " little"));
            const ScriptFieldFile file = MakeScriptValueFile(bigEndian, typeTrees, "References", fields);
            LogCapture log;
            Loaded loaded = Load(file);
            ASSERT_NE(loaded.behaviour, nullptr);
            MonoObject* instance = loaded.behaviour->GetInstance();
            MonoObject* transform = WrapperOf(loaded.transform);
            MonoObject* target = WrapperOf(loaded.target);
            ASSERT_NE(transform, nullptr);
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(FieldOf<MonoObject*>(instance, "place"), transform);
            EXPECT_EQ(FieldOf<MonoObject*>(instance, "target"), target);
            EXPECT_EQ(FieldOf<MonoObject*>(instance, "anyObject"), transform);
            EXPECT_EQ(ElementOf(instance, "parts", 0, false), transform);
            EXPECT_EQ(ElementOf(instance, "parts", 1, false), target);
            // The trailing null counts towards the length: it is kept as an element, not dropped.
            EXPECT_EQ(scripting_array_length_safe(FieldOf<MonoArray*>(instance, "parts")), 3);
            EXPECT_EQ(ElementOf(instance, "parts", 2, false), nullptr);
            EXPECT_EQ(ElementOf(instance, "targets", 0, true), target);
            EXPECT_EQ(FieldOf<SInt32>(instance, "tail"), 77);
            // Outside a file the writer stores the live instance IDs; read
            // back into cleared fields they give the same wrappers.
            if (!bigEndian)
            {
                SerializeByteArray written;
                ByteArrayCacheWriter sink(written);
                StreamedBinaryWrite<false> writer;
                CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
                cache.Open(sink);
                TransferScriptingFields(writer, instance, loaded.behaviour->GetClass(), nullptr);
                // Closed before written is measured or read, so that whatever the cache still
                // holds has reached the sink.
                cache.Close();
                // Only the sizes are compared. The file refers to objects by local ID and this
                // buffer by instance ID, so the bytes themselves can differ.
                EXPECT_EQ(written.size(), StoredFields(file).size());
                // Without clearing, the checks below would pass even if the read did nothing.
                // parts is an array, but its slot is a managed pointer like the others and can be
                // cleared the same way.
                for (const char* name : {"place", "target", "anyObject", "parts"})
                    FieldOf<MonoObject*>(instance, name) = nullptr;
                ReadFields(*loaded.behaviour, written);
                EXPECT_EQ(FieldOf<MonoObject*>(instance, "place"), transform);
                EXPECT_EQ(FieldOf<MonoObject*>(instance, "target"), target);
                EXPECT_EQ(FieldOf<MonoObject*>(instance, "anyObject"), transform);
                EXPECT_EQ(ElementOf(instance, "parts", 1, false), target);
            }
            if (typeTrees)
            {
                TypeTree tree;
                BuildTypeTree(*loaded.behaviour, tree, kDontRequireAllMetaFlags);
                EXPECT_TRUE(TypeTreeEqual(tree, StoredType(file)->tree));
            }
            EXPECT_EQ(log.Messages(LogType_Error), Strings{});
            EXPECT_EQ(log.Messages(LogType_Warning), Strings{});
        }
    }
}

// The class check works per element: in targets the Transform at index 0 becomes null, while the
// Target at index 1 is kept and stays at its index.
TEST_F(ScriptFieldValueTests, AReferenceToAnObjectTheFieldCannotHoldIsNulledWithAWarning)
{
    // place (Transform) names the Target, target (Target) the Transform, and
    // the Target list the Transform first.
    std::vector<StoredValueField> fields =
        ReferenceFields(kValueSceneTarget, kValueSceneTransform, {kValueSceneTransform, kValueSceneTarget});
    // Stored under another element class name: read all the same, then checked.
    fields[4].referenceClass = "MonoBehaviour";
    for (bool typeTrees : {false, true})
    {
        SCOPED_TRACE(typeTrees ? "tolerant" : "streamed");
        const ScriptFieldFile file = MakeScriptValueFile(false, typeTrees, "References", fields);
        LogCapture log;
        Loaded loaded = Load(file);
        ASSERT_NE(loaded.behaviour, nullptr);
        MonoObject* instance = loaded.behaviour->GetInstance();
        EXPECT_EQ(FieldOf<MonoObject*>(instance, "place"), nullptr);
        EXPECT_EQ(FieldOf<MonoObject*>(instance, "target"), nullptr);
        EXPECT_EQ(ElementOf(instance, "targets", 0, true), nullptr);
        EXPECT_EQ(ElementOf(instance, "targets", 1, true), WrapperOf(loaded.target));
        // Fields whose class does hold them are unaffected.
        EXPECT_EQ(FieldOf<MonoObject*>(instance, "anyObject"), WrapperOf(loaded.transform));
        EXPECT_EQ(ElementOf(instance, "parts", 1, false), WrapperOf(loaded.target));
        // Compares the whole list, so the warnings must come in field order with none besides. For
        // a list element the message names the field and not the index.
        EXPECT_EQ(log.Messages(LogType_Warning),
                  (Strings{"The object stored for field 'place' is a Target, which the field's type Transform cannot hold; "
                           "the field is set to null.",
                           "The object stored for field 'target' is a Transform, which the field's type Target cannot hold; "
                           "the field is set to null.",
                           "The object stored for field 'targets' is a Transform, which the field's type Target cannot hold; "
                           "the field is set to null."}));
    }
}

// Uses one loaded instance for both passes. The visiting pass has to run first, because writing
// back changes the references and the second pass still expects the original IDs.
TEST_F(ScriptFieldValueTests, RemappingReplacesReferencesOnlyWhenAskedAndChecksTheirClass)
{
    const ScriptFieldFile file =
        MakeScriptValueFile(false, false, "References", ReferenceFields(kValueSceneTransform, kValueSceneTarget, {kValueSceneTarget}));
    Loaded loaded = Load(file);
    ASSERT_NE(loaded.behaviour, nullptr);
    MonoObject* instance = loaded.behaviour->GetInstance();
    // The Transform's ID is mapped to the Target's; every reference is visited.
    struct TransformToTarget : GenerateIDFunctor
    {
        int from = 0, to = 0;
        std::vector<int> seen;
        int GenerateInstanceID(int instanceID, TransferMetaFlags) override
        {
            // Records each ID before mapping it, null references included, so the list shows both
            // which references were visited and in what order.
            seen.push_back(instanceID);
            return instanceID == from ? to : instanceID;
        }
    } functor;
    functor.from = loaded.transform;
    functor.to = loaded.target;
    for (bool readPPtrs : {false, true})
    {
        SCOPED_TRACE(readPPtrs ? "writing back" : "visiting");
        functor.seen.clear();
        LogCapture log;
        RemapPPtrTransfer remap(0, readPPtrs);
        // The transfer is given a pointer to the functor, which therefore has to outlive it; it is
        // declared outside the loop and serves both passes.
        remap.SetGenerateIDFunctor(&functor);
        TransferScriptingFields(remap, instance, loaded.behaviour->GetClass(), nullptr);
        // Seven visits in field order: place, target, anyObject, the three parts with their null
        // as 0, then the single entry of targets.
        EXPECT_EQ(functor.seen,
                  (std::vector<int>{loaded.transform, loaded.target, loaded.transform, loaded.transform, loaded.target, 0, loaded.target}));
        MonoObject* transform = WrapperOf(loaded.transform);
        MonoObject* target = WrapperOf(loaded.target);
        // Written back, place would receive the Target, which a Transform field cannot hold, so it
        // becomes null and accounts for the one warning. anyObject and the first of parts have
        // wider types and take the Target.
        EXPECT_EQ(FieldOf<MonoObject*>(instance, "place"), readPPtrs ? nullptr : transform);
        EXPECT_EQ(FieldOf<MonoObject*>(instance, "anyObject"), readPPtrs ? target : transform);
        EXPECT_EQ(ElementOf(instance, "parts", 0, false), readPPtrs ? target : transform);
        EXPECT_EQ(FieldOf<MonoObject*>(instance, "target"), target);
        EXPECT_EQ(log.Messages(LogType_Warning).size(), readPPtrs ? 1u : 0u);
    }
}

TEST_F(ScriptFieldValueTests, AReferenceTypeNameHoldsAClassNameOfAnyLength)
{
    MonoClass* longClass = GetMonoManager().GetMonoClass(kLongClassName, "Fields");
    ASSERT_NE(longClass, nullptr);
    EXPECT_GT(std::strlen(kLongClassName), 120u);
    // The name is copied into a std::string within the expression, while the temporary that
    // c_str() points into is still alive.
    EXPECT_EQ(std::string(ScriptReferenceTypeName(longClass).c_str()), std::string("PPtr<$") + kLongClassName + ">");
    // A null class is accepted and gives the same form with nothing between the dollar sign and
    // the closing bracket.
    EXPECT_EQ(std::string(ScriptReferenceTypeName(nullptr).c_str()), "PPtr<$>");
    // The type tree and the tolerant reader use the whole name.
    const ScriptFieldFile file =
        MakeScriptValueFile(false, true, "LongNames", {Reference("far", kLongClassName, {0}), Value("tail", V::Int, {8})});
    LogCapture log;
    Loaded loaded = Load(file);
    ASSERT_NE(loaded.behaviour, nullptr);
    TypeTree tree;
    BuildTypeTree(*loaded.behaviour, tree, kDontRequireAllMetaFlags);
    // The name is part of the type string in the tree, so a shortened one would make the two trees
    // differ. tail, stored behind the reference, then shows that reading went on at the right
    // place.
    EXPECT_TRUE(TypeTreeEqual(tree, StoredType(file)->tree));
    EXPECT_EQ(FieldOf<SInt32>(loaded.behaviour->GetInstance(), "tail"), 8);
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
}
} // namespace
