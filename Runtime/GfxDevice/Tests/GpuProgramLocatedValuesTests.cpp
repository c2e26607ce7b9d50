// WriteValues with the look-ups kept per program: after every kind of change
// to the sheets, the pass context or the device, the packed bytes and patch
// entries equal a fresh resolution of every value, and the kept look-ups are
// reused only while nothing they depend on changed.
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
// One recorded patch entry, reduced to what two runs can be compared by. The recorder drops the
// second argument of the patch calls, so a difference in that argument alone would not show here.
struct LocatedPatch
{
    // The letter tells which recorder call made the entry: f, v, m, t or b. Without it, a float
    // patch and a vector patch with the same source and offset would compare equal.
    char kind;
    // For a texture entry this holds the texture parameter's unit, since AddTexture is given no
    // source.
    int source;
    uint32_t offset;
    // Comparing two vectors of patches with EXPECT_EQ needs this operator. The vectors are
    // compared in order, so the same patches recorded in another order count as a difference.
    bool operator==(const LocatedPatch& o) const { return kind == o.kind && source == o.source && offset == o.offset; }
};

class LocatedRecorder : public GpuProgramPatchRecorder
{
public:
    void AddFloatPatch(int source, int32_t, uint32_t offset) override { patches.push_back({'f', source, offset}); }
    void AddVectorPatch(int source, int32_t, uint32_t offset) override { patches.push_back({'v', source, offset}); }
    void AddMatrixPatch(int source, int32_t, uint32_t offset) override { patches.push_back({'m', source, offset}); }
    bool AddTexture(const TextureParameter& texture, uint32_t offset) override
    {
        patches.push_back({'t', texture.unit, offset});
        return true;
    }
    void AddBufferPatch(int source, int32_t, uint32_t offset) override { patches.push_back({'b', source, offset}); }

    std::vector<LocatedPatch> patches;
};

// The result of one Write: the packed buffer and the patches recorded while it was filled. It owns
// copies of both, so it stays valid after later writes and changes to the sheets.
struct Written
{
    std::vector<uint8_t> bytes;
    std::vector<LocatedPatch> patches;
};

// Counts the value look-ups the program makes, forwarding to the shader library.
int g_LocateCalls = 0;
// Stands in for the library's function in the device hooks between SetUp and TearDown. It passes
// its arguments and result through unchanged, so counting cannot alter the bytes a test compares.
const float* CountingLocateValue(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, int32_t name, int kind,
                                 int* sheetIndex)
{
    ++g_LocateCalls;
    return Corvex::LocateProgramValue(sheet, context, name, kind, sheetIndex);
}

class GpuProgramLocatedValues : public ::testing::Test
{
protected:
    // Builds the program that the tests share: four values outside the constant buffer, two inside
    // it, two textures and one buffer. The vector's name is used both outside and inside the
    // constant buffer, so one property has to reach two places in the packed bytes.
    void SetUp() override
    {
        Corvex::InitializePropertyNames();
        InstallHookRows(ShadersHookRows());
        GfxDeviceHooks hooks = GetGfxDeviceHooks();
        // Only this entry of the copied table changes before the whole table is set again, so the
        // other hooks stay as they were. The counter goes in after the library's rows are
        // installed.
        hooks.locateShaderValue = &CountingLocateValue;
        SetGfxDeviceHooks(hooks);
        g_LocateCalls = 0;

        params.AddVectorParam(floatName.index, 0, 0, 1, -1, nullptr);
        params.AddVectorParam(vectorName.index, 0, 1, 4, -1, nullptr);
        params.AddMatrixParam("_LVMatrix", matrixName.index, 0, 2, 4, 4, -1, nullptr);
        params.AddVectorParam(timeName.index, 0, 6, 4, -1, nullptr);
        // The returned index ties the next two vectors to this buffer. The values added with -1
        // instead land in the program's own list, which is packed first.
        const int cb = params.AddConstantBuffer(7, 0, 32);
        params.AddVectorParam(globalName.index, 0, 0, 4, cb, nullptr);
        params.AddVectorParam(vectorName.index, 0, 16, 4, cb, nullptr);
        params.AddTextureParam(texName.index, 0, -1, TextureDimension(2), nullptr);
        params.AddTextureParam(globalTexName.index, 1, 2, TextureDimension(2), nullptr);
        params.AddBufferParam(2, 0, bufferName.index, 0, 0, nullptr);
    }
    // Puts the library's function back before its rows are uninstalled, then clears the global
    // device, so that nothing this fixture set carries over into the next test.
    void TearDown() override
    {
        GfxDeviceHooks hooks = GetGfxDeviceHooks();
        hooks.locateShaderValue = &Corvex::LocateProgramValue;
        SetGfxDeviceHooks(hooks);
        UninstallHookRows(ShadersHookRows());
        SetGfxDevice(nullptr);
    }

