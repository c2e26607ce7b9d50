// Fuzzes the serialized fields of scripts with the scripting runtime
// embedded and the test game loaded: input byte 0 picks the reader in its
// low two bits (native or byte-swapping streamed reader over the script's
// field bytes, or the tolerant reader over a whole stored behaviour with the
// script's type tree in either byte order) and one of nine fixed scripts in
// the rest: Fields.Primitives and Fields.Collections; NestedFields.Holder and
// NestedFields.Tree with nested classes, structs and class arrays;
// Fields.Values, Fields.ValueArrays and Fields.References with engine value
// types and object references; Fields.Wrappers and Fields.WrapperArrays with
// RectOffset, Gradient, AnimationCurve and GUIStyle. The rest is the stored
// data. Bad bytes must give an
// error or default values: no crash, hang, unbounded allocation or escaping
// managed exception. The runtime handles its own SIGSEGV and SIGBUS, so the
// runner starts this target with -handle_segv=0 -handle_bus=0.
// Built with VELKA_SCRIPT_FIELDS_SEEDS it is instead the seed writer:
//   VelkaScriptFieldsSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptFieldGame.h"
#include "Runtime/Mono/Fixtures/ScriptNestedFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptValueFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptWrapperFixtures.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
using F = StoredFieldType;

// The order of these scripts is part of the stored input format, because input byte 0 holds an
// index into this table. Moving an entry makes existing seeds select another script. The index
// ranges tested in FileOf and in the field builders rely on the same order.
constexpr int kScriptCount = 9;
const char* const kClasses[kScriptCount] = {"Primitives",  "Collections", "Holder",   "Tree",         "Values",
                                            "ValueArrays", "References",  "Wrappers", "WrapperArrays"};
const char* const kNameSpaces[kScriptCount] = {"Fields", "Fields", "NestedFields", "NestedFields", "Fields",
                                               "Fields", "Fields", "Fields",       "Fields"};

// Builds the stored fields for script 0 (Primitives); any other index gives the Collections
// fields, so only 0 and 1 may be passed. Each entry holds a name, a stored type, an array flag and
// then three value lists for integers, reals and strings, of which just the one that suits the
// type is filled.
std::vector<StoredScriptField> FieldsOf(int script)
{
    if (script == 0)
        return {{"flag", F::Bool, false, {1}, {}, {}},        {"tiny", F::I8, false, {-3}, {}, {}},
                {"octet", F::U8, false, {250}, {}, {}},       {"letter", F::Char, false, {65}, {}, {}},
                {"small", F::I16, false, {-2}, {}, {}},       {"usmall", F::U16, false, {2}, {}, {}},
                {"number", F::I32, false, {-7}, {}, {}},      {"unumber", F::U32, false, {7}, {}, {}},
                {"big", F::I64, false, {-9}, {}, {}},         {"ubig", F::U64, false, {9}, {}, {}},
                {"real", F::Float, false, {}, {1.5}, {}},     {"precise", F::Double, false, {}, {2.5}, {}},
                {"text", F::String, false, {}, {}, {"seed"}}, {"byteEnum", F::U8, false, {1}, {}, {}},
                {"intEnum", F::I32, false, {1}, {}, {}}};
    return {{"ints", F::I32, true, {1, 2, 3}, {}, {}},
            {"floats", F::Float, true, {}, {0.5, 1.5}, {}},
            {"strings", F::String, true, {}, {}, {"a", "bc"}},
            {"names", F::String, true, {}, {}, {"n"}},
            {"bytes", F::U8, true, {1, 2, 3, 4, 5}, {}, {}},
            {"flags", F::Bool, true, {1, 0}, {}, {}},
            {"shorts", F::I16, true, {-1}, {}, {}},
            {"letters", F::Char, true, {65, 66}, {}, {}},
            {"longs", F::I64, true, {1}, {}, {}},
            {"doubles", F::Double, true, {}, {0.25}, {}},
            {"intEnums", F::I32, true, {1}, {}, {}},
            {"tail", F::I32, false, {4}, {}, {}}};
}

using Nested = std::vector<StoredNestedField>;

