// The binding state over a scripted resource registry: textures leaving
// slots when they become targets or change sampling, null descriptors for
// empty slots and stages, the viewport and scissor, stage programs and the
// root-signature key, random-write targets and constant-buffer slots.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12BindingState.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12SamplersOnLavapipe.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

namespace
{
constexpr size_t kNullSRV = 0x100;
constexpr size_t kNullUAV = 0x200;
constexpr size_t kDefaultSampler = 0x300;

// Turns a number into a resource pointer that serves for comparison alone. There is no object
// behind it, so nothing may call through it.
ID3D12Resource* ScriptedResource(uintptr_t value) { return reinterpret_cast<ID3D12Resource*>(value); }

// Answers the binding state's lookups from two maps, so most tests here need no device. Ids
// missing from the maps take the same path as textures and buffers that are not registered.
struct ScriptedResources : D3D12BindingResources
{
    struct Texture
    {
        size_t srv = 0;
        // Zero stands for a texture without a random-write view, which FindTextureUAV reports as
        // not found.
        size_t uav = 0;
        // Null for textures whose sampling does not matter to the test; their slots are then
        // expected to show the default sampler.
        D3D12SamplerState* sampler = nullptr;
    };

    bool FindTexture(TextureID texture, D3D12ResourceView& srv, D3D12SamplerState*& sampler) override
    {
        auto found = textures.find(texture);
        if (found == textures.end())
            return false;
        // The resource is the view's handle plus one, so 0x2100 comes with 0x2101. A test can thus
        // tell a handle from a resource and still see that they belong together.
        srv = {{found->second.srv}, ScriptedResource(found->second.srv + 1)};
        sampler = found->second.sampler;
        return true;
    }
    bool FindTextureUAV(TextureID texture, D3D12ResourceView& uav) override
    {
        auto found = textures.find(texture);
        if (found == textures.end() || found->second.uav == 0)
            return false;
        uav = {{found->second.uav}, ScriptedResource(found->second.uav + 1)};
        return true;
    }
    bool FindComputeBufferSRV(ComputeBufferID buffer, D3D12ResourceView& srv) override
    {
        // Buffer 7 is the one that exists. Its SRV and UAV have different handles but share
        // resource 0x7001, as two views of one buffer do.
        if (buffer != 7)
            return false;
        srv = {{0x7000}, ScriptedResource(0x7001)};
        return true;
    }
    bool FindComputeBufferUAV(ComputeBufferID buffer, D3D12ResourceView& uav) override
    {
        if (buffer != 7)
            return false;
        uav = {{0x7100}, ScriptedResource(0x7001)};
        return true;
    }
    ConstantBufferD3D12* FindConstantBuffer(uint32_t identifier) override
    {
        auto found = constantBuffers.find(identifier);
        return found != constantBuffers.end() ? found->second : nullptr;
    }
    D3D12_CPU_DESCRIPTOR_HANDLE GetNullSRV() override { return {kNullSRV}; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetNullUAV() override { return {kNullUAV}; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetDefaultSampler() override { return {kDefaultSampler}; }

    // Read at each lookup, so a test may add entries after the binding state was built, as long as
    // it does so before binding them.
    std::map<TextureID, Texture> textures;
    std::map<uint32_t, ConstantBufferD3D12*> constantBuffers;
};

// Notes each call instead of applying anything, so a test can see whether SetShaders applied a
// program and with which arguments.
class RecordingProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override
    {
        // Keeps the address, not a copy, so the test can check that the very same parameter object
        // was passed on.
        applied.push_back(&params);
        buffers.push_back(buffer);
    }
    std::vector<const GpuProgramParameters*> applied;
    std::vector<const uint8_t*> buffers;
};

// The four parallel arrays SetShaders takes, indexed by the shader type itself. Stages that are
// not set stay null, which means no program there.
struct Stages
{
    GpuProgram* programs[kShaderTypeCount] = {};
    const D3D12ProgramCode* codes[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};