    // Packs all parameters twice, with and without a recorder, and returns the recorded run. With
    // keep false, the stamping hook is taken out for both runs, so the values are resolved without
    // the kept look-ups. The hooks are global, so the saved table must be set again before
    // returning, or every later write would resolve afresh too.
    Written Write(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, bool keep)
    {
        const GfxDeviceHooks saved = GetGfxDeviceHooks();
        if (!keep)
        {
            GfxDeviceHooks resolveOnly = saved;
            resolveOnly.stampShaderLookups = nullptr;
            SetGfxDeviceHooks(resolveOnly);
        }
        Written w;
        // The two buffers start with different fill bytes, 0xCD here and 0x11 below. A byte that
        // WriteValues leaves untouched therefore differs between them and fails the comparison,
        // instead of matching by chance.
        w.bytes.assign(size_t(params.GetValuesSize()), 0xCD);
        LocatedRecorder recorder;
        uint8_t* end = params.WriteValues(sheet, context, w.bytes.data(), w.bytes.data(), &recorder, nullptr);
        // The returned end must lie exactly GetValuesSize bytes in, because callers size their
        // buffers by that number. A failed EXPECT lets the function go on to restore the hooks.
        EXPECT_EQ(end - w.bytes.data(), params.GetValuesSize());
        w.patches = recorder.patches;
        // The draw without a recorder takes its own copy loop: same bytes.
        std::vector<uint8_t> plain(w.bytes.size(), 0x11);
        params.WriteValues(sheet, context, plain.data(), plain.data(), nullptr, nullptr);
        EXPECT_EQ(plain, w.bytes) << "without a recorder";
        SetGfxDeviceHooks(saved);
        return w;
    }

    // The kept path against a fresh resolution of everything.
    void ExpectFresh(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, const std::string& step)
    {
        // The kept write runs first, so it meets the change with the look-ups that earlier draws
        // left behind. The fresh write then supplies the reference for the same state.
        const Written kept = Write(sheet, context, true);
        const Written fresh = Write(sheet, context, false);
        EXPECT_EQ(kept.bytes, fresh.bytes) << step;
        EXPECT_EQ(kept.patches, fresh.patches) << step;
    }

