// Compute kernels on Mesa through EGL, driven only through the device's
// compute operations the way the compute shader drives them: the program is
// made from GLSL text written here, its bindings resolved from the linked
// program, values set, resources bound, dispatched and read back.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Holds one device, one compute program and the lists resolved from it. Create fills program,
// kernel, constantBuffers and looseUniforms; Dispatch reads kernel.inBuffers and runs the program;
// the test then reads the buffer back. So Create comes before Dispatch, and kBuffer has to exist
// before a dispatch that binds it.
class MesaComputeGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        // Property names come first because the tests compare resolved names with
        // PropertyNameToIndex.
        Corvex::InitializePropertyNames();
        device = CreateMesaDeviceGLES();
        ASSERT_NE(device, nullptr) << "EGL with Mesa must start for these tests";
        ASSERT_TRUE(device->GetCapsGLES().hasCompute);
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, so the device can be null here.
        if (device != nullptr)
        {
            // The program and the buffer are destroyed through the device, so they go before it.
            device->DestroyComputeProgram(program);
            device->DestroyComputeBuffer(kBuffer);
        }
        DestroyMesaDeviceGLES(device);
    }

    // Creates and resolves the kernel as a compute shader's run-time data does.
    void Create(const char* text)
    {
        // The length is that of the text without its terminating zero.
        device->CreateComputeProgram(&program, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
        ASSERT_TRUE(program.IsValid());
        // The handle's object is read as a pointer to the GL program name, so IsValid has to hold
        // before this line dereferences it.
        ASSERT_NE(*static_cast<const GLuint*>(program.object), kGLUnknown);
        device->ResolveComputeProgramResources(program, kernel, constantBuffers, looseUniforms, false);
    }

    // Binds every storage buffer of the kernel to the one buffer and dispatches.
    void Dispatch(int groups)
    {
        // Three parallel arrays: entry i of each describes the same storage buffer of the kernel.
        std::vector<ComputeBufferID> handles;
        std::vector<int> slots;
        std::vector<uint64_t> counters;
        for (const ComputeShaderResource& buffer : kernel.inBuffers)
        {
            handles.push_back(kBuffer);
            slots.push_back(buffer.bindPoint);
            // Packs the counter's bind point into the low 32 bits and its offset into the high 32
            // bits. Bind point 2 with offset 8 becomes 0x0000000800000002. Going through uint32_t
            // first matters for a buffer without a counter: its bind point of -1 would otherwise
            // be sign-extended and overwrite the offset half.
            counters.push_back(uint64_t(uint32_t(buffer.counter.bindpoint)) | uint64_t(uint32_t(buffer.counter.offset)) << 32);
        }
        // The arguments come in groups, each led by its count: textures, samplers, input buffers,
        // outputs. Groups that are not used pass zero and null arrays.
        device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, static_cast<int>(handles.size()), handles.data(),
                                       slots.data(), counters.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Groups run along X alone, so the number of invocations is groups times the kernel's
        // local_size_x.
        device->DispatchComputeProgram(program, groups, 1, 1);
    }

    // A number picked by the test, not allocated. It must not be 0, which the image test passes to
    // mean no buffer.
    static constexpr ComputeBufferID kBuffer = 3;
    GfxDeviceGLES* device = nullptr;
    ComputeProgramHandle program;
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB> constantBuffers{kMemShader};
    dynamic_array<ComputeShaderParam> looseUniforms{kMemShader};
};

// One group of 16 invocations writes i * 3 into element i, which shows the path from text to
// readback with a single resource and no counter.
TEST_F(MesaComputeGLES, AKernelWritesItsStorageBuffer)
{
    Create("#version 430\n"
           "layout(local_size_x = 16) in;\n"
           "layout(std430, binding = 0) buffer Data { uint v[]; };\n"
           "void main() { uint i = gl_GlobalInvocationID.x; v[i] = i * 3u; }\n");
    ASSERT_EQ(kernel.inBuffers.size(), 1u);
    EXPECT_EQ(kernel.inBuffers[0].name, Corvex::PropertyNameToIndex("Data"));
    EXPECT_EQ(kernel.inBuffers[0].bindPoint, 0);
    // A bind point of -1 is how a buffer without a counter is reported.
    EXPECT_EQ(kernel.inBuffers[0].counter.bindpoint, -1);

    // 16 elements of 4 bytes make 64 bytes, the same size as the array read back below.
    device->CreateComputeBuffer(kBuffer, 16, 4, 0);
    Dispatch(1);
    uint32_t v[16] = {};
    device->GetComputeBufferData(kBuffer, v, sizeof(v));
    EXPECT_EQ(v[5], 15u);
    EXPECT_EQ(v[15], 45u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], i * 3) << i;
}