// Wraps one integer as a plain, non-array field, so the builders below can mix simple values with
// nested classes.
StoredNestedField Value(const char* name, F type, SInt64 value) { return StoredValue({name, type, false, {value}, {}, {}}); }

// InnerOf(3) gives number 3, label "in" and values {3, 2}. Different arguments make the elements
// of one array tell apart.
Nested InnerOf(int number)
{
    return {Value("number", F::I32, number), StoredValue({"label", F::String, false, {}, {}, {"in"}}),
            StoredValue({"values", F::I32, true, {number, 2}, {}, {}})};
}
Nested PointOf(int x) { return {Value("x", F::I32, x), Value("y", F::I16, -x)}; }
// SegmentOf(4) holds point a as (4, -4), weight 4 and point b as (5, -5), which places a plain
// value between two nested structs.
Nested SegmentOf(int x)
{
    return {StoredNested("a", "Point", PointOf(x)), Value("weight", F::I32, x), StoredNested("b", "Point", PointOf(x + 1))};
}
// Recurses down to depth 0. TreeOf(2) makes seven nodes: one with value 2, two with value 1 and
// four with value 0. The count doubles with each level, so raising the depth makes the seed grow
// quickly.
Nested TreeOf(int depth)
{
    Nested node = {Value("value", F::I32, depth)};
    std::vector<Nested> children;
    if (depth > 0)
        children = {TreeOf(depth - 1), TreeOf(depth - 1)};
    // A leaf still stores its children array, with no elements. The element layout given as the
    // third argument has only the value field, so it does not recurse the way the elements do.
    node.push_back(StoredClassArray("children", "TreeNode", {Value("value", F::I32, 0)}, children));
    return node;
}

// Index 2 gives the Holder fields and any other index the Tree fields, so FileOf may pass only 2
// and 3. The layouts given for class arrays use 0 as their number, and the real elements follow
// them.
Nested NestedFieldsOf(int script)
{
    if (script == 2)
        return {Value("first", F::I32, 1),
                StoredNested("inner", "Inner", InnerOf(3)),
                StoredNested("segment", "Segment", SegmentOf(4)),
                StoredClassArray("innerArray", "Inner", InnerOf(0), {InnerOf(5), InnerOf(6)}),
                StoredClassArray("innerList", "Inner", InnerOf(0), {InnerOf(7)}),
                StoredClassArray("points", "Point", PointOf(0), {PointOf(8), PointOf(9)}),
                StoredClassArray("segments", "Segment", SegmentOf(0), {SegmentOf(10)}),
                Value("last", F::I32, 2)};
    return {StoredNested("root", "TreeNode", TreeOf(2))};
}

using V = StoredValueType;

// Serves scripts 4 to 6. Index 6 returns object references; 4 and 5 share the loop below, which
// gives single values for 4 and arrays for 5.
std::vector<StoredValueField> ValueFieldsOf(int script)
{
    // References are ids of objects in the test scene. The parts list ends with id 0 after two
    // real objects, so an array with an empty slot is among the seeds.
    if (script == 6)
        return {{"place", V::Reference, false, {}, {kValueSceneTransform}, "Transform", ""},
                {"target", V::Reference, false, {}, {kValueSceneTarget}, "Target", ""},
                {"anyObject", V::Reference, false, {}, {kValueSceneTransform}, "Object", ""},
                {"parts", V::Reference, true, {}, {kValueSceneTransform, kValueSceneTarget, 0}, "Component", ""},
                {"targets", V::Reference, true, {}, {kValueSceneTarget}, "Target", ""},
                {"tail", V::Int, false, {3}, {}, "", ""}};
    const bool array = script == 5;
    const V types[] = {V::Vector2,   V::Vector3, V::Vector4, V::Quaternion, V::Rect,
                       V::Matrix4x4, V::Bounds,  V::Color,   V::Color32,    V::LayerMask};
    const char* const singles[] = {"v2", "v3", "v4", "rotation", "area", "matrix", "box", "tint", "packed", "mask"};
    const char* const arrays[] = {"v2s", "v3s", "v4s", "rotations", "areas", "matrices", "boxes", "tints", "packs", "masks"};
    std::vector<StoredValueField> fields;
    // The bound 10 must match the length of types, singles and arrays, which are read in parallel:
    // entry i of each describes the same field.
    for (int i = 0; i < 10; ++i)
    {
        StoredValueField field{array ? arrays[i] : singles[i], types[i], array, {}, {}, "", ""};
        // Numbers count up from 1, and an array gets twice as many, which makes two elements. A
        // type with two components is stored as 1, 2 when single and as 1, 2, 3, 4 in an array.
        for (int n = 0; n < StoredValueComponents(types[i]) * (array ? 2 : 1); ++n)
            field.numbers.push_back(double(n + 1));
        fields.push_back(field);
    }
    fields.push_back({"tail", V::Int, false, {3}, {}, "", ""});
    return fields;
}