    // Where a parameter's value landed in the packed buffer.
    const uint8_t* ValueAt(const Written& w, int32_t name, bool inConstantBuffer)
    {
        // The packed bytes hold the program's own values first and the constant buffer's values
        // right after them, so a search in the constant buffer starts past the whole first list.
        // The flag also decides which entry is found when a name is in both lists, as the vector's
        // is.
        const dynamic_array<ValueParameter>& list = inConstantBuffer ? params.GetConstantBuffers()[0].values : params.GetValues();
        size_t offset = inConstantBuffer ? Bytes(params.GetValues()) : 0;
        for (const ValueParameter& v : list)
        {
            if (v.name == name)
                return w.bytes.data() + offset;
            // These strides must match what WriteValues packs: 68 bytes for a matrix, 16 for
            // anything else, even a single float. With the parameters in the order SetUp adds
            // them, the time vector starts at 16 + 16 + 68 = 100.
            offset += v.isMatrix ? 68 : 16;
        }
        ADD_FAILURE() << "no parameter " << name;
        // After reporting the missing name, the start of the buffer is returned so that the caller
        // still has bytes to read. The test is already marked as failed.
        return w.bytes.data();
    }
    static size_t Bytes(const dynamic_array<ValueParameter>& list)
    {
        size_t bytes = 0;
        for (const ValueParameter& v : list)
            bytes += v.isMatrix ? 68 : 16;
        return bytes;
    }
    // Copies the 16 bytes out, because the packed buffer is plain bytes. For the float parameter
    // the value is in x and the tests expect zeros in the rest. It does not suit the matrix, whose
    // entry is longer.
    Vector4f VectorIn(const Written& w, Corvex::FastPropertyName name, bool inConstantBuffer = false)
    {
        Vector4f v;
        std::memcpy(&v.x, ValueAt(w, name.index, inConstantBuffer), 16);
        return v;
    }
    // Texture entries follow both value lists, 12 bytes each, in the order the textures were
    // added. With SetUp's parameters the values take 116 + 32 = 148 bytes, so index 0 is read at
    // 148 and index 1 at 160.
    uint32_t TextureIn(const Written& w, int index)
    {
        GfxTextureParam t;
        std::memcpy(&t, w.bytes.data() + Bytes(params.GetValues()) + Bytes(params.GetConstantBuffers()[0].values) + size_t(index) * 12, 12);
        return t.texture;
    }

    const Corvex::FastPropertyName floatName{"_LVFloat"}, vectorName{"_LVVector"}, matrixName{"_LVMatrix"}, globalName{"_LVGlobal"},
        texName{"_LVTex"}, globalTexName{"_LVGlobalTex"}, bufferName{"_LVBuffer"}, timeName{"_Time"};
    // The look-ups are kept with the program, and googletest makes a new fixture for each test, so
    // each test begins with none kept.
    GpuProgramParameters params;
};

// Exact comparison is right here, as the values are copied and not computed. Going by component
// makes a failure name the one that differs.
void ExpectVectorEq(const Vector4f& actual, const Vector4f& expected, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(actual[c], expected[c]) << what << " component " << c;
}
} // namespace

