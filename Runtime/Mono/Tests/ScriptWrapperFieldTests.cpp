/*
 * Checks script fields whose managed objects wrap a native value (RectOffset, Gradient,
 * AnimationCurve, GUIStyle) as they are read, written, remapped and constructed. Small builders
 * make recognisable native values, SingleFields and ArrayFields describe them as stored fields,
 * and MakeScriptWrapperFile turns such a description into a file. The fixture loads that file into
 * a behaviour, and the tests then look up managed fields by name and compare the native values
 * behind them with the description. The position, name and container kind of each described field
 * must therefore agree with the script class and with the indices used in the tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/Fixtures/ScriptWrapperFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;
using W = StoredWrapperType;
using ScriptFieldTest::ElementOf;
using ScriptFieldTest::FieldOf;

// An array field is returned as it is; for a list, the backing array is returned. That backing
// array may be longer than the list, so its length is no substitute for CountOf.
MonoArray* ItemsOf(MonoObject* instance, const char* name, bool list)
{
    if (!list)
        return FieldOf<MonoArray*>(instance, name);
    MonoObject* managed = FieldOf<MonoObject*>(instance, name);
    if (managed == nullptr)
        return nullptr;
    MonoArray* items = nullptr;
    // The position of the items field is known only at run time, so it is read as bytes at an
    // offset from the start of the managed object.
    std::memcpy(&items, reinterpret_cast<char*>(managed) + GetScriptingListLayout().itemsOffset, sizeof(items));
    return items;
}

// A null list gives -1, which keeps it apart from an empty list with a count of 0.
int CountOf(MonoObject* instance, const char* name, bool list)
{
    if (!list)
        return scripting_array_length_safe(FieldOf<MonoArray*>(instance, name));
    MonoObject* managed = FieldOf<MonoObject*>(instance, name);
    int count = -1;
    if (managed != nullptr)
        std::memcpy(&count, reinterpret_cast<char*>(managed) + GetScriptingListLayout().sizeOffset, sizeof(count));
    return count;
}

// What the managed style took from its native value after the last load.
std::string ManagedStyleName(MonoObject* style)
{
    // A missing style and a style whose m_Name is null both give "<null>". That differs from the
    // empty string, which a new style holds once it has taken its name from the native value.
    MonoString* name = style != nullptr ? FieldOf<MonoString*>(style, "m_Name") : nullptr;
    return name != nullptr ? std::string(scripting_cpp_string_for(name).c_str()) : std::string("<null>");
}

// Offset(3) is {3, 4, -3, 3000}. From base 1 up the four members differ, so two of them swapped in
// transfer would show.
RectOffset Offset(int base) { return {base, base + 1, -base, base * 1000}; }

// Two colour keys against three alpha keys, at different times, so mixing up the two counts or the
// two time tables is noticed. The shade tells one ramp from another.
Gradient Ramp(float shade)
{
    Gradient ramp;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(shade, 0.5f, 0.25f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, shade, 0.0f, 1.0f), 0.75f}};
    const Gradient::AlphaKey alphas[] = {{1.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}};
    ramp.SetKeys(colors, 2, alphas, 3);
    return ramp;
}

// Keys sit at times 0, 1, 2 and so on with value height times time: Curve(2.0f, 3) holds the
// values 0, 2 and 4. The two slopes differ in sign and only the pre-infinity mode is set, so an
// exchange within either pair shows.
AnimationCurve Curve(float height, int keys)
{
    AnimationCurve curve;
    for (int i = 0; i < keys; ++i)
        curve.AddKey(KeyframeTpl<float>(float(i), height * float(i), 0.5f, -0.5f));
    curve.SetPreInfinity(kCurveWrapPingPong);
    return curve;
}

// The seed makes styles distinguishable: seed 1 gives font size 11, a border from Offset(1) and an
// overflow from Offset(5). Turning richText off and stretchHeight on departs from a new style's
// values, so a read that skipped them would be caught. Background images, font and stretchWidth
// keep their defaults.
GUIStyle Style(const char* name, int seed)
{
    GUIStyle style;
    style.name = name;
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        style.states[i].textColor = ColorRGBAf(0.125f * float(i), 0.5f, float(seed), 1.0f);
    style.border = Offset(seed);
    style.overflow = Offset(seed + 4);
    style.fontSize = 10 + seed;
    style.wordWrap = true;
    style.richText = false;
    style.contentOffset = {1.5f, float(seed)};
    style.fixedHeight = 20.0f;
    style.stretchHeight = true;
    return style;
}

void ExpectSame(const RectOffset& a, const RectOffset& b)
{
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.bottom, b.bottom);
}
void ExpectSame(const Gradient& a, const Gradient& b)
{
    ASSERT_EQ(a.GetNumColorKeys(), b.GetNumColorKeys());
    ASSERT_EQ(a.GetNumAlphaKeys(), b.GetNumAlphaKeys());
    // The loop covers all slots, not just the keys in use, so the unused ones have to survive the
    // transfer as well.
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
    {
        EXPECT_EQ(a.GetKey(i).GetUInt32(), b.GetKey(i).GetUInt32()) << i;
        EXPECT_EQ(a.GetColorTime(i), b.GetColorTime(i)) << i;
        EXPECT_EQ(a.GetAlphaTime(i), b.GetAlphaTime(i)) << i;
    }
}
void ExpectSame(const AnimationCurve& a, const AnimationCurve& b)
{
    // Equal counts come first because the loop indexes both curves by the count of a. Values are
    // compared exactly, as a transfer copies floats without arithmetic.
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        EXPECT_EQ(a.GetKey(i).time, b.GetKey(i).time);
        EXPECT_EQ(a.GetKey(i).value, b.GetKey(i).value);
        EXPECT_EQ(a.GetKey(i).inSlope, b.GetKey(i).inSlope);
        EXPECT_EQ(a.GetKey(i).outSlope, b.GetKey(i).outSlope);
    }
    EXPECT_EQ(a.GetPreInfinityMode(), b.GetPreInfinityMode());
    EXPECT_EQ(a.GetPostInfinityMode(), b.GetPostInfinityMode());
}
// Only the members listed here are compared, so a member newly set in Style is not covered until
// it has a line of its own.
void ExpectSame(const GUIStyle& a, const GUIStyle& b)
{
    EXPECT_EQ(a.name, b.name);
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        EXPECT_EQ(a.states[i].background.instanceID, b.states[i].background.instanceID);
        EXPECT_TRUE(a.states[i].textColor == b.states[i].textColor);
    }
    ExpectSame(a.border, b.border);
    ExpectSame(a.overflow, b.overflow);
    EXPECT_EQ(a.font.instanceID, b.font.instanceID);
    EXPECT_EQ(a.fontSize, b.fontSize);
    EXPECT_EQ(a.wordWrap, b.wordWrap);
    EXPECT_EQ(a.richText, b.richText);
    EXPECT_EQ(a.contentOffset.y, b.contentOffset.y);
    EXPECT_EQ(a.fixedHeight, b.fixedHeight);
    EXPECT_EQ(a.stretchWidth, b.stretchWidth);
    EXPECT_EQ(a.stretchHeight, b.stretchHeight);
}

// T is deduced from the expected value and selects both the native type asked of the wrapper and
// the matching ExpectSame overload. The expected argument must therefore be of exactly the type
// the wrapper holds.
template<class T>
void ExpectNative(MonoObject* wrapper, const T& expected)
{
    const T* native = WrapperNativeValue<T>(wrapper);
    ASSERT_NE(native, nullptr);
    ExpectSame(*native, expected);
}

// A plain integer stored after the wrappers. If a wrapper consumed too many or too few bytes, this
// value would be read from the wrong place.
StoredWrapperField Tail(SInt32 value)
{
    StoredWrapperField tail;
    tail.name = "tail";
    tail.number = value;
    return tail;
}

// Tests address these by index, offset at 0 through style at 3, and through the one vector that
// fits the type. The tail is appended as a fifth entry.
std::vector<StoredWrapperField> SingleFields()
{
    std::vector<StoredWrapperField> fields(4);
    fields[0].name = "offset";
    fields[0].type = W::RectOffset;
    fields[0].offsets = {Offset(3)};
    fields[1].name = "ramp";
    fields[1].type = W::Gradient;
    fields[1].gradients = {Ramp(0.25f)};
    fields[2].name = "curve";
    fields[2].type = W::Curve;
    fields[2].curves = {Curve(2.0f, 3)};
    fields[3].name = "style";
    fields[3].type = W::Style;
    fields[3].styles = {Style("hello", 1)};
    fields.push_back(Tail(77));
    return fields;
}

// The counts 3, 2, 3 and 2 are asserted in the tests. Offsets and curves are arrays in the script
// class, while ramps and styles are lists. The middle curve has no keys, which puts an empty
// element between two filled ones.
std::vector<StoredWrapperField> ArrayFields()
{
    std::vector<StoredWrapperField> fields(4);
    for (StoredWrapperField& field : fields)
        field.array = true;
    fields[0].name = "offsets";
    fields[0].type = W::RectOffset;
    fields[0].offsets = {Offset(1), Offset(2), Offset(3)};
    fields[1].name = "ramps";
    fields[1].type = W::Gradient;
    fields[1].gradients = {Ramp(0.5f), Ramp(1.0f)};
    fields[2].name = "curves";
    fields[2].type = W::Curve;
    fields[2].curves = {Curve(1.0f, 2), AnimationCurve(), Curve(-1.0f, 4)};
    fields[3].name = "styles";
    fields[3].type = W::Style;
    fields[3].styles = {Style("first", 1), Style("second", 2)};
    fields.push_back(Tail(77));
    return fields;
}

class ScriptWrapperFieldTests : public ScriptFieldFileTest
{
protected:
    ScriptWrapperFieldTests() : ScriptFieldFileTest("velka-script-wrappers", "wrappers") {}

    // The behaviour only with its instance.
    MonoBehaviour* Load(const ScriptFieldFile& file)
    {
        // Returning null for a missing instance as well lets one check in the caller cover both
        // failures.
        MonoBehaviour* behaviour = ScriptFieldFileTest::Load(file);
        return behaviour != nullptr && behaviour->GetInstance() != nullptr ? behaviour : nullptr;
    }

    // The tolerant reader over the whole stored object of file.
    static void SafeReadFields(MonoBehaviour& behaviour, const ScriptFieldFile& file)
    {
        // The behaviour is taken to be the last object in the description and its type the last
        // type, so the data and the tree used below belong together.
        const SerializeByteArray& data = file.description.objects.back().data;
        ByteArrayCacheReader source(data);
        SafeBinaryRead reader;
        // The bytes are in the file's order, so the swap flag has to follow the description; the
        // reader is given nothing else to tell it.
        CachedReader& cache =
            reader.Init(file.description.types.back().tree.Root(), 0, data.size(),
                        file.description.bigEndian ? UInt32(kTransferSwapBytes) : 0u, MemLabelId(MemLabelIdentifier::kMemDefault));
        cache.Open(source, 0, data.size());
        // The script fields are matched against the stored tree below its root, so the transfer
        // has to be opened at the root before them and closed after them.
        reader.BeginTransfer("Base", "MonoBehaviour", nullptr, false);
        TransferScriptingFields(reader, behaviour.GetInstance(), behaviour.GetClass(), nullptr);
        reader.EndTransfer();
        cache.Close();
    }
};
} // namespace

// Eight runs: single fields or containers, with or without type trees, in either byte order. Each
// loads a file, compares the native values, writes the fields out again and compares the bytes.
TEST_F(ScriptWrapperFieldTests, WrappersReadAndWriteInEveryFormAndByteOrder)
{
    for (bool array : {false, true})
    {
        const char* className = array ? "WrapperArrays" : "Wrappers";
        const std::vector<StoredWrapperField> fields = array ? ArrayFields() : SingleFields();
        for (bool typeTrees : {false, true})
        {
            for (bool bigEndian : {false, true})
            {
                SCOPED_TRACE(std::string(className) + (typeTrees ? " tree" : " streamed") + (bigEndian ? " big" : " little"));
                const ScriptFieldFile file = MakeScriptWrapperFile(bigEndian, typeTrees, className, fields);
                LogCapture log;
                MonoBehaviour* behaviour = Load(file);
                ASSERT_NE(behaviour, nullptr);
                MonoObject* instance = behaviour->GetInstance();
                // Shared by the ordinary load and the later tolerant read, so both are held to the
                // same values. It captures by reference and finds the fields again on each call,
                // which matters because the second read puts new objects in them.
                auto expectStored = [&]() {
                    if (!array)
                    {
                        ExpectNative(FieldOf<MonoObject*>(instance, "offset"), fields[0].offsets[0]);
                        ExpectNative(FieldOf<MonoObject*>(instance, "ramp"), fields[1].gradients[0]);
                        ExpectNative(FieldOf<MonoObject*>(instance, "curve"), fields[2].curves[0]);
                        ExpectNative(FieldOf<MonoObject*>(instance, "style"), fields[3].styles[0]);
                        EXPECT_EQ(ManagedStyleName(FieldOf<MonoObject*>(instance, "style")), "hello");
                    }
                    else
                    {
                        // The counts are asserted before any element is indexed. A failed ASSERT
                        // leaves only this lambda, and the rest of the run continues.
                        ASSERT_EQ(CountOf(instance, "offsets", false), 3);
                        ASSERT_EQ(CountOf(instance, "ramps", true), 2);
                        ASSERT_EQ(CountOf(instance, "curves", false), 3);
                        ASSERT_EQ(CountOf(instance, "styles", true), 2);
                        for (int i = 0; i < 3; ++i)
                        {
                            ExpectNative(ElementOf(instance, "offsets", i, false), fields[0].offsets[size_t(i)]);
                            ExpectNative(ElementOf(instance, "curves", i, false), fields[2].curves[size_t(i)]);
                        }
                        for (int i = 0; i < 2; ++i)
                        {
                            ExpectNative(ElementOf(instance, "ramps", i, true), fields[1].gradients[size_t(i)]);
                            ExpectNative(ElementOf(instance, "styles", i, true), fields[3].styles[size_t(i)]);
                        }
                        // The after-read call ran on every element.
                        EXPECT_EQ(ManagedStyleName(ElementOf(instance, "styles", 0, true)), "first");
                        EXPECT_EQ(ManagedStyleName(ElementOf(instance, "styles", 1, true)), "second");
                    }
                };
                expectStored();
                if (typeTrees)
                {
                    // The tolerant reader into emptied fields gives the same.
                    for (const char* name : array ? std::vector<const char*>{"offsets", "ramps", "curves", "styles"}
                                                  : std::vector<const char*>{"offset", "ramp", "curve", "style"})
                        FieldOf<MonoObject*>(instance, name) = nullptr;
                    // The tolerant reader works from the stored type tree, so this step is limited
                    // to files that carry one. With the fields emptied first, the values must come
                    // from this read and not from the load before it.
                    SafeReadFields(*behaviour, file);
                    expectStored();
                }
                EXPECT_EQ(FieldOf<SInt32>(instance, "tail"), 77);
                // Writing must give back the stored bytes exactly, which also covers members that
                // ExpectSame does not look at.
                EXPECT_EQ(WrittenFields(*behaviour, bigEndian, file.fieldsStart), StoredFields(file));
                if (typeTrees)
                {
                    TypeTree tree;
                    // The tree generated from the live behaviour must equal the one the file was
                    // written with, or data written without a tree could be laid out differently
                    // from what the tree says.
                    BuildTypeTree(*behaviour, tree, kDontRequireAllMetaFlags);
                    EXPECT_TRUE(TypeTreeEqual(tree, file.description.types.back().tree));
                }
                EXPECT_EQ(log.Messages(LogType_Error), Strings{});
            }
        }
    }
}

TEST_F(ScriptWrapperFieldTests, ObjectsAreReusedAndArraysReplacedOnlyForAnotherCount)
{
    const ScriptFieldFile file = MakeScriptWrapperFile(false, false, "WrapperArrays", ArrayFields());
    MonoBehaviour* behaviour = Load(file);
    ASSERT_NE(behaviour, nullptr);
    MonoObject* instance = behaviour->GetInstance();
    MonoArray* offsets = FieldOf<MonoArray*>(instance, "offsets");
    MonoObject* firstOffset = ElementOf(instance, "offsets", 0, false);
    MonoArray* curves = FieldOf<MonoArray*>(instance, "curves");
    std::vector<StoredWrapperField> fields = ArrayFields();
    // Curves drop from three elements to one while offsets stay at three, so one read shows both
    // cases: the curves array is replaced, and the offsets array is kept with its element objects
    // refilled in place.
    fields[2].curves = {Curve(5.0f, 2)};
    fields[0].offsets = {Offset(7), Offset(8), Offset(9)};
    ReadFields<false>(*behaviour, StoredFields(MakeScriptWrapperFile(false, false, "WrapperArrays", fields)));
    EXPECT_EQ(FieldOf<MonoArray*>(instance, "offsets"), offsets);
    EXPECT_EQ(ElementOf(instance, "offsets", 0, false), firstOffset);
    ExpectNative(firstOffset, Offset(7));
    EXPECT_NE(FieldOf<MonoArray*>(instance, "curves"), curves);
    ASSERT_EQ(CountOf(instance, "curves", false), 1);
    const AnimationCurve* curve = WrapperNativeValue<AnimationCurve>(ElementOf(instance, "curves", 0, false));
    ASSERT_NE(curve, nullptr);
    // Curve(5.0f, 2) has its second key at time 1 with value 5; the curve loaded earlier at this
    // index has value 1 there.
    EXPECT_EQ(curve->Evaluate(1.0f), 5.0f);
}

// Until a read stores them, its new arrays, lists and element objects are
// held only by the reader's native frames: the collector must find them
// there, or a collection during the read frees or moves them under it. The
// reads allocate enough that several young-generation collections fall
// within them.
TEST_F(ScriptWrapperFieldTests, ObjectsMadeDuringAReadSurviveCollectionsWithinIt)
{
    std::vector<StoredWrapperField> fields = ArrayFields();
    const char* const names[] = {"a", "bb", "ccc", "dddd"};
    fields[3].styles.clear();
    // Style i takes the name at i % 4, so style 5 is "bb". Neighbours differ in name and length,
    // which makes a freed or misplaced element show up as a wrong name.
    for (int i = 0; i < 24; ++i)
        fields[3].styles.push_back(Style(names[i % 4], i % 4));
    const ScriptFieldFile file = MakeScriptWrapperFile(false, false, "WrapperArrays", fields);
    MonoBehaviour* behaviour = Load(file);
    ASSERT_NE(behaviour, nullptr);
    MonoObject* instance = behaviour->GetInstance();
    const SerializeByteArray stored = StoredFields(file);
    // Each read makes 32 wrapper objects (3 offsets, 2 ramps, 3 curves, 24 styles), so the loop
    // makes 192000 of them besides the containers.
    for (int read = 0; read < 6000; ++read)
    {
        // Without this the read would reuse the objects already in the fields and allocate next to
        // nothing, leaving the collector no reason to run.
        for (const char* name : {"offsets", "ramps", "curves", "styles"})
            FieldOf<MonoObject*>(instance, name) = nullptr;
        ReadFields<false>(*behaviour, stored);
        // ASSERT stops at the first damaged read, which the message numbers, instead of repeating
        // the failure thousands of times.
        ASSERT_EQ(CountOf(instance, "offsets", false), 3) << read;
        ASSERT_EQ(CountOf(instance, "styles", true), 24) << read;
        for (int i = 0; i < 3; ++i)
        {
            const RectOffset* offset = WrapperNativeValue<RectOffset>(ElementOf(instance, "offsets", i, false));
            ASSERT_NE(offset, nullptr) << read;
            ASSERT_EQ(offset->left, fields[0].offsets[size_t(i)].left) << read;
        }
        for (int i = 0; i < 24; ++i)
        {
            MonoObject* style = ElementOf(instance, "styles", i, true);
            const GUIStyle* native = WrapperNativeValue<GUIStyle>(style);
            ASSERT_NE(native, nullptr) << read << " " << i;
            // The native and the managed name are checked separately: the first shows that the
            // native value is intact, the second that the managed string made during the read is
            // still alive.
            ASSERT_EQ(std::string(native->name.c_str()), names[i % 4]) << read << " " << i;
            ASSERT_EQ(ManagedStyleName(style), names[i % 4]) << read << " " << i;
        }
    }
}

TEST_F(ScriptWrapperFieldTests, NullFieldsAndElementsAreWrittenAsDefaultsAndStayNull)
{
    for (bool array : {false, true})
    {
        const char* className = array ? "WrapperArrays" : "Wrappers";
        SCOPED_TRACE(className);
        MonoBehaviour* behaviour = Load(MakeScriptWrapperFile(false, false, className, array ? ArrayFields() : SingleFields()));
        ASSERT_NE(behaviour, nullptr);
        MonoObject* instance = behaviour->GetInstance();
        std::vector<StoredWrapperField> expected = array ? ArrayFields() : SingleFields();
        if (!array)
        {
            // The instance is emptied while the description gets default values in the same
            // places, so the file made from it holds the bytes that writing the nulls should
            // produce.
            for (const char* name : {"offset", "ramp", "curve", "style"})
                FieldOf<MonoObject*>(instance, name) = nullptr;
            expected[0].offsets = {RectOffset()};
            expected[1].gradients = {Gradient()};
            expected[2].curves = {AnimationCurve()};
            expected[3].styles = {GUIStyle()};
        }
        else
        {
            // Element 1 of each; a null element is a default value.
            scripting_array_set_object(FieldOf<MonoArray*>(instance, "offsets"), 1, nullptr);
            scripting_array_set_object(ItemsOf(instance, "ramps", true), 1, nullptr);
            // Curves use element 0, because element 1 of ArrayFields is already an empty curve and
            // a null there would change nothing in the expected bytes.
            scripting_array_set_object(FieldOf<MonoArray*>(instance, "curves"), 0, nullptr);
            scripting_array_set_object(ItemsOf(instance, "styles", true), 1, nullptr);
            expected[0].offsets[1] = RectOffset();
            expected[1].gradients[1] = Gradient();
            expected[2].curves[0] = AnimationCurve();
            expected[3].styles[1] = GUIStyle();
        }
        const ScriptFieldFile want = MakeScriptWrapperFile(false, false, className, expected);
        EXPECT_EQ(WrittenFields(*behaviour, false, want.fieldsStart), StoredFields(want));
        if (!array)
        {
            // Writing must not put default objects into the instance as a side effect. Remapping
            // behaves differently and does fill null styles.
            for (const char* name : {"offset", "ramp", "curve", "style"})
                EXPECT_EQ(FieldOf<MonoObject*>(instance, name), nullptr) << name;
        }
        else
        {
            EXPECT_EQ(ElementOf(instance, "offsets", 1, false), nullptr);
            EXPECT_EQ(ElementOf(instance, "styles", 1, true), nullptr);
        }
        // Read back, a null field or element gets a new object.
        ReadFields<false>(*behaviour, StoredFields(want));
        if (!array)
        {
            ExpectNative(FieldOf<MonoObject*>(instance, "style"), GUIStyle());
            // An empty string, not "<null>", shows that the new style also took its managed name
            // from the native value.
            EXPECT_EQ(ManagedStyleName(FieldOf<MonoObject*>(instance, "style")), "");
            AnimationCurve fresh;
            ExpectNative(FieldOf<MonoObject*>(instance, "curve"), fresh);
            // Clamping is the mode of an untouched curve. The curve first loaded here had
            // ping-pong set, so none of its state has carried over.
            EXPECT_EQ(fresh.GetPreInfinityMode(), kCurveClamp);
        }
        else
        {
            ExpectNative(ElementOf(instance, "offsets", 1, false), RectOffset());
            ExpectNative(ElementOf(instance, "styles", 1, true), GUIStyle());
        }
    }
}

TEST_F(ScriptWrapperFieldTests, TheTolerantReaderCopiesTheWholeValueOnlyWhenTheFieldWasRead)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        // The behaviour starts with every field filled from a complete file; the tolerant read
        // then applies a second file that holds only a style and the tail.
        MonoBehaviour* behaviour = Load(MakeScriptWrapperFile(bigEndian, false, "Wrappers", SingleFields()));
        ASSERT_NE(behaviour, nullptr);
        MonoObject* instance = behaviour->GetInstance();
        MonoObject* style = FieldOf<MonoObject*>(instance, "style");
        // A precondition: richText must be false beforehand, or finding it true after the read
        // would prove nothing about the default.
        ASSERT_FALSE(WrapperNativeValue<GUIStyle>(style)->richText);
        // An absent field must be left alone whether it is null or filled. The offset covers the
        // null case and the curve the filled one.
        FieldOf<MonoObject*>(instance, "offset") = nullptr;
        MonoObject* curve = FieldOf<MonoObject*>(instance, "curve");

        // The older style lacks m_RichText: the default comes in, not the
        // object's earlier value. The offset and curve fields are absent.
        std::vector<StoredWrapperField> older(1);
        older[0].name = "style";
        older[0].type = W::StyleWithoutRichText;
        older[0].styles = {Style("older", 3)};
        older.push_back(Tail(9));
        LogCapture log;
        SafeReadFields(*behaviour, MakeScriptWrapperFile(bigEndian, true, "Wrappers", older));
        // The same managed object stays in the field even though its whole native value is
        // replaced.
        EXPECT_EQ(FieldOf<MonoObject*>(instance, "style"), style);
        GUIStyle expected = Style("older", 3);
        expected.richText = true;
        ExpectNative(style, expected);
        EXPECT_EQ(ManagedStyleName(style), "older");
        EXPECT_EQ(FieldOf<MonoObject*>(instance, "offset"), nullptr);
        EXPECT_EQ(FieldOf<MonoObject*>(instance, "curve"), curve);
        // This is the curve SingleFields stored at the first load, unchanged because the second
        // file has no such field.
        ExpectNative(curve, Curve(2.0f, 3));
        EXPECT_EQ(FieldOf<SInt32>(instance, "tail"), 9);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }
}

TEST_F(ScriptWrapperFieldTests, RemappingVisitsStyleReferencesFontLastAndFillsNullStyles)
{
    // Records the IDs in the order they are visited and answers with each one raised by 1000, so
    // both the order and any write-back can be checked. Zero is raised too, so a null reference
    // becomes 1000.
    struct Offsetting : GenerateIDFunctor
    {
        std::vector<int> seen;
        int GenerateInstanceID(int instanceID, TransferMetaFlags) override
        {
            seen.push_back(instanceID);
            return instanceID + 1000;
        }
    };
    for (bool array : {false, true})
    {
        const char* className = array ? "WrapperArrays" : "Wrappers";
        // With readPPtrs the returned IDs are stored back into the object, so 99 becomes 1099;
        // without it the functor still sees each ID but the object keeps its own.
        for (bool readPPtrs : {false, true})
        {
            SCOPED_TRACE(std::string(className) + (readPPtrs ? " writing back" : " visiting"));
            MonoBehaviour* behaviour = Load(MakeScriptWrapperFile(false, false, className, array ? ArrayFields() : SingleFields()));
            ASSERT_NE(behaviour, nullptr);
            MonoObject* instance = behaviour->GetInstance();
            MonoObject* style = array ? ElementOf(instance, "styles", 0, true) : FieldOf<MonoObject*>(instance, "style");
            GUIStyle* native = WrapperNativeValue<GUIStyle>(style);
            ASSERT_NE(native, nullptr);
            // The backgrounds get the IDs 10 to 17 and the font 99, so each recorded ID tells
            // which reference it came from.
            for (int i = 0; i < GUIStyle::kStateCount; ++i)
                native->states[i].background.instanceID = 10 + i;
            native->font.instanceID = 99;
            if (array)
                scripting_array_set_object(ItemsOf(instance, "styles", true), 1, nullptr);
            else
                FieldOf<MonoObject*>(instance, "curve") = nullptr;
            // Clearing the managed name means that finding it filled afterwards proves the
            // remapping also refreshed the managed side from the native value.
            FieldOf<MonoString*>(style, "m_Name") = nullptr;

            Offsetting functor;
            RemapPPtrTransfer remap(0, readPPtrs);
            remap.SetGenerateIDFunctor(&functor);
            TransferScriptingFields(remap, instance, behaviour->GetClass(), nullptr);
            std::vector<int> expected = {10, 11, 12, 13, 14, 15, 16, 17, 99};
            // The null second style is created during the pass and visited like the first: eight
            // backgrounds and a font, all with ID 0.
            if (array)
                expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0});
            EXPECT_EQ(functor.seen, expected);
            EXPECT_EQ(native->font.instanceID, readPPtrs ? 1099 : 99);
            EXPECT_EQ(native->states[0].background.instanceID, readPPtrs ? 1010 : 10);
            EXPECT_EQ(ManagedStyleName(style), array ? "first" : "hello");
            if (array)
            {
                MonoObject* filled = ElementOf(instance, "styles", 1, true);
                ASSERT_NE(filled, nullptr);
                EXPECT_EQ(WrapperNativeValue<GUIStyle>(filled)->font.instanceID, readPPtrs ? 1000 : 0);
                EXPECT_EQ(ManagedStyleName(filled), "");
            }
            else
            {
                EXPECT_EQ(FieldOf<MonoObject*>(instance, "curve"), nullptr) << "curves hold no references";
                // A null style field ends holding a new style that heard the call.
                FieldOf<MonoObject*>(instance, "style") = nullptr;
                // The functor keeps appending to seen, but the list was compared earlier, so this
                // second pass is judged by the created style alone.
                TransferScriptingFields(remap, instance, behaviour->GetClass(), nullptr);
                MonoObject* created = FieldOf<MonoObject*>(instance, "style");
                ASSERT_NE(created, nullptr);
                EXPECT_EQ(WrapperNativeValue<GUIStyle>(created)->font.instanceID, readPPtrs ? 1000 : 0);
                EXPECT_EQ(ManagedStyleName(created), "");
            }
        }
    }
}

TEST_F(ScriptWrapperFieldTests, AWrapperArrayCountBeyondTheDataIsRefusedAndTheFieldKept)
{
    // The order here has to be the stored order of the fields, because k also locates the count
    // that gets overwritten.
    const struct
    {
        const char* name;
        bool list;
    } kFields[] = {{"offsets", false}, {"ramps", true}, {"curves", false}, {"styles", true}};
    for (size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(kFields[k].name);
        MonoBehaviour* behaviour = Load(MakeScriptWrapperFile(false, false, "WrapperArrays", ArrayFields()));
        ASSERT_NE(behaviour, nullptr);
        MonoObject* instance = behaviour->GetInstance();
        MonoArray* before = ItemsOf(instance, kFields[k].name, kFields[k].list);
        // Every array empty (a count of 0 each), then field k's count made huge.
        std::vector<StoredWrapperField> empty = ArrayFields();
        // Name and type are kept while all four value vectors are emptied, so each container is
        // stored as nothing but its count.
        for (size_t i = 0; i < 4; ++i)
            empty[i] = StoredWrapperField{empty[i].name, empty[i].type, true, {}, {}, {}, {}, 0};
        SerializeByteArray fields = StoredFields(MakeScriptWrapperFile(false, false, "WrapperArrays", empty));
        const UInt32 count = 0x01000000u;
        // With every container empty the counts follow one another at 4 bytes each, so the count
        // of field k is at byte 4 * k: ramps at 4, styles at 12.
        std::memcpy(fields.data() + 4 * k, &count, sizeof(count));
        LogCapture log;
        ReadFields<false>(*behaviour, fields);
        // The same array must still be there with its old count, so the refusal has to happen
        // before the field is changed. Only field k is looked at, as the others were validly
        // stored as empty.
        EXPECT_EQ(ItemsOf(instance, kFields[k].name, kFields[k].list), before);
        EXPECT_EQ(CountOf(instance, kFields[k].name, kFields[k].list), k == 0 || k == 2 ? 3 : 2);
        EXPECT_FALSE(log.Messages(LogType_Error).empty());
    }
}

TEST_F(ScriptWrapperFieldTests, ManagedConstructorsMakeTheNativeValues)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    ASSERT_NE(common, nullptr);
    // Creating an object only allocates it, so its constructor is run as a separate step. A
    // missing class gives null, which the callers' null checks report.
    auto construct = [](MonoClass* klass) {
        MonoObject* object = klass != nullptr ? scripting_object_new(klass) : nullptr;
        if (object != nullptr)
            Scripting::RunDefaultConstructorLogged(object);
        return object;
    };
    LogCapture log;
    ExpectNative(construct(common->RectOffset), RectOffset{0, 0, 0, 0});
    ExpectNative(construct(common->Gradient), Gradient());
    const GUIStyle* style = WrapperNativeValue<GUIStyle>(construct(common->GUIStyle));
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->richText);
    EXPECT_TRUE(style->stretchWidth);
    EXPECT_FALSE(style->stretchHeight);
    // One state stands for the rest: the default text colour is opaque black, not an all-zero
    // colour.
    EXPECT_TRUE(style->states[5].textColor == ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    const AnimationCurve* empty = WrapperNativeValue<AnimationCurve>(construct(common->AnimationCurve));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetKeyCount(), 0);
    EXPECT_EQ(empty->GetPreInfinityMode(), kCurveClamp);
    EXPECT_EQ(empty->GetPostInfinityMode(), kCurveClamp);

    // The keys constructor takes the managed Keyframe layout (its fifth
    // field, the tangent mode, is not the curve's).
    const int keySize = scripting_class_array_element_size(common->Keyframe);
    // Four floats are copied into the start of each element, so an element has to be at least 16
    // bytes long. Whatever follows them stays zero, as a new managed array is zeroed.
    ASSERT_GE(keySize, 16);
    MonoArray* keys = scripting_array_new(common->Keyframe, keySize, 2);
    // The columns are time, value, in slope and out slope. The checks below read them back from
    // the native curve: key 1 has value 3 and in slope 2, key 0 has out slope 2.
    const float values[2][4] = {{0.0f, 1.0f, 0.0f, 2.0f}, {1.0f, 3.0f, 2.0f, 0.0f}};
    for (int i = 0; i < 2; ++i)
        std::memcpy(scripting_array_element_ptr(keys, i, keySize), values[i], sizeof(values[i]));
    MonoObject* curve = scripting_object_new(common->AnimationCurve);
    // Looking up ".ctor" with one parameter selects the constructor that takes keys. The object
    // was only allocated above, so its native curve comes from this call.
    ScriptingInvocation invocation(FindScriptingMethod(common->AnimationCurve, ".ctor", 1, 0));
    invocation.object = curve;
    invocation.AddArray(keys);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
    const AnimationCurve* native = WrapperNativeValue<AnimationCurve>(curve);
    ASSERT_NE(native, nullptr);
    ASSERT_EQ(native->GetKeyCount(), 2);
    EXPECT_EQ(native->GetKey(1).time, 1.0f);
    EXPECT_EQ(native->GetKey(1).value, 3.0f);
    EXPECT_EQ(native->GetKey(1).inSlope, 2.0f);
    EXPECT_EQ(native->GetKey(0).outSlope, 2.0f);
    // Time 1 is exactly the second key, so the result is its value and does not depend on how the
    // slopes are interpolated.
    EXPECT_EQ(native->Evaluate(1.0f), 3.0f);
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
}