    // Stores addresses, so the program, code and parameters must outlive the SetShaders call and
    // whatever the binding state keeps of them.
    void Set(ShaderType stage, RecordingProgram& program, const D3D12ProgramCode& code, const GpuProgramParameters* parameters = nullptr,
             const uint8_t* buffer = nullptr)
    {
        programs[stage] = &program;
        codes[stage] = &code;
        params[stage] = parameters;
        buffers[stage] = buffer;
    }
};

D3D12RenderTargets TargetsOf(D3D12RenderSurface* color, D3D12RenderSurface* depth)
{
    D3D12RenderTargets targets = {};
    targets.color[0] = color;
    // The count follows the pointer, so a null color gives a depth-only set of targets rather than
    // one empty color slot.
    targets.colorCount = color != nullptr ? 1 : 0;
    targets.depth = depth;
    return targets;
}

// The height matters just for flipping the viewport and scissor of a back buffer, so other tests
// leave it at 0.
D3D12RenderSurface Surface(TextureID texture, int height = 0, bool backBuffer = false)
{
    D3D12RenderSurface surface;
    surface.textureID = texture;
    surface.height = height;
    surface.backBuffer = backBuffer;
    return surface;
}

class D3D12BindingStateTest : public ::testing::Test
{
protected:
    D3D12BindingStateTest() : m_Binding(m_Resources)
    {
        // Added after m_Binding was constructed, which works because the binding state looks a
        // texture up when it is bound. 22 is the one texture with a random-write view.
        m_Resources.textures[21] = {0x2100, 0, nullptr};
        m_Resources.textures[22] = {0x2200, 0x2210, nullptr};
        m_Resources.textures[23] = {0x2300, 0, nullptr};
    }
    // Bindings are indexed by the stage number minus one, while GetTexture and SetTexture take the
    // stage number itself.
    size_t SRV(int stage, int slot) const { return m_Binding.GetBindings().stages[stage - 1].srv[slot].ptr; }
    size_t Sampler(int stage, int slot) const { return m_Binding.GetBindings().stages[stage - 1].samplers[slot].ptr; }