// The steps build on each other: every change stays in place for the ones after it, so their order
// is part of the test. Each step is followed by one kept and one fresh write of the same state.
TEST_F(GpuProgramLocatedValues, EveryChangeToTheSheetsGivesTheFreshlyResolvedBytes)
{
    Corvex::PropertySheet sheet;
    sheet.SetFloat(floatName, 1.5f);
    sheet.SetVector(vectorName, Vector4f(1, 2, 3, 4));
    Corvex::ShaderPassContext context;
    context.properties.SetVector(globalName, Vector4f(5, 6, 7, 8));
    context.properties.SetTextureWithTexelSize(globalTexName, 40, 4, 4, 0.25f, 0.25f, 1, 1);
    Matrix4x4f numbered;
    for (int i = 0; i < 16; ++i)
        numbered.m_Data[i] = float(i + 1);

    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first draw", [] {}},
        {"a value changed in place", [&] { sheet.SetVector(vectorName, Vector4f(-1, -2, -3, -4)); }},
        {"a float changed in place", [&] { sheet.SetFloat(floatName, 9.0f); }},
        {"a property added", [&] { sheet.SetMatrix(matrixName, numbered); }},
        {"enough properties added to move the data",
         [&] {
             // Growing the sheet can move its stored values, so a place located before this step
             // may no longer be where the matrix or the vector lives.
             for (int i = 0; i < 40; ++i)
                 sheet.SetVector(Corvex::FastPropertyName(("_LVFiller" + std::to_string(i)).c_str()), Vector4f(float(i), 0, 0, 0));
         }},
        {"a global value shadowed by the sheet", [&] { sheet.SetVector(globalName, Vector4f(50, 60, 70, 80)); }},
        {"a texture bound", [&] { sheet.SetTextureWithTexelSize(texName, 21, 8, 8, 0.125f, 0.125f, 1, 1); }},
        {"the texture rebound", [&] { sheet.SetTextureWithTexelSize(texName, 22, 8, 8, 0.125f, 0.125f, 1, 1); }},
        {"the slot written directly",
         [&] {
             // Writes the slot itself without calling a setter on the sheet, so the new id shows
             // only if the draw reads the slot again.
             Corvex::TexEnv& slot = *sheet.FindTextureEntry(texName)->texEnv;
             slot.textureID = 23;
             slot.bindTextureID = 23;
         }},
        {"a buffer set", [&] { sheet.SetBuffer(bufferName, 31); }},
        {"the buffer cleared, so the global one counts",
         [&] {
             sheet.SetBuffer(bufferName, 0);
             context.properties.SetBuffer(bufferName, 32);
         }},
        {"the sheet copied over",
         [&] {
             // Copying replaces all the sheet held: its float, matrix, textures and its own value
             // for the global name are gone. The float parameter then has only the global sheet to
             // come from, which the next two steps use.
             Corvex::PropertySheet other;
             other.SetVector(Corvex::FastPropertyName("_LVOther"), Vector4f(0, 0, 0, 1));
             other.SetVector(vectorName, Vector4f(11, 12, 13, 14));
             sheet.CopyFrom(other);
         }},
        {"a global value added", [&] { context.properties.SetFloat(floatName, 3.25f); }},
        {"a global value changed in place", [&] { context.properties.SetFloat(floatName, 4.25f); }},
        {"the global texture rebound", [&] { context.properties.SetTextureWithTexelSize(globalTexName, 41, 4, 4, 0.25f, 0.25f, 1, 1); }},
        {"the global sheet copied over",
         [&] {
             Corvex::PropertySheet other;
             other.SetVector(globalName, Vector4f(-5, -6, -7, -8));
             context.properties.CopyFrom(other);
         }},
    };
    for (const Step& step : steps)
    {
        step.change();
        ExpectFresh(&sheet, context, step.what);
    }

    // The last state, by value: the copied sheet's vector; the global float
    // and both textures gone with the copies.
    const Written w = Write(&sheet, context, true);
    ExpectVectorEq(VectorIn(w, vectorName), Vector4f(11, 12, 13, 14), "copied vector");
    // The sheet's 9 went with the first copy and the global 4.25 with the second, so the name is
    // found nowhere and the value is zero.
    ExpectVectorEq(VectorIn(w, floatName), Vector4f(0, 0, 0, 0), "global float");
    ExpectVectorEq(VectorIn(w, globalName, true), Vector4f(-5, -6, -7, -8), "copied global");
    EXPECT_EQ(TextureIn(w, 0), 0u);
    EXPECT_EQ(TextureIn(w, 1), 0u);
}

TEST_F(GpuProgramLocatedValues, ValuesAndTexturesAreReadAtEachDrawFromTheKeptPlaces)
{
    Corvex::PropertySheet sheet;
    sheet.SetVector(vectorName, Vector4f(1, 2, 3, 4));
    sheet.SetTextureWithTexelSize(texName, 21, 8, 8, 0.125f, 0.125f, 1, 1);
    Corvex::ShaderPassContext context;
    // This write makes the look-ups that the later writes in this test are meant to reuse.
    Write(&sheet, context, true);

    sheet.SetVector(vectorName, Vector4f(7, 7, 7, 7));
    Corvex::TexEnv& slot = *sheet.FindTextureEntry(texName)->texEnv;
    slot.bindTextureID = 99; // bypasses the sheet: no new stamp
    const Written w = Write(&sheet, context, true);
    ExpectVectorEq(VectorIn(w, vectorName), Vector4f(7, 7, 7, 7), "sheet vector");
    ExpectVectorEq(VectorIn(w, vectorName, true), Vector4f(7, 7, 7, 7), "the same name in the constant buffer");
    // The slot's textureID is still 21, so 99 shows that bindTextureID is what gets packed, and
    // that it is read at the draw.
    EXPECT_EQ(TextureIn(w, 0), 99u);

    // A slot that no longer holds a texture of the dimension falls through
    // to the default, without a new look-up.
    slot.dimension = 3;
    EXPECT_EQ(TextureIn(Write(&sheet, context, true), 0), 0u);
}