// Feeds one kernel from three sources and counts its invocations. Element i must become i * 3 +
// 100 + 2: scale is 3, offset from the constant buffer is 100 and bias[1].y is 2.
TEST_F(MesaComputeGLES, LooseUniformsConstantBuffersAndCountersReachTheKernel)
{
    Create("#version 430\n"
           "layout(local_size_x = 8) in;\n"
           "uniform uint scale;\n"
           "uniform vec2 bias[2];\n"
           "layout(std140, binding = 1) uniform Params { uint offset; };\n"
           "layout(binding = 2, offset = 8) uniform atomic_uint Data_counter;\n"
           "layout(std430, binding = 4) buffer Data { uint v[]; };\n"
           "void main() {\n"
           "  uint i = gl_GlobalInvocationID.x;\n"
           "  v[i] = i * scale + offset + uint(bias[1].y);\n"
           "  atomicCounterIncrement(Data_counter);\n"
           "}\n");
    // The member of Params and the atomic counter are not loose uniforms, so two remain.
    ASSERT_EQ(looseUniforms.size(), 2u);
    const ComputeShaderParam* scale = nullptr;
    const ComputeShaderParam* bias = nullptr;
    // No order is assumed. Whatever is not named scale lands in bias, whose name is checked below;
    // if scale were listed twice, bias would stay null and the assertion would stop the test.
    for (const ComputeShaderParam& uniform : looseUniforms)
        (uniform.name == Corvex::PropertyNameToIndex("scale") ? scale : bias) = &uniform;
    ASSERT_NE(scale, nullptr);
    ASSERT_NE(bias, nullptr);
    EXPECT_EQ(scale->type, 2) << "unsigned";
    EXPECT_EQ(bias->name, Corvex::PropertyNameToIndex("bias")) << "an array is named without its [0]";
    EXPECT_EQ(bias->arraySize, 2);
    // A vec2 counts as two rows and one column.
    EXPECT_EQ(bias->rowCount, 2);
    EXPECT_EQ(bias->colCount, 1);
    ASSERT_EQ(constantBuffers.size(), 1u);
    EXPECT_EQ(constantBuffers[0].name, Corvex::PropertyNameToIndex("Params"));
    // The block holds one 4-byte uint; 16 is that size rounded up to a vec4.
    EXPECT_EQ(constantBuffers[0].byteSize, 16);
    ASSERT_EQ(kernel.cbs.size(), 1u);
    EXPECT_EQ(kernel.cbs[0].bindPoint, 1);
    ASSERT_EQ(kernel.inBuffers.size(), 1u);
    EXPECT_EQ(kernel.inBuffers[0].bindPoint, 4);
    // Their bindings differ (2 and 4), so the name Data_counter is all that ties the counter to
    // Data in the kernel text.
    EXPECT_EQ(kernel.inBuffers[0].counter.bindpoint, 2) << "the hidden counter of Data";
    EXPECT_EQ(kernel.inBuffers[0].counter.offset, 8);

    const uint32_t three = 3;
    device->SetComputeUniform(program, *scale, sizeof(three), &three);
    // Two vec2 packed without padding, 16 bytes in all; the last float is bias[1].y, the one
    // component the kernel uses.
    const float biasValues[4] = {0, 0, 0, 2};
    {
        // The capture is scoped to the one call that is meant to fail. Eight bytes cover a single
        // vec2, half of what the array needs.
        LogCapture log;
        device->SetComputeUniform(program, *bias, 8, biasValues);
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u) << "two floats for two vec2";
    }
    device->SetComputeUniform(program, *bias, sizeof(biasValues), biasValues);

    const uint32_t sizes[1] = {16};
    const uint32_t offsets[1] = {0};
    const int bindPoints[1] = {1};
    ConstantBufferHandle handles[1];
    device->CreateComputeConstantBuffers(1, sizes, handles);
    // The first word is offset; the other three fill the block up to its 16 bytes.
    const uint32_t params[4] = {100, 0, 0, 0};
    // The data starts at byte 0 and is bound at point 1, the binding Params declares.
    device->UpdateComputeConstantBuffers(1, handles, 1, sizeof(params), reinterpret_cast<const uint8_t*>(params), sizes, offsets,
                                         bindPoints);

    device->CreateComputeBuffer(kBuffer, 16, 4, 0);
    // Two groups of 8 invocations cover the 16 elements.
    Dispatch(2);
    uint32_t v[16] = {};
    device->GetComputeBufferData(kBuffer, v, sizeof(v));
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], i * 3 + 102) << i;

    // The counter lives in the hidden counter buffer; copy it out.
    constexpr ComputeBufferID kCount = 4;
    device->CreateComputeBuffer(kCount, 2, 4, 0);
    // The count goes to byte 4, which is the second uint of the destination.
    device->CopyComputeBufferCount(kBuffer, kCount, 4);
    // Filled with ones so that a readback that wrote nothing would fail the check for zero below.
    uint32_t count[2] = {1, 1};
    device->GetComputeBufferData(kCount, count, sizeof(count));
    EXPECT_EQ(count[0], 0u);
    EXPECT_EQ(count[1], 16u) << "one increment per invocation";
    // TearDown destroys kBuffer but knows nothing of this second buffer.
    device->DestroyComputeBuffer(kCount);
    device->DestroyComputeConstantBuffers(1, handles);
}