    // Must be declared before m_Binding, which is built from a reference to it: members are
    // constructed in this order and destroyed in reverse.
    ScriptedResources m_Resources;
    D3D12BindingState m_Binding;
};
} // namespace

TEST_F(D3D12BindingStateTest, StartsWithNullDescriptorsEverywhere)
{
    // ASSERT rather than EXPECT, so one wrong default stops the test instead of reporting a
    // failure for every slot of every stage.
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        for (int slot = 0; slot < kD3D12SlotCount; ++slot)
        {
            ASSERT_EQ(SRV(stage, slot), kNullSRV);
            ASSERT_EQ(Sampler(stage, slot), kDefaultSampler);
            ASSERT_EQ(m_Binding.GetTexture(stage, slot), D3D12BindingState::kNoTexture);
        }
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(m_Binding.GetBindings().uav[slot].ptr, kNullUAV);
    EXPECT_FALSE(m_Binding.HasRandomWriteTargets());
    // -1 stands for unset in both fields, since 0 could be a real value.
    EXPECT_EQ(m_Binding.GetGraphicsState().pipeline.cullOverride, -1);
    EXPECT_EQ(m_Binding.GetGraphicsState().stencilRef, -1);
}

// Each row binds one texture. The second puts view and sampler in different slots, the third gives
// no sampler slot, and the fourth uses an id the registry does not know.
TEST_F(D3D12BindingStateTest, TexturesBindTheirViewsAndUnknownOnesTheNullView)
{
    struct Row
    {
        int stage, slot, samplerSlot;
        TextureID texture;
        size_t srv, sampler;
    };
    const Row rows[] = {
        {kShaderFragment, 0, 0, 21, 0x2100, kDefaultSampler},
        {kShaderVertex, 3, 5, 22, 0x2200, kDefaultSampler},
        {kShaderDomain, 31, -1, 23, 0x2300, kDefaultSampler},
        {kShaderFragment, 1, 1, 99, kNullSRV, kDefaultSampler},
    };
    for (const Row& row : rows)
    {
        m_Binding.SetTexture(row.stage, row.slot, row.samplerSlot, row.texture);
        EXPECT_EQ(SRV(row.stage, row.slot), row.srv) << row.texture;
        // Holds for texture 99 too: an unknown texture gets the null view, but its id is still
        // recorded in the slot.
        EXPECT_EQ(m_Binding.GetTexture(row.stage, row.slot), row.texture);
        if (row.samplerSlot >= 0)
        {
            EXPECT_EQ(Sampler(row.stage, row.samplerSlot), row.sampler) << row.texture;
            EXPECT_EQ(m_Binding.GetSamplerTexture(row.stage, row.samplerSlot), row.texture);
        }
    }
    // Texture 21 brings its resource, 0x2100 + 1, along with its view. The unknown 99 leaves a
    // null resource, so no pointer from elsewhere stays behind in the slot.
    EXPECT_EQ(m_Binding.GetBindings().stages[kShaderFragment - 1].srvResources[0], ScriptedResource(0x2101));
    EXPECT_EQ(m_Binding.GetBindings().stages[kShaderFragment - 1].srvResources[1], nullptr);
    // A negative sampler slot leaves the samplers alone.
    EXPECT_EQ(m_Binding.GetSamplerTexture(kShaderDomain, 31), D3D12BindingState::kNoTexture);
}

// D3D12 does not allow a texture to be read by a shader while it is written as a target, so
// setting the targets has to clear its slots in all stages, for the color and the depth surface
// alike.
TEST_F(D3D12BindingStateTest, ATextureBecomingARenderTargetLeavesEveryStage)
{
    m_Binding.SetTexture(kShaderVertex, 2, 2, 21);
    m_Binding.SetTexture(kShaderFragment, 0, 0, 21);
    m_Binding.SetTexture(kShaderFragment, 1, 1, 22);
    // Bound without a sampler slot, so this covers a depth texture that sits in a view slot alone.
    m_Binding.SetTexture(kShaderGeometry, 4, -1, 23);
    D3D12RenderSurface color = Surface(21);
    D3D12RenderSurface depth = Surface(23);
    m_Binding.SetRenderTargets(TargetsOf(&color, &depth));
    EXPECT_EQ(SRV(kShaderVertex, 2), kNullSRV);
    EXPECT_EQ(Sampler(kShaderVertex, 2), kDefaultSampler);
    EXPECT_EQ(m_Binding.GetTexture(kShaderVertex, 2), D3D12BindingState::kNoTexture);
    EXPECT_EQ(SRV(kShaderFragment, 0), kNullSRV);
    EXPECT_EQ(m_Binding.GetSamplerTexture(kShaderFragment, 0), D3D12BindingState::kNoTexture);
    EXPECT_EQ(SRV(kShaderGeometry, 4), kNullSRV);
    // Others stay.
    EXPECT_EQ(SRV(kShaderFragment, 1), 0x2200u);
    EXPECT_EQ(m_Binding.GetTexture(kShaderFragment, 1), 22u);

    // Binding the first colour target's texture binds the null view; its
    // sampler slot is still fed.
    m_Binding.SetTexture(kShaderFragment, 0, 0, 21);
    EXPECT_EQ(SRV(kShaderFragment, 0), kNullSRV);
    EXPECT_EQ(m_Binding.GetBindings().stages[kShaderFragment - 1].srvResources[0], nullptr);
    EXPECT_EQ(m_Binding.GetTexture(kShaderFragment, 0), D3D12BindingState::kNoTexture);
    EXPECT_EQ(m_Binding.GetSamplerTexture(kShaderFragment, 0), 21u);
    // The check concerns the current targets, not the texture slots: 21 and 23 are refused as
    // color and depth, while 22 passes although it is still bound to the fragment stage.
    EXPECT_FALSE(m_Binding.CheckSurfaceNotBound(&color));
    EXPECT_FALSE(m_Binding.CheckSurfaceNotBound(&depth));
    D3D12RenderSurface other = Surface(22);
    EXPECT_TRUE(m_Binding.CheckSurfaceNotBound(&other));
}

// A shader resource slot holds either a texture or a buffer, so binding one has to erase the
// record of the other. The second half goes through the random-write slots, including ids that
// have no view.
TEST_F(D3D12BindingStateTest, ComputeBuffersAndRandomWriteTargets)
{
    m_Binding.SetTexture(kShaderVertex, 1, 1, 21);
    // Takes over slot 1 from texture 21. The view becomes the buffer's and the texture id is
    // forgotten, so a later unbinding of 21 has no reason to touch this slot.
    m_Binding.SetComputeBufferSlot(kShaderVertex, 1, 7);
    EXPECT_EQ(SRV(kShaderVertex, 1), 0x7000u);
    EXPECT_EQ(m_Binding.GetBufferMark(kShaderVertex, 1), 7u);
    EXPECT_EQ(m_Binding.GetTexture(kShaderVertex, 1), D3D12BindingState::kNoTexture);
    // A texture in the slot clears the buffer mark.
    m_Binding.SetTexture(kShaderVertex, 1, -1, 22);
    EXPECT_EQ(m_Binding.GetBufferMark(kShaderVertex, 1), 0u);

    struct Row
    {
        bool texture;
        int index;
        uint32_t id;
        size_t uav;
        // Checked next to the handle because the two are stored separately: a failed lookup has to
        // clear the resource as well as set the null view.
        ID3D12Resource* resource;
    };
    const Row rows[] = {
        {true, 0, 22, 0x2210, ScriptedResource(0x2211)},
        {true, 1, 21, kNullUAV, nullptr}, // registered without a random-write view
        {true, 2, 55, kNullUAV, nullptr}, // not registered
        {false, 3, 7, 0x7100, ScriptedResource(0x7001)},
        {false, 4, 8, kNullUAV, nullptr},
    };
    for (const Row& row : rows)
    {
        if (row.texture)
            m_Binding.SetRandomWriteTargetTexture(row.index, row.id);
        else
            m_Binding.SetRandomWriteTargetBuffer(row.index, row.id);
        EXPECT_EQ(m_Binding.GetBindings().uav[row.index].ptr, row.uav) << row.index;
        EXPECT_EQ(m_Binding.GetBindings().uavResources[row.index], row.resource) << row.index;
    }
    EXPECT_TRUE(m_Binding.HasRandomWriteTargets());
    // Clears the handles and the resources, as the loop below confirms for all 16 slots, not just
    // the five used here.
    m_Binding.ClearRandomWriteTargets();
    EXPECT_FALSE(m_Binding.HasRandomWriteTargets());
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(m_Binding.GetBindings().uav[i].ptr, kNullUAV);
        EXPECT_EQ(m_Binding.GetBindings().uavResources[i], nullptr);
    }
}