// Counts look-ups instead of comparing bytes. A draw either looks up every value or none, so one
// differing stamp, sheet, context or device costs a full pass over the values. Setting an existing
// vector in place costs nothing, while setting a texture through the sheet does.
TEST_F(GpuProgramLocatedValues, LooksUpAgainOnlyWhenTheStampsSheetContextOrDeviceDiffer)
{
    Corvex::PropertySheet sheet, otherSheet;
    sheet.SetVector(vectorName, Vector4f(1, 2, 3, 4));
    otherSheet.SetVector(vectorName, Vector4f(4, 3, 2, 1));
    Corvex::ShaderPassContext context, otherContext;
    RecordingGfxDevice device;

    struct Step
    {
        const char* what;
        std::function<void()> change;
        // What the step draws with. A null sheet is a state of its own: the first draw without a
        // sheet looks up again, the second one reuses.
        const Corvex::PropertySheet* sheet;
        const Corvex::ShaderPassContext* context;
        bool looksUp;
    };
    const Step steps[] = {
        {"first draw", [] {}, &sheet, &context, true},
        {"nothing changed", [] {}, &sheet, &context, false},
        {"a value changed in place", [&] { sheet.SetVector(vectorName, Vector4f(0, 0, 0, 0)); }, &sheet, &context, false},
        {"a property added", [&] { sheet.SetFloat(floatName, 1); }, &sheet, &context, true},
        {"a global property added", [&] { context.properties.SetFloat(floatName, 1); }, &sheet, &context, true},
        {"a texture rebound", [&] { sheet.SetTextureWithTexelSize(texName, 5, 1, 1, 1, 1, 1, 1); }, &sheet, &context, true},
        {"another sheet", [] {}, &otherSheet, &context, true},
        {"no sheet", [] {}, nullptr, &context, true},
        {"no sheet again", [] {}, nullptr, &context, false},
        {"another pass context", [] {}, nullptr, &otherContext, true},
        {"a device made", [&] { SetGfxDevice(&device); }, nullptr, &otherContext, true},
        {"the device kept", [] {}, nullptr, &otherContext, false},
        {"a parameter added", [&] { params.AddVectorParam(globalName.index, 0, 9, 4, -1, nullptr); }, nullptr, &otherContext, true},
    };
    for (const Step& step : steps)
    {
        step.change();
        // Reset after the change, so that only the look-ups of the draw itself count. The draw is
        // made directly, because Write would pack twice.
        g_LocateCalls = 0;
        std::vector<uint8_t> packed(size_t(params.GetValuesSize()));
        params.WriteValues(step.sheet, *step.context, packed.data(), packed.data(), nullptr, nullptr);
        // Worked out after the change, so an added parameter is included: 4 + 2 = 6 look-ups for
        // SetUp's program and 7 in the last step. Textures and buffers are not part of this count.
        const int expected = step.looksUp ? int(params.GetValues().size() + params.GetConstantBuffers()[0].values.size()) : 0;
        EXPECT_EQ(g_LocateCalls, expected) << step.what;
    }
    // The device is a local of this test, so the global pointer must be cleared before it goes out
    // of scope.
    SetGfxDevice(nullptr);
}