// Runs two kernels over one texture: the first stores texels as an image, the second fetches them
// through a sampler into a buffer. It binds resources itself because Dispatch passes neither
// textures nor outputs.
TEST_F(MesaComputeGLES, ImageStoresReachALaterKernelsTextureReads)
{
    TextureID imageTexture; // allocated: a fixed number may be another test's texture by now
    device->AllocTextureID(&imageTexture);
    const uint8_t black[4 * 4 * 4] = {};
    device->UploadTexture2D(imageTexture, kTexDim2D, black, sizeof(black), 4, 4, kTexFormatRGBA32, 1, 0, kTexUsageNone,
                            kTexColorSpaceLinear);

    // Kernel one writes every texel through an image unit.
    Create("#version 430\n"
           "layout(local_size_x = 4, local_size_y = 4) in;\n"
           "layout(rgba8, binding = 3) writeonly uniform image2D _Result;\n"
           "void main() {\n"
           "  ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
           "  imageStore(_Result, p, vec4(float(p.x) * 17.0 / 255.0, float(p.y) * 17.0 / 255.0, 1.0, 0.0));\n"
           "}\n");
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    EXPECT_EQ(kernel.outBuffers[0].name, Corvex::PropertyNameToIndex("_Result"));
    EXPECT_EQ(kernel.outBuffers[0].bindPoint, 3) << "the image unit the text gives";
    // The output is a texture, so its buffer entry is 0 and the texture ID stands in the parallel
    // array.
    const ComputeBufferID noBuffer[1] = {0};
    const TextureID outTexture[1] = {imageTexture};
    const uint32_t dimension[1] = {kTexDim2D};
    // For a texture output the slot is the image unit with the top bit set, here 0x80000003.
    const int outSlot[1] = {static_cast<int>(0x80000000u | uint32_t(kernel.outBuffers[0].bindPoint))};
    // Gives 0xFFFFFFFF, the packing Dispatch uses for no counter: bind point -1 in the low half
    // and offset 0.
    const uint64_t noCounter[1] = {uint64_t(-1) >> 32};
    // Started before the resources are bound, so warnings from binding and from dispatching are
    // both caught.
    LogCapture log;
    device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, noBuffer, outTexture,
                                   dimension, outSlot, noCounter);
    device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_TRUE(log.Messages(LogType_Warning).empty()) << "an RGBA8 texture can be an image";
    // Create overwrites the program member, so the first program has to be destroyed before it is
    // called again.
    device->DestroyComputeProgram(program);

    // Kernel two fetches the texels into a storage buffer; resolving replaces the kernel's lists.
    Create("#version 430\n"
           "layout(local_size_x = 4, local_size_y = 4) in;\n"
           "uniform sampler2D _Source;\n"
           "layout(std430, binding = 1) buffer Texels { uint t[]; };\n"
           "void main() {\n"
           "  ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
           "  t[p.y * 4 + p.x] = packUnorm4x8(texelFetch(_Source, p, 0));\n"
           "}\n");
    ASSERT_EQ(kernel.textures.size(), 1u);
    // A GLSL sampler2D is reported twice, as a texture and as a sampler.
    ASSERT_EQ(kernel.builtinSamplers.size(), 1u);
    const TextureID inTexture[1] = {imageTexture};
    const uint32_t textureSlot[1] = {static_cast<uint32_t>(kernel.textures[0].bindPoint)};
    // The sampler goes into the high 16 bits and its bind point into the low 16.
    const uint32_t sampler[1] = {static_cast<uint32_t>(kernel.builtinSamplers[0].sampler) << 16 |
                                 uint32_t(kernel.builtinSamplers[0].bindPoint)};
    device->CreateComputeBuffer(kBuffer, 16, 4, 0);
    std::vector<ComputeBufferID> handles(kernel.inBuffers.size(), kBuffer);
    std::vector<int> slots;
    for (const ComputeShaderResource& buffer : kernel.inBuffers)
        slots.push_back(buffer.bindPoint);
    std::vector<uint64_t> counters(kernel.inBuffers.size(), uint64_t(-1) >> 32);
    // The test issues no barrier between the image stores and these fetches, so the device's own
    // calls have to make the stores visible.
    device->UpdateComputeResources(1, inTexture, dimension, textureSlot, 1, sampler, static_cast<int>(handles.size()), handles.data(),
                                   slots.data(), counters.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    device->DispatchComputeProgram(program, 1, 1, 1);
    uint32_t texels[16] = {};
    device->GetComputeBufferData(kBuffer, texels, sizeof(texels));
    // packUnorm4x8 puts red in the lowest byte. Texel (2, 1) has red 34, green 17, blue 255 and
    // alpha 0, which reads back as 0x00FF1122.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(texels[y * 4 + x], (17 * x) | (17 * y) << 8 | 255u << 16) << x << ", " << y;
    device->DeleteTexture(imageTexture);
}
} // namespace