// Rectangles are x, y, width, height. The state keeps the rectangle as it was set and, apart from
// it, the one for the device, which may be flipped or may follow the viewport.
TEST_F(D3D12BindingStateTest, ViewportAndScissor)
{
    m_Binding.SetViewport({10, 20, 300, 200});
    EXPECT_TRUE(m_Binding.GetGraphicsState().viewport == (D3D12Rect{10, 20, 300, 200}));
    // No scissor set yet: it follows the viewport.
    EXPECT_TRUE(m_Binding.GetGraphicsState().scissor == (D3D12Rect{10, 20, 300, 200}));
    m_Binding.SetScissorRect({1, 2, 3, 4});
    EXPECT_NE(m_Binding.GetGraphicsState().flags & kD3D12StateScissorSet, 0u);
    m_Binding.SetViewport({0, 0, 64, 64});
    // Once a scissor has been set, a new viewport no longer changes it. DisableScissor restores
    // the link, and the scissor is 64x64 again.
    EXPECT_TRUE(m_Binding.GetGraphicsState().scissor == (D3D12Rect{1, 2, 3, 4}));
    m_Binding.DisableScissor();
    EXPECT_EQ(m_Binding.GetGraphicsState().flags & kD3D12StateScissorSet, 0u);
    EXPECT_TRUE(m_Binding.GetScissorRect() == (D3D12Rect{0, 0, 64, 64}));
    EXPECT_TRUE(m_Binding.GetGraphicsState().scissor == (D3D12Rect{0, 0, 64, 64}));

    // The back buffer, whose rows run from the top, flips both within its
    // height, clamped at 0; a render texture does not.
    D3D12RenderSurface flipped = Surface(40, 100, true);
    m_Binding.SetRenderTargets(TargetsOf(&flipped, nullptr));
    struct Row
    {
        D3D12Rect in;
        int32_t y;
    };
    // The flipped y is the target's height minus y minus the rectangle's height: 100 - 10 - 30 =
    // 60 and 100 - 0 - 100 = 0. The last row gives 100 - 80 - 40 = -20, which is clamped to 0.
    const Row rows[] = {{{0, 10, 50, 30}, 60}, {{0, 0, 50, 100}, 0}, {{0, 80, 50, 40}, 0}};
    for (const Row& row : rows)
    {
        m_Binding.SetViewport(row.in);
        EXPECT_EQ(m_Binding.GetGraphicsState().viewport.y, row.y) << row.in.y;
        // The getter returns the rectangle as given, before the flip. Reading it and setting it
        // again therefore does not flip it twice.
        EXPECT_EQ(m_Binding.GetViewport().y, row.in.y);
        m_Binding.SetScissorRect(row.in);
        EXPECT_EQ(m_Binding.GetGraphicsState().scissor.y, row.y) << row.in.y;
    }
    // Rectangles set before a change of target flip within the new one.
    m_Binding.SetViewport({0, 10, 50, 30});
    m_Binding.SetScissorRect({0, 20, 50, 10});
    D3D12RenderSurface texture = Surface(41, 100);
    // The device rectangles are worked out again when the targets change. From the same stored
    // values the texture gets y 10 and 20, and the back buffer 100 - 10 - 30 = 60 and 100 - 20 -
    // 10 = 70.
    m_Binding.SetRenderTargets(TargetsOf(&texture, nullptr));
    EXPECT_EQ(m_Binding.GetGraphicsState().viewport.y, 10);
    EXPECT_EQ(m_Binding.GetGraphicsState().scissor.y, 20);
    m_Binding.SetRenderTargets(TargetsOf(&flipped, nullptr));
    EXPECT_EQ(m_Binding.GetGraphicsState().viewport.y, 60);
    EXPECT_EQ(m_Binding.GetGraphicsState().scissor.y, 70);
    // With the scissor off, the change of target below must take the viewport as its source and
    // not the rectangle {0, 20, 50, 10} set earlier.
    m_Binding.DisableScissor();
    m_Binding.SetRenderTargets(TargetsOf(&texture, nullptr));
    EXPECT_TRUE(m_Binding.GetGraphicsState().scissor == (D3D12Rect{0, 10, 50, 30})) << "the scissor follows the viewport";
}