// Builds new objects at the addresses of destroyed ones, so neither the address nor the number of
// changes can tell old from new. Reusing the old look-ups would then read the vector from the
// wrong place.
TEST_F(GpuProgramLocatedValues, ASheetOrContextMadeWhereAFreedOneWasIsLookedUpAfresh)
{
    // Both sheets take the same number of changes, with the vector at another offset.
    alignas(Corvex::PropertySheet) unsigned char sheetStorage[sizeof(Corvex::PropertySheet)];
    Corvex::PropertySheet* first = new (sheetStorage) Corvex::PropertySheet();
    first->SetVector(vectorName, Vector4f(1, 2, 3, 4));
    first->SetVector(globalName, Vector4f(0, 0, 0, 0));
    alignas(Corvex::ShaderPassContext) unsigned char contextStorage[sizeof(Corvex::ShaderPassContext)];
    Corvex::ShaderPassContext* context = new (contextStorage) Corvex::ShaderPassContext();
    context->properties.SetFloat(floatName, 2.0f);
    context->properties.SetVector(timeName, Vector4f(0, 0, 0, 0));
    ExpectVectorEq(VectorIn(Write(first, *context, true), vectorName), Vector4f(1, 2, 3, 4), "first sheet");

    // The storage is a local array, so objects in it are ended by calling the destructor and never
    // by delete. Each one must be destroyed before the next is built in its place.
    first->~PropertySheet();
    Corvex::PropertySheet* second = new (sheetStorage) Corvex::PropertySheet();
    // The rest of the test proves something only if both sheets share one address.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    second->SetFloat(floatName, 8.0f);
    second->SetVector(vectorName, Vector4f(5, 6, 7, 8));
    Written w = Write(second, *context, true);
    ExpectVectorEq(VectorIn(w, vectorName), Vector4f(5, 6, 7, 8), "second sheet");
    ExpectVectorEq(VectorIn(w, floatName), Vector4f(8, 0, 0, 0), "second sheet's float");
    ExpectFresh(second, *context, "second sheet");

    context->~ShaderPassContext();
    // The same trick for the context: two changes as before, but with the float second instead of
    // first.
    context = new (contextStorage) Corvex::ShaderPassContext();
    context->properties.SetVector(globalName, Vector4f(9, 9, 9, 9));
    context->properties.SetFloat(floatName, 3.0f);
    second->~PropertySheet();
    // This sheet stays empty, so the float and the vector checked next can come only from the new
    // context.
    second = new (sheetStorage) Corvex::PropertySheet();
    w = Write(second, *context, true);
    ExpectVectorEq(VectorIn(w, floatName), Vector4f(3, 0, 0, 0), "new context's float");
    ExpectVectorEq(VectorIn(w, globalName, true), Vector4f(9, 9, 9, 9), "new context's vector");
    ExpectFresh(second, *context, "new context");
    second->~PropertySheet();
    context->~ShaderPassContext();
}

TEST_F(GpuProgramLocatedValues, BuiltInValuesComeFromTheCurrentDevicesBlock)
{
    Corvex::ShaderPassContext context;
    // BuiltinIndex is used below to index the device's vectors, which makes sense only for a
    // built-in name.
    ASSERT_TRUE(timeName.IsBuiltinVector());
    RecordingGfxDevice a, b;
    a.GetBuiltinParamValues().vectors[timeName.BuiltinIndex()] = Vector4f(1, 1, 1, 1);
    b.GetBuiltinParamValues().vectors[timeName.BuiltinIndex()] = Vector4f(2, 2, 2, 2);

    ExpectVectorEq(VectorIn(Write(nullptr, context, true), timeName), Vector4f(0, 0, 0, 0), "no device");
    SetGfxDevice(&a);
    ExpectVectorEq(VectorIn(Write(nullptr, context, true), timeName), Vector4f(1, 1, 1, 1), "device a");
    // Changes the block of the device already in use, with no new SetGfxDevice. The next write
    // must read the block again and give 3, not the 1 it packed before.
    a.GetBuiltinParamValues().vectors[timeName.BuiltinIndex()] = Vector4f(3, 3, 3, 3);
    ExpectVectorEq(VectorIn(Write(nullptr, context, true), timeName), Vector4f(3, 3, 3, 3), "device a, changed");
    // If the place found in the first device's block were still used, the next write would give 3
    // instead of 2.
    SetGfxDevice(&b);
    ExpectVectorEq(VectorIn(Write(nullptr, context, true), timeName), Vector4f(2, 2, 2, 2), "device b");
    ExpectFresh(nullptr, context, "device b");
    // Both devices are locals, so the global pointer is cleared while they still exist.
    SetGfxDevice(nullptr);
}