// Serves scripts 7 and 8. Both get the same values; only the names and the array flag differ. Four
// wrapper fields are followed by an integer tail.
std::vector<StoredWrapperField> WrapperFieldsOf(int script)
{
    const bool array = script == 8;
    std::vector<StoredWrapperField> fields(5);
    const char* const names[] = {"offset", "ramp", "curve", "style", "offsets", "ramps", "curves", "styles"};
    const StoredWrapperType types[] = {StoredWrapperType::RectOffset, StoredWrapperType::Gradient, StoredWrapperType::Curve,
                                       StoredWrapperType::Style};
    for (int i = 0; i < 4; ++i)
    {
        // The second half of names holds the array names, so for i = 1 the single script takes
        // "ramp" and the array script takes names[5], "ramps".
        fields[size_t(i)].name = names[i + (array ? 4 : 0)];
        fields[size_t(i)].type = types[i];
        fields[size_t(i)].array = array;
    }
    fields[0].offsets = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    Gradient ramp;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(0.0f, 0.5f, 1.0f, 1.0f), 1.0f}};
    const Gradient::AlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    ramp.SetKeys(colors, 2, alphas, 2);
    fields[1].gradients = {ramp};
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    curve.AddKey(KeyframeTpl<float>(1.0f, 2.0f));
    // The second curve has no keys, so the seeds also hold an empty curve beside one with two
    // keys.
    fields[2].curves = {curve, AnimationCurve()};
    GUIStyle style;
    style.name = "seed";
    style.fontSize = 12;
    fields[3].styles = {style, GUIStyle()};
    // The tail keeps the default type and array flag of its struct and sets only a number. It
    // comes last, so in a streamed read its position depends on the size of every field before it.
    fields[4].name = "tail";
    fields[4].number = 3;
    return fields;
}

// Sends each index range to the fixture that can write it: 0 and 1 plain, 2 and 3 nested, 4 to 6
// values, 7 and 8 wrappers. The seed writer and the fuzz target both build through here, so the
// seeds match the type trees used to read them.
ScriptFieldFile FileOf(int script, bool bigEndian, bool typeTrees)
{
    if (script < 2)
        return MakeScriptFieldFile(bigEndian, typeTrees, kClasses[script], FieldsOf(script));
    if (script < 4)
        return MakeNestedScriptFieldFile(bigEndian, typeTrees, kNameSpaces[script], kClasses[script], NestedFieldsOf(script));
    if (script < 7)
        return MakeScriptValueFile(bigEndian, typeTrees, kClasses[script], ValueFieldsOf(script));
    return MakeScriptWrapperFile(bigEndian, typeTrees, kClasses[script], WrapperFieldsOf(script));
}

void StartOrDie(const char* who)
{
    // Allocated once and not deleted, so the folder object lives as long as the runtime that was
    // started from it.
    static TemporaryFolder* s_Folder = new TemporaryFolder("velka-script-fields-fuzz");
    std::string error;
    if (!StartScriptFieldGame(s_Folder->Path().string(), &error))
    {
        // Without the game no script class can be found, so the process ends here and reads no
        // input.
        fprintf(stderr, "%s: %s\n", who, error.c_str());
        abort();
    }
}
} // namespace