TEST_F(D3D12BindingStateTest, StageProgramsFillThePipelineAndRootSignatureKeys)
{
    RecordingProgram vs, ps, hs;
    // The numbers after the bytecode are per-stage counts that go into the root-signature key.
    // They differ between the stages, so a count written to the wrong byte shows up in the
    // comparison.
    D3D12ProgramCode vsCode = {{"v", 1}, 2, 1, 0, 1};
    D3D12ProgramCode psCode = {{"p", 1}, 3, 2, 1, 2};
    D3D12ProgramCode hsCode = {{"h", 1}, 0, 4, 0, 0};
    GpuProgramParameters vsParams;
    const uint8_t vsBuffer[4] = {};
    // Bound before SetShaders to a stage that will have no program, so that its clearing can be
    // seen.
    m_Binding.SetTexture(kShaderGeometry, 6, 6, 21);

    Stages stages;
    stages.Set(kShaderVertex, vs, vsCode, &vsParams, vsBuffer);
    stages.Set(kShaderFragment, ps, psCode);
    stages.Set(kShaderHull, hs, hsCode);
    m_Binding.SetShaders(stages.programs, stages.codes, stages.params, stages.buffers);
    // Bytes 0 to 4 hold the first count for vertex, fragment, geometry, hull and domain, bytes 5
    // to 9 the second, and bytes 10 to 14 the third. Byte 15 is the sum of the fourth: 1 + 2 + 0 =
    // 3.
    const uint8_t expectedKey[16] = {2, 3, 0, 0, 0, 1, 2, 0, 4, 0, 0, 1, 0, 0, 0, 3};
    EXPECT_EQ(memcmp(&m_Binding.GetGraphicsState().rootSignatureKey, expectedKey, 16), 0);
    // The key stores the address of each stage's bytecode, in the order of the stage numbers, so
    // the code objects must stay in place while the key is in use.
    const D3D12PipelineKey& key = m_Binding.GetGraphicsState().pipeline;
    EXPECT_EQ(key.shaders[0], &vsCode.bytecode);
    EXPECT_EQ(key.shaders[1], &psCode.bytecode);
    EXPECT_EQ(key.shaders[2], nullptr);
    EXPECT_EQ(key.shaders[3], &hsCode.bytecode);
    EXPECT_EQ(key.shaders[4], nullptr);
    // Only a program with parameters applies them.
    ASSERT_EQ(vs.applied.size(), 1u);
    EXPECT_EQ(vs.applied[0], &vsParams);
    EXPECT_EQ(vs.buffers[0], vsBuffer);
    EXPECT_TRUE(ps.applied.empty());
    // The geometry stage has no program: its bindings are cleared.
    EXPECT_EQ(SRV(kShaderGeometry, 6), kNullSRV);
    EXPECT_EQ(m_Binding.GetSamplerTexture(kShaderGeometry, 6), D3D12BindingState::kNoTexture);
    EXPECT_EQ(m_Binding.GetProgram(kShaderHull), &hs);

    // Only a vertex program: the key stays cleared and bindings stay as they were.
    m_Binding.SetTexture(kShaderFragment, 2, 2, 22);
    // Here a stage without a program keeps its bindings, the opposite of the geometry stage above.
    // The difference is that no stage besides the vertex stage has a program in this call.
    Stages vertexOnly;
    vertexOnly.Set(kShaderVertex, vs, vsCode);
    m_Binding.SetShaders(vertexOnly.programs, vertexOnly.codes, vertexOnly.params, vertexOnly.buffers);
    const uint8_t zero[16] = {};
    // Zero although vsCode has counts of its own, and although the previous call had filled the
    // key: old counts must not remain in it.
    EXPECT_EQ(memcmp(&m_Binding.GetGraphicsState().rootSignatureKey, zero, 16), 0);
    EXPECT_EQ(SRV(kShaderFragment, 2), 0x2200u);
    EXPECT_EQ(m_Binding.GetProgram(kShaderFragment), nullptr);
}

