// Uniform reflection and upload on the recording GL: names, units, arrays
// and the value cache in front of the glUniform calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/UniformsGLES.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Textures/Texture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Starts each test with the property names set up and the recording GL running. The names come
// first because reflection and NameText both work with property name indices.
class UniformsGLES : public FakeApiGLESTest
{
protected:
    void SetUp() override
    {
        Corvex::InitializePropertyNames();
        Start();
    }
    // Turns a name index back into text, so that expectations do not depend on the order in which
    // names were registered. The index must be a real one; entries with a negative name are
    // filtered out before the call.
    static std::string NameText(int32_t name)
    {
        Corvex::FastPropertyName n;
        n.index = name;
        return n.GetName();
    }
};
} // namespace

TEST(UniformNames, BuiltinTranslation)
{
    struct Case
    {
        const char* glsl;
        const char* engine; // null: none
    };
    // Several names begin with another one: gl_ModelViewMatrix is the start of its Transpose and
    // InverseTranspose forms, so a plain prefix match would pick the wrong matrix. Light indices
    // run from 0 to 3, and 4 gives null. For hlslcc_zcmp_ShadowMap only the front part is dropped,
    // and the underscore before ShadowMap stays.
    const Case cases[] = {
        {"gl_ProjectionMatrix", "glstate_matrix_projection"},
        {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
        {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
        {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
        {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
        {"_glesLightSource[0].diffuse", "velka_LightColor0"},
        {"_glesLightSource[3].diffuse", "velka_LightColor3"},
        {"_glesLightSource[1].position", "velka_LightPosition1"},
        {"_glesLightSource[2].spotDirection", "velka_SpotDirection2"},
        {"_glesLightSource[3].atten", "velka_LightAtten3"},
        {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
        {"hlslcc_zcmp_ShadowMap", "_ShadowMap"},
        {"_glesLightSource[4].diffuse", nullptr},
        {"gl_NormalMatrix", nullptr},
        {"_Color", nullptr},
    };
    for (const Case& c : cases)
    {
        const char* engine = TranslateBuiltinUniformName(c.glsl);
        // Null is checked apart from the strings, as it is the expected answer for names without
        // an engine counterpart.
        if (c.engine == nullptr)
            EXPECT_EQ(engine, nullptr) << c.glsl;
        else
            EXPECT_STREQ(engine, c.engine) << c.glsl;
    }
}

TEST_F(UniformsGLES, ReflectionNamesUnitsAndArrays)
{
    // Each entry is name, array size and type, in the order in which the program reports them.
    // That order decides the texture units and the order of the values below.
    fake.activeUniforms = {
        {"_MainTex", 1, GL_SAMPLER_2D},       {"gl_NormalMatrix", 1, GL_FLOAT_MAT3},
        {"_Cube", 1, GL_SAMPLER_CUBE},        {"hlslcc_zcmp_Color", 1, GL_FLOAT_VEC4},
        {"_Volume", 1, GL_SAMPLER_3D},        {"arr[0]", 3, GL_FLOAT},
        {"one[0]", 1, GL_INT_VEC2},           {"_World", 1, GL_FLOAT_MAT4},
        {"_Ignored", 1, GL_SAMPLER_2D_ARRAY}, {"gl_ModelViewProjectionMatrix", 1, GL_FLOAT_MAT4}, // a compatibility program's built-in
    };
    // The array has a location for each element, as GL gives no promise that a caller may derive
    // one from another by name alone; arr[1] and arr[2] are found under their own names.
    fake.uniformLocations = {{"_MainTex", 4},
                             {"gl_NormalMatrix", 9},
                             {"_Cube", 5},
                             {"hlslcc_zcmp_Color", 2},
                             {"_Volume", 6},
                             {"arr[0]", 10},
                             {"arr", 10},
                             {"arr[1]", 11},
                             {"arr[2]", 12},
                             {"one[0]", 20},
                             {"_World", 30},
                             {"_Ignored", 7},
                             {"gl_ModelViewProjectionMatrix", 40}};
    GpuProgramParameters params;
    ReflectProgramUniformsGLES(api, 3, params, false);

    std::vector<std::string> textures;
    for (const TextureParameter& t : params.GetTextures())
        textures.push_back(NameText(t.name) + "@" + std::to_string(t.unit) + "/" + std::to_string(int(t.dimension)));
    // Units are handed out in the order of the samplers that are accepted: 0, 1, 2. The 2D array
    // sampler gets no entry and uses up no unit, and its location 7 gets no glUniform1i either.
    EXPECT_EQ(textures, (std::vector<std::string>{"_MainTex@0/2", "_Cube@1/4", "_Volume@2/3"}));
    EXPECT_EQ(fake.CallsOf("glUniform1i"), (std::vector<std::string>{"glUniform1i(4, 0)", "glUniform1i(5, 1)", "glUniform1i(6, 2)"}));

    // A plain copy of the fields under test, with the name as text so that it can be compared and
    // printed.
    struct Value
    {
        std::string name;
        int location, type, rows, columns;
        bool matrix;
    };
    std::vector<Value> values;
    for (const ValueParameter& v : params.GetValues())
        values.push_back({NameText(v.name), v.index, v.type, v.rowCount, v.colCount, v.isMatrix});
    // An array of three yields a parent entry with 0 columns and then one entry for each element,
    // arr0 to arr2, with its own location. An array of one yields just one0, without a parent.
    // gl_NormalMatrix has no translation and is dropped, while _World keeps its own name. The mvp
    // matrix is absent because it goes to the built-in matrices.
    const std::vector<Value> expected = {
        {"_Color", 2, 0, 1, 4, false}, {"arr", 10, 0, 1, 0, false},  {"arr0", 10, 0, 1, 1, false},  {"arr1", 11, 0, 1, 1, false},
        {"arr2", 12, 0, 1, 1, false},  {"one0", 20, 1, 1, 2, false}, {"_World", 30, 0, 4, 4, true},
    };
    // The loop indexes both lists by the same counter, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        EXPECT_EQ(values[i].name, expected[i].name) << i;
        EXPECT_EQ(values[i].location, expected[i].location) << expected[i].name;
        EXPECT_EQ(values[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(values[i].rows, expected[i].rows) << expected[i].name;
        EXPECT_EQ(values[i].columns, expected[i].columns) << expected[i].name;
        EXPECT_EQ(values[i].matrix, expected[i].matrix) << expected[i].name;
    }

    // Entered as glstate_matrix_mvp, which lives in the per-object matrix slots (mvp first).
    EXPECT_EQ(params.GetBuiltinMatrices().entries[0].location, 40);
    EXPECT_EQ(params.GetBuiltinMatrices().entries[0].rowCount, 4);

    uint32_t entries = 0;
    // The matrix at location 30 does not enlarge the cache, since matrices are uploaded without
    // it. The caller owns the block and hands it back below.
    uint8_t* cache = BuildUniformValueCacheGLES(params, entries);
    EXPECT_EQ(entries, 21u) << "highest single-row location 20, plus one";
    ASSERT_NE(cache, nullptr);
    // Each entry has 16 bytes, room for one vec4, so 21 entries make 336 bytes. Four 0xFF bytes
    // read as a float are a NaN, so no ordinary number matches an entry that was never written.
    for (uint32_t i = 0; i < entries * 16; ++i)
        ASSERT_EQ(cache[i], 0xFF) << i;
    FreeUniformValueCacheGLES(cache);
}

TEST_F(UniformsGLES, ImagesStorageBlocksAndTheirCounters)
{
    // Counter buffers 0 and 1 live at bindings 7 and 5.
    fake.atomicCounterBufferBindings = {7, 5};
    fake.storageBlocks = {{"_Data", 3}, {"_Other", 1}};
    // For the counters the last two numbers are the byte offset and the index of the counter
    // buffer. _Data_counter has offset 12 in buffer 1, and buffer 1 is at binding 5, hence the
    // 5/12 expected for _Data.
    fake.activeUniforms = {
        {"_Out", 1, GL_IMAGE_2D},
        {"_Data_counter", 1, GL_UNSIGNED_INT_ATOMIC_COUNTER, -1, 12, 1},
        {"_Levels", 1, GL_UNSIGNED_INT_IMAGE_3D},
        {"_counter", 1, GL_UNSIGNED_INT_ATOMIC_COUNTER, -1, 0, 0},      // no base name: ignored
        {"_Lone_counter", 1, GL_UNSIGNED_INT_ATOMIC_COUNTER, -1, 8, 0}, // no block of that name
        {"_Sampled", 1, GL_SAMPLER_2D},
        {"_Tint", 1, GL_FLOAT_VEC4},
    };
    fake.uniformLocations = {{"_Out", 4}, {"_Levels", 6}, {"_Sampled", 9}, {"_Tint", 2}};
    // The values the program already holds at the image locations. An image unit is read back from
    // there (location 4 gives unit 2), whereas a sampler is assigned its unit.
    fake.uniformValues = {{4, 2}, {6, 5}};

    struct Row
    {
        bool compute;
        std::vector<std::string> images;
        std::vector<int32_t> counterBindings;
        std::vector<std::string> buffers; // name@binding counter binding/offset, by binding
    };
    // The buffer list is indexed by binding, so bindings 0 and 2 are filled with nameless entries,
    // shown as "-". A block without a counter has -1 and 0. Without compute the images remain, but
    // counter bindings and buffers are both empty.
    const Row rows[] = {
        {true, {"_Out@2", "_Levels@5"}, {7, 5}, {"-", "_Other@1 -1/0", "-", "_Data@3 5/12"}},
        {false, {"_Out@2", "_Levels@5"}, {}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.compute ? "compute" : "no compute");
        // The capability is changed before Start, so that the api is set up with it.
        caps.hasCompute = row.compute;
        Start();
        GpuProgramParameters params;
        ReflectProgramUniformsGLES(api, 3, params, true);

        std::vector<std::string> images;
        for (const ImageParameter& image : params.GetImages())
            images.push_back(NameText(image.name) + "@" + std::to_string(image.unit));
        EXPECT_EQ(images, row.images);
        const std::vector<int32_t> bindings(params.GetAtomicCounterBindings().begin(), params.GetAtomicCounterBindings().end());
        EXPECT_EQ(bindings, row.counterBindings);
        std::vector<std::string> buffers;
        // A filler entry has a negative name, which must not reach NameText.
        for (const BufferParameter& b : params.GetBuffers())
            buffers.push_back(b.name < 0 ? "-"
                                         : NameText(b.name) + "@" + std::to_string(b.bindIndex) + " " + std::to_string(b.value0) + "/" +
                                               std::to_string(b.value1));
        EXPECT_EQ(buffers, row.buffers);

        // Images and counters are neither textures nor values.
        ASSERT_EQ(params.GetTextures().size(), 1u);
        EXPECT_EQ(params.GetTextures()[0].unit, 0);
        ASSERT_EQ(params.GetValues().size(), 1u);
        EXPECT_EQ(NameText(params.GetValues()[0].name), "_Tint");
        if (!row.compute)
        {
            // The program interface queries came to GL together with compute shaders, so a context
            // without compute may lack these entry points.
            EXPECT_EQ(fake.CountOf("glGetProgramInterfaceiv") + fake.CountOf("glGetProgramResourceiv"), 0u);
        }
    }
}

TEST_F(UniformsGLES, CachedUploadsCompareBits)
{
    uint32_t entries = 4;
    // Four entries of 16 bytes, filled with 0xFF as a newly built cache is.
    uint8_t cache[64];
    std::memset(cache, 0xFF, sizeof(cache));
    const float a[4] = {1, 2, 3, 4};
    // The arguments after the entry count are type, location, column count and data. Type 0 goes
    // out as floats and type 1 as integers.
    SetUniformCached(api, cache, entries, 0, 2, 4, a);
    SetUniformCached(api, cache, entries, 0, 2, 4, a);
    EXPECT_EQ(fake.CountOf("glUniform4fv"), 1u) << "the same vec4 twice uploads once";

    // Two NaNs that differ only in their payload are different values.
    float n1[4] = {0, 0, 0, 0}, n2[4] = {0, 0, 0, 0};
    const uint32_t q1 = 0x7FC00001u, q2 = 0x7FC00002u;
    // The bits are copied in as they are, because a float literal cannot name a NaN payload.
    std::memcpy(&n1[0], &q1, 4);
    std::memcpy(&n2[0], &q2, 4);
    SetUniformCached(api, cache, entries, 0, 1, 1, n1);
    SetUniformCached(api, cache, entries, 0, 1, 1, n2);
    SetUniformCached(api, cache, entries, 0, 1, 1, n2);
    // The first NaN and the second are uploaded, and the repeat is not. A comparison with == would
    // send the repeat too, as a NaN never equals itself, and the count would be 3.
    EXPECT_EQ(fake.CountOf("glUniform1fv"), 2u);

    // Integers are truncated; only the first N words are compared.
    const float i3[4] = {1.9f, -2.7f, 3.0f, 99.0f};
    const float i3b[4] = {1.9f, -2.7f, 3.0f, -5.0f};
    // Both calls come down to 1, -2, 3. The fourth floats, 99 and -5, lie outside the three
    // columns and must not cause a second upload.
    SetUniformCached(api, cache, entries, 1, 3, 3, i3);
    SetUniformCached(api, cache, entries, 1, 3, 3, i3b);
    EXPECT_EQ(fake.CountOf("glUniform3iv"), 1u);

    // Past the cache: uploaded every time.
    SetUniformCached(api, cache, entries, 0, 9, 2, a);
    // Location 9 would start at byte 144 of a cache of 64 bytes, so the entry count is what keeps
    // the call from touching it.
    SetUniformCached(api, cache, entries, 0, 9, 2, a);
    EXPECT_EQ(fake.CountOf("glUniform2fv"), 2u);
}

TEST_F(UniformsGLES, ApplyParametersReadsTheBufferInOrder)
{
    Corvex::InitializePropertyNames();
    GpuProgramParameters params;
    // The order of these calls is the order in which the buffer is read. The buffer holds no names
    // or offsets, so the pushes below have to follow the same sequence.
    params.AddVectorParam(Corvex::PropertyNameToIndex("_A"), 0, 0, 4, -1, nullptr);
    params.AddMatrixParam("_M3", Corvex::PropertyNameToIndex("_M3"), 0, 1, 3, 3, -1, nullptr);
    params.AddVectorParam(Corvex::PropertyNameToIndex("_B"), 1, 2, 5, -1, nullptr); // bad column count: consumed, not uploaded
    params.AddMatrixParam("_M4", Corvex::PropertyNameToIndex("_M4"), 0, 3, 4, 4, -1, nullptr);
    params.AddVectorParam(Corvex::PropertyNameToIndex("_C"), 0, 4, 2, -1, nullptr);
    uint32_t entries = 0;
    // _C at location 4 is the highest single-row parameter, so by the rule above the cache has
    // five entries.
    uint8_t* cache = BuildUniformValueCacheGLES(params, entries);

    std::vector<uint8_t> buffer;
    auto push = [&](const void* p, size_t n) {
        buffer.insert(buffer.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const float a[4] = {1, 2, 3, 4};
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    // A matrix is preceded by its number of floats. The 3x3 matrix also comes with 16 floats, so
    // it takes up 68 bytes in the buffer like the 4x4 one.
    const int32_t sixteen = 16;
    push(a, 16);
    push(&sixteen, 4);
    push(m, 64);
    push(a, 16);
    push(&sixteen, 4);
    push(m, 64);
    const float c[4] = {7, 8, 0, 0};
    // A vector takes up 16 bytes whatever its column count, so the two-column _C is padded with
    // zeros.
    push(c, 16);

    const uint8_t* end = ApplyParametersGLES(api, cache, entries, params, buffer.data(), nullptr);
    // 16 + 68 + 16 + 68 + 16 = 184 bytes have to be consumed. If _B were passed over without
    // moving on, _M4 would read the first float of _B as its count.
    EXPECT_EQ(end, buffer.data() + buffer.size());
    EXPECT_EQ(fake.CountOf("glUniform4fv"), 1u);
    EXPECT_EQ(fake.CountOf("glUniform2fv"), 1u);
    EXPECT_EQ(fake.CountOf("glUniformMatrix3fv"), 1u);
    EXPECT_EQ(fake.CountOf("glUniformMatrix4fv"), 1u);
    EXPECT_EQ(fake.CountOf("glUniform1iv") + fake.CountOf("glUniform4iv"), 0u);

    // A second draw with the same values uploads only the matrices.
    fake.ClearCalls();
    // The recorded calls were cleared but the value cache was not, so only what goes around the
    // cache shows up again.
    ApplyParametersGLES(api, cache, entries, params, buffer.data(), nullptr);
    EXPECT_EQ(fake.CountOf("glUniform4fv") + fake.CountOf("glUniform2fv"), 0u);
    EXPECT_EQ(fake.CountOf("glUniformMatrix3fv") + fake.CountOf("glUniformMatrix4fv"), 2u);
    FreeUniformValueCacheGLES(cache);
}