#ifdef VELKA_SCRIPT_FIELDS_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    StartOrDie("VelkaScriptFieldsSeeds");
    bool ok = true;
    int n = 0;
    // Writes 36 seeds, nine scripts times four readers, numbered in loop order.
    for (int script = 0; script < kScriptCount; ++script)
        for (int reader = 0; reader < 4; ++reader)
        {
            // Must agree with the decoding in LLVMFuzzerTestOneInput: readers 1 and 3 swap bytes,
            // and readers 2 and 3 use the type tree.
            const bool bigEndian = reader == 1 || reader == 3;
            const ScriptFieldFile file = FileOf(script, bigEndian, reader >= 2);
            // The behaviour's data is taken from the last object in the description, which relies
            // on the fixtures adding it last.
            const SerializeByteArray& data = file.description.objects.back().data;
            // The streamed readers begin directly at the script's own fields, so the data before
            // them is cut off. The tolerant reader walks the whole object by its tree and needs it
            // from offset 0.
            const size_t start = reader < 2 ? file.fieldsStart : 0;
            // For script 5 and reader 2 the byte is 2 | 20 = 22, which the target splits back into
            // 22 & 3 = 2 and 22 >> 2 = 5. The largest value written is 35.
            std::string seed(1, char(reader | (script << 2)));
            seed.append(reinterpret_cast<const char*>(data.data()) + start, data.size() - start);
            ok &= WriteSeedFile(argv[1], "seed-" + std::to_string(n++), seed);
        }
    return ok ? 0 : 1;
}
#else
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// What a read needs for one script, prepared once at start and shared by all inputs.
struct Script
{
    MonoClass* klass = nullptr;
    MonoScriptCache* cache = nullptr;
    TypeTree tree;
};
Script s_Scripts[kScriptCount];

bool Quiet(LogType, const char*, va_list) { return true; }

// Reads the bytes with no description of their layout: the script class alone decides which field
// comes next, so data must begin at the first script field. The reader has to be opened on the
// source before the transfer and is closed after it.
template<class Reader>
void ReadStreamed(const Script& script, MonoObject* instance, const uint8_t* data, size_t size)
{
    ByteArrayCacheReader source(data, size);
    Reader reader;
    CachedReader& cache = reader.Init(0);
    cache.Open(source, 0, size);
    TransferScriptingFields(reader, instance, script.klass, script.cache);
    cache.Close();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartOrDie("ScriptFieldsFuzzer");
    AddLogCallback(Quiet);
    for (int i = 0; i < kScriptCount; ++i)
    {
        Script& script = s_Scripts[i];
        script.klass = GetMonoManager().GetMonoClass(kClasses[i], kNameSpaces[i]);
        if (script.klass == nullptr)
            abort();
        // Lives until the process ends, since each input that picks this script uses it again.
        script.cache = new MonoScriptCache();
        script.cache->klass = script.klass;
        // One little-endian file is enough for readers 2 and 3, because only the tree is kept from
        // it. The byte order of the input is passed separately when the reader is set up.
        const ScriptFieldFile file = FileOf(i, false, true);
        for (const FixtureType& type : file.description.types)
            if (type.typeID == 114 || type.typeID == -1)
                script.tree = type.tree;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Nine scripts do not fill the upper six bits, so the index wraps: byte 36 gives 9 % 9 = 0 and
    // selects the same script and reader as byte 0. No first byte is rejected.
    const int reader = data[0] & 3;
    const Script& script = s_Scripts[(data[0] >> 2) % kScriptCount];
    // Takes off the selector byte. A one-byte input leaves size 0, so the readers also meet empty
    // data.
    ++data;
    --size;
    // A new object for each input keeps field values read from one input out of the next.
    MonoObject* instance = scripting_object_new(script.klass);
    if (instance == nullptr)
        abort();
    if (reader == 0)
        ReadStreamed<StreamedBinaryRead<false>>(script, instance, data, size);
    else if (reader == 1)
        ReadStreamed<StreamedBinaryRead<true>>(script, instance, data, size);
    else
    {
        ByteArrayCacheReader source(data, size);
        SafeBinaryRead safe;
        // The tree is the same for readers 2 and 3; only the swap flag differs.
        CachedReader& cache = safe.Init(script.tree.Root(), 0, size, reader == 3 ? UInt32(kTransferSwapBytes) : 0u, kMemDefault);
        cache.Open(source, 0, size);
        TransferScriptingFields(safe, instance, script.klass, script.cache);
        cache.Close();
    }
    return 0;
}
#endif