TEST_F(D3D12BindingStateTest, UavCountsAddUpModulo128AndKeepTheComputeBit)
{
    RecordingProgram vs, ps;
    // 100 + 30 is 130, which does not fit in the seven bits of the count and leaves 130 - 128 = 2.
    // The top bit belongs to the compute mark and must not be set by the carry.
    D3D12ProgramCode vsCode = {{"v", 1}, 0, 0, 0, 100};
    D3D12ProgramCode psCode = {{"p", 1}, 0, 0, 0, 30};
    Stages stages;
    stages.Set(kShaderVertex, vs, vsCode);
    stages.Set(kShaderFragment, ps, psCode);
    m_Binding.SetShaders(stages.programs, stages.codes, stages.params, stages.buffers);
    EXPECT_EQ(m_Binding.GetGraphicsState().rootSignatureKey.uavCountAndCompute, 2u);
}

TEST_F(D3D12BindingStateTest, ConstantBufferSlotsFollowTheDeclaredBuffers)
{
    ConstantBufferD3D12 globals, perDraw;
    // Buffers are looked up by size and name in one number, the size in the upper 16 bits and the
    // name in the lower. The 64-byte buffer 5 is 0x400005, and a buffer of another size would not
    // match.
    m_Resources.constantBuffers[(64u << 16) | 5u] = &globals;
    m_Resources.constantBuffers[(256u << 16) | 9u] = &perDraw;
    GpuProgramParameters vsParams, psParams;
    // The arguments are name, slot and size. Buffer 9 is declared in slot 3 by the vertex program
    // and in slot 1 by the fragment program, so one buffer has to appear in a different slot for
    // each stage.
    vsParams.AddConstantBuffer(5, 0, 64);
    vsParams.AddConstantBuffer(9, 3, 256);
    psParams.AddConstantBuffer(9, 1, 256);
    psParams.AddConstantBuffer(11, 2, 16); // not registered
    RecordingProgram vs, ps;
    D3D12ProgramCode code = {{"c", 1}, 0, 4, 0, 0};
    // A leftover from earlier drawing in a stage that has no program now. The last check expects
    // it to be gone, so that an old buffer is not used by mistake.
    m_Binding.GetBindings().stages[kShaderGeometry - 1].constantBuffers[0] = &globals;
    Stages stages;
    stages.Set(kShaderVertex, vs, code, &vsParams);
    stages.Set(kShaderFragment, ps, code, &psParams);
    m_Binding.SetShaders(stages.programs, stages.codes, stages.params, stages.buffers);
    // Comes after SetShaders, because the slots are filled from the parameters of the programs set
    // there.
    m_Binding.FillConstantBufferSlots();
    ConstantBufferD3D12* const* vsSlots = m_Binding.GetBindings().stages[kShaderVertex - 1].constantBuffers;
    ConstantBufferD3D12* const* psSlots = m_Binding.GetBindings().stages[kShaderFragment - 1].constantBuffers;
    EXPECT_EQ(vsSlots[0], &globals);
    EXPECT_EQ(vsSlots[1], nullptr);
    EXPECT_EQ(vsSlots[3], &perDraw);
    EXPECT_EQ(psSlots[0], nullptr);
    EXPECT_EQ(psSlots[1], &perDraw);
    // Buffer 11 is declared but not registered, so its slot stays null instead of keeping the
    // position for another buffer.
    EXPECT_EQ(psSlots[2], nullptr);
    EXPECT_EQ(m_Binding.GetBindings().stages[kShaderGeometry - 1].constantBuffers[0], nullptr);
}

// The first half writes each field of the pipeline key and reads it back. The second half resets
// the state and checks which fields survive.
TEST_F(D3D12BindingStateTest, StateSettersWriteThePipelineKeyAndResetKeepsWhatItShould)
{
    DeviceBlendState blend = {};
    DeviceRasterState raster = {};
    DeviceDepthState depth = {};
    DeviceStencilState stencil = {};
    m_Binding.SetBlendState(&blend);
    m_Binding.SetRasterState(&raster);
    m_Binding.SetDepthState(&depth);
    m_Binding.SetStencilState(&stencil, 7);
    m_Binding.SetGlobalDepthBias(1.5f, 2.5f);
    // The address is made up and just compared, so nothing may read through it. The 4 is the
    // variant, which shares the flags word with the bits tested below.
    m_Binding.SetVertexDeclaration(reinterpret_cast<const VertexDeclaration*>(0x40), 4);
    struct Row
    {
        void (D3D12BindingState::*setter)(bool);
        uint32_t bit;
    };
    const Row rows[] = {{&D3D12BindingState::SetUserBackfaceMode, kD3D12KeyUserBackface},
                        {&D3D12BindingState::SetNegativeScaleCulling, kD3D12KeyNegativeScale},
                        {&D3D12BindingState::SetProjectionFlip, kD3D12KeyProjectionFlip},
                        {&D3D12BindingState::SetWireframe, kD3D12KeyWireframe}};
    // Each flag is turned on, off and on again, so both directions are tested. All four end up
    // set, which the check after Reset relies on.
    for (const Row& row : rows)
    {
        (m_Binding.*row.setter)(true);
        EXPECT_NE(m_Binding.GetGraphicsState().pipeline.flags & row.bit, 0u) << row.bit;
        (m_Binding.*row.setter)(false);
        EXPECT_EQ(m_Binding.GetGraphicsState().pipeline.flags & row.bit, 0u) << row.bit;
        (m_Binding.*row.setter)(true);
    }
    // A reference into the state, not a copy, so the checks after Reset read the new values
    // through it.
    const D3D12PipelineKey& key = m_Binding.GetGraphicsState().pipeline;
    EXPECT_EQ(key.blendState, &blend);
    EXPECT_EQ(key.rasterState, &raster);
    EXPECT_EQ(key.depthState, &depth);
    EXPECT_EQ(key.stencilState, &stencil);
    EXPECT_EQ(m_Binding.GetGraphicsState().stencilRef, 7);
    EXPECT_EQ(key.extraDepthBias, 1.5f);
    EXPECT_EQ(key.extraSlopeDepthBias, 2.5f);
    EXPECT_EQ((key.flags & kD3D12KeyVariantMask) >> kD3D12KeyVariantShift, 4u);

    D3D12RenderSurface color = Surface(21);
    m_Binding.SetRenderTargets(TargetsOf(&color, nullptr));
    m_Binding.GetGraphicsState().pipeline.renderTargetFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    m_Binding.GetGraphicsState().pipeline.sampleCount = 4;
    m_Binding.SetViewport({0, 0, 8, 8});
    // True keeps what belongs to the current targets: the surfaces, their formats and the sample
    // count. The viewport is cleared either way and has to be set again before drawing.
    m_Binding.Reset(true);
    EXPECT_EQ(key.blendState, nullptr);
    EXPECT_EQ(key.stencilState, nullptr);
    EXPECT_EQ(key.vertexDeclaration, nullptr);
    EXPECT_EQ(key.extraDepthBias, 0.0f);
    EXPECT_EQ(key.cullOverride, -1);
    EXPECT_EQ(m_Binding.GetGraphicsState().stencilRef, -1);
    // 15 is the four single-bit flags together. The variant 4 came from the vertex declaration and
    // goes with it.
    EXPECT_EQ(key.flags, 15u); // winding flips and wireframe stay, the variant goes
    EXPECT_EQ(key.renderTargetFormats[0], uint32_t(DXGI_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(key.sampleCount, 4u);
    EXPECT_TRUE(m_Binding.GetGraphicsState().viewport == (D3D12Rect{}));
    EXPECT_EQ(m_Binding.GetGraphicsState().targets.color[0], &color);
    // False drops the targets too, as for a fresh start with nothing bound.
    m_Binding.Reset(false);
    EXPECT_EQ(m_Binding.GetGraphicsState().targets.color[0], nullptr);
    EXPECT_EQ(m_Binding.GetGraphicsState().targets.colorCount, 0);
}

namespace
{
using D3D12BindingSamplerTest = D3D12SamplersOnLavapipeTest;
} // namespace

// Runs with real sampler descriptors, since the scripted textures above have no sampler state. It
// repeats the steps of SetTextureParams and checks that no slot keeps the descriptor of the old
// settings.
TEST_F(D3D12BindingSamplerTest, ChangingSamplingUnbindsAndTheNextBindingTakesTheNewSampler)
{
    D3D12SamplerState sampling;
    sampling.Set(kD3D12SamplerBilinear, kD3D12SamplerClamp, 0, 0.0f, 0);
    ScriptedResources resources;
    // The registry holds the address of sampling, so the change made below is seen by the next
    // binding without registering the texture again.
    resources.textures[30] = {0x3000, 0, &sampling};
    D3D12BindingState binding(resources);
    binding.SetTexture(kShaderFragment, 0, 0, 30);
    // View slot and sampler slot differ here, so unbinding has to find the sampler by its texture
    // and not by the number of the view slot.
    binding.SetTexture(kShaderVertex, 4, 2, 30);
    size_t bilinear = binding.GetBindings().stages[kShaderFragment - 1].samplers[0].ptr;
    EXPECT_NE(bilinear, kDefaultSampler);
    // Both stages get the same handle, since one sampler state has one descriptor however often it
    // is bound.
    EXPECT_EQ(binding.GetBindings().stages[kShaderVertex - 1].samplers[2].ptr, bilinear);

    // What the device does when the texture's sampling changes.
    binding.UnbindTexture(30);
    sampling.Set(kD3D12SamplerPoint, kD3D12SamplerRepeat, 4, 0.0f, 0);
    EXPECT_EQ(binding.GetBindings().stages[kShaderFragment - 1].srv[0].ptr, kNullSRV);
    EXPECT_EQ(binding.GetBindings().stages[kShaderFragment - 1].samplers[0].ptr, kDefaultSampler);
    EXPECT_EQ(binding.GetBindings().stages[kShaderVertex - 1].samplers[2].ptr, kDefaultSampler);
    binding.SetTexture(kShaderFragment, 0, 0, 30);
    size_t anisotropic = binding.GetBindings().stages[kShaderFragment - 1].samplers[0].ptr;
    EXPECT_NE(anisotropic, kDefaultSampler);
    // The bilinear descriptor was its only holder's, so its place may be
    // reused: the keys tell what the slot holds now.
    D3D12SamplerKey bilinearKey;
    bilinearKey.filter = kD3D12SamplerBilinear;
    bilinearKey.wrap = kD3D12SamplerClamp;
    // The old key has no holder left, so its descriptor was given back rather than leaked. The new
    // key counts 1 because the count follows sampler states, not slots.
    EXPECT_EQ(GetSamplerReferenceCount(bilinearKey), 0u);
    EXPECT_EQ(GetSamplerReferenceCount(sampling.GetKey()), 1u);
    EXPECT_EQ(sampling.GetKey().anisotropy, 4u);
    // Binding the texture created the descriptor for the new settings and cleared the mark, so
    // another binding needs no further work.
    EXPECT_FALSE(sampling.IsDirty());
}
