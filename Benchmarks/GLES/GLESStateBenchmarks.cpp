// State sets through the API object's cache against the same calls issued
// straight to GL, on one Mesa core 4.5 context in the same run: a fixed
// sequence of 10,000 sets (texture binds on 8 units, enables and disables,
// blend functions, attribute pointers, buffer binds), once with half of
// them repeating the value already set and once with none repeating. Blend
// functions have no cached setter, so both paths issue them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"

namespace
{
// Builds a list of abstract state sets ahead of the timing and replays it either through ApiGLES
// or through the bare entry points of the same object. MakeSequence produces the list from a fixed
// seed, so the cached and the raw run of one mode replay identical sets. Both runs share the
// context, textures, buffers and vertex array that MesaContext makes on first use, and skip with
// an error if it did not become ready. Each run first invalidates the cache, so nothing remembered
// from an earlier run can affect it.
enum OpKind : uint8_t
{
    kOpTexture,
    kOpCapability,
    kOpBlend,
    kOpAttribute,
    kOpBuffer,
    kOpKinds
};

// Holds small indices rather than GL names, so a sequence can be made without a context; the
// replay loops turn them into names, enums and offsets.
struct Op
{
    OpKind kind;
    uint8_t slot;  // unit, capability, attribute
    uint8_t value; // texture, on/off, blend row, buffer
    uint8_t extra; // attribute stride choice
};

constexpr int kOps = 10000;
// These are the indices that ApiGLES takes; the raw loop turns them into GL enums with
// CapabilityGLES.
constexpr int kCapabilities[4] = {0, 6, 23, 24}; // blend, depth test, scissor, stencil
// Source and destination factors for replace, alpha blending, additive and multiply. The replay
// loops use the same pair for colour and alpha.
constexpr GLenum kBlendRows[4][2] = {{GL_ONE, GL_ZERO}, {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_ONE, GL_ONE}, {GL_DST_COLOR, GL_ZERO}};

// Every other set repeats the value its slot holds; the rest change it.
std::vector<Op> MakeSequence(bool withRepeats)
{
    std::vector<Op> ops;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low eight bits, whose cycles are short: taken modulo 8 or 4, the raw seed
        // would give an obvious repeating pattern.
        return seed >> 8;
    };
    // Mirrors what each slot holds as the sequence goes on, starting from 0, so that a new value
    // can be chosen to differ from the current one.
    uint8_t texture[8] = {}, capability[4] = {}, blend = 0, buffer = 0, attribute[4] = {}, stride[4] = {};
    for (int i = 0; i < kOps; ++i)
    {
        Op op{static_cast<OpKind>(next() % kOpKinds), 0, 0, 0};
        // Odd positions repeat. A repeat mostly draws fewer random numbers than a change, so the
        // two modes drift apart and are different sequences, not one sequence with some values
        // held.
        const bool repeat = withRepeats && (i % 2 == 1);
        switch (op.kind)
        {
        case kOpTexture:
            op.slot = static_cast<uint8_t>(next() % 8);
            // The step is 1 to 15 modulo 16, so it never lands on the current texture: from 15
            // with a draw of 14, (15 + 1 + 14) % 16 = 14.
            texture[op.slot] = repeat ? texture[op.slot] : static_cast<uint8_t>((texture[op.slot] + 1 + next() % 15) % 16);
            op.value = texture[op.slot];
            break;
        case kOpCapability:
            op.slot = static_cast<uint8_t>(next() % 4);
            capability[op.slot] = repeat ? capability[op.slot] : static_cast<uint8_t>(!capability[op.slot]);
            op.value = capability[op.slot];
            break;
        case kOpBlend:
            // A step of 1 to 3 modulo 4 reaches any row but the current one.
            blend = repeat ? blend : static_cast<uint8_t>((blend + 1 + next() % 3) % 4);
            op.value = blend;
            break;
        case kOpAttribute:
            op.slot = static_cast<uint8_t>(next() % 4);
            if (!repeat)
            {
                // The buffer index moves on by one every time, so the set is a change even when
                // the random stride comes out the same as before.
                attribute[op.slot] = static_cast<uint8_t>((attribute[op.slot] + 1) % 4);
                stride[op.slot] = static_cast<uint8_t>(next() % 2);
            }
            op.value = attribute[op.slot];
            op.extra = stride[op.slot];
            break;
        default:
            buffer = repeat ? buffer : static_cast<uint8_t>((buffer + 1 + next() % 3) % 4);
            op.value = buffer;
            break;
        }
        ops.push_back(op);
    }
    return ops;
}

struct MesaContext
{
    // Sets ready only as its last step, so any early return leaves a context that the run
    // functions refuse to use.
    MesaContext()
    {
        // Limits the threads of Mesa's software rasteriser. It has to be set before the context
        // exists, and the final 0 keeps a value the user already set.
        setenv("LP_NUM_THREADS", "2", 0);
        if (CreateMasterGraphicsContext(13) != 13)
            return;
        GraphicsContext* master = GetMasterGraphicsContext();
        if (!master || !wglMakeCurrent(master->hdc, master->hglrc))
            return;
        api.Init(caps, 13);
        textures.resize(16);
        api.gl.glGenTextures(16, textures.data());
        buffers.resize(4);
        api.gl.glGenBuffers(4, buffers.data());
        for (GLuint b : buffers)
        {
            api.gl.glBindBuffer(GL_ARRAY_BUFFER, b);
            api.gl.glBufferData(GL_ARRAY_BUFFER, 256, nullptr, GL_STATIC_DRAW);
        }
        // A core profile has no default vertex array, so attribute pointers need one bound.
        api.gl.glGenVertexArrays(1, &vertexArray);
        ready = true;
    }
    ~MesaContext()
    {
        // The names are deleted while their context is still current; only then is it released and
        // destroyed.
        if (ready)
        {
            api.gl.glDeleteTextures(16, textures.data());
            api.gl.glDeleteBuffers(4, buffers.data());
            api.gl.glDeleteVertexArrays(1, &vertexArray);
        }
        wglMakeCurrent(nullptr, nullptr);
        DestroyMasterGraphicsContext();
    }

    GraphicsCapsGLES caps;
    ApiGLES api;
    std::vector<GLuint> textures;
    std::vector<GLuint> buffers;
    GLuint vertexArray = 0;
    bool ready = false;
};

MesaContext& Context()
{
    static MesaContext context;
    return context;
}

// The value picks both the buffer and the offset, so value 3 means the fourth buffer at byte 48.
const void* AttributeOffset(const Op& op) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(op.value * 16)); }
// An attribute is four floats: 16 packs them tightly, 32 leaves a gap of the same size after each.
int AttributeStride(const Op& op) { return op.extra ? 32 : 16; }

void RunCached(benchmark::State& state, bool withRepeats)
{
    MesaContext& c = Context();
    if (!c.ready)
    {
        state.SkipWithError("EGL with Mesa did not start");
        return;
    }
    const std::vector<Op> ops = MakeSequence(withRepeats);
    ApiGLES& api = c.api;
    // Makes the cache forget what it believes is set, so the first set of each slot cannot be
    // skipped because of an earlier run.
    api.Invalidate(nullptr);
    api.BindVertexArray(c.vertexArray);
    for (auto _ : state)
    {
        for (const Op& op : ops)
        {
            switch (op.kind)
            {
            case kOpTexture: api.BindTextureOnUnit(op.slot, c.textures[op.value], 2); break;
            case kOpCapability:
                if (op.value)
                    api.Enable(kCapabilities[op.slot]);
                else
                    api.Disable(kCapabilities[op.slot]);
                break;
            case kOpBlend:
                api.gl.glBlendFuncSeparate(kBlendRows[op.value][0], kBlendRows[op.value][1], kBlendRows[op.value][0],
                                           kBlendRows[op.value][1]);
                break;
            case kOpAttribute:
                api.SetVertexAttribPointer(op.slot, c.buffers[op.value], 0, 4, 0, AttributeStride(op), AttributeOffset(op));
                break;
            default: api.BindBuffer(c.buffers[op.value], kGLESArray); break;
            }
        }
        // Submits the commands without waiting for them, so the figure is mainly the cost of
        // issuing the sets.
        api.gl.glFlush();
    }
    state.SetItemsProcessed(state.iterations() * kOps);
}

void RunRaw(benchmark::State& state, bool withRepeats)
{
    MesaContext& c = Context();
    if (!c.ready)
    {
        state.SkipWithError("EGL with Mesa did not start");
        return;
    }
    const std::vector<Op> ops = MakeSequence(withRepeats);
    const GLESEntryPointTable& gl = c.api.gl;
    c.api.Invalidate(nullptr);
    gl.glBindVertexArray(c.vertexArray);
    // The raw attribute case sets only the pointer, so the four arrays are enabled once here,
    // outside the timing.
    for (GLuint i = 0; i < 4; ++i)
        gl.glEnableVertexAttribArray(i);
    // With copy buffers available, plain buffer binds go to a target of their own and leave the
    // GL_ARRAY_BUFFER binding alone.
    const GLenum uploadTarget = c.caps.hasCopyBuffer ? GL_COPY_WRITE_BUFFER : GL_ARRAY_BUFFER;
    for (auto _ : state)
    {
        for (const Op& op : ops)
        {
            switch (op.kind)
            {
            case kOpTexture:
                // glBindTexture acts on the active unit, so the raw path selects the unit before
                // every bind, even when it is already the active one.
                gl.glActiveTexture(GL_TEXTURE0 + op.slot);
                gl.glBindTexture(GL_TEXTURE_2D, c.textures[op.value]);
                break;
            case kOpCapability:
                if (op.value)
                    gl.glEnable(CapabilityGLES(kCapabilities[op.slot]));
                else
                    gl.glDisable(CapabilityGLES(kCapabilities[op.slot]));
                break;
            case kOpBlend:
                gl.glBlendFuncSeparate(kBlendRows[op.value][0], kBlendRows[op.value][1], kBlendRows[op.value][0], kBlendRows[op.value][1]);
                break;
            case kOpAttribute:
                // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at
                // that moment, so the bind must come first.
                gl.glBindBuffer(GL_ARRAY_BUFFER, c.buffers[op.value]);
                gl.glVertexAttribPointer(op.slot, 4, GL_FLOAT, GL_FALSE, AttributeStride(op), AttributeOffset(op));
                break;
            default: gl.glBindBuffer(uploadTarget, c.buffers[op.value]); break;
            }
        }
        gl.glFlush();
    }
    state.SetItemsProcessed(state.iterations() * kOps);
}

void BM_CachedStateSetsWithRepeats(benchmark::State& state) { RunCached(state, true); }
void BM_RawStateSetsWithRepeats(benchmark::State& state) { RunRaw(state, true); }
void BM_CachedStateSetsNoRepeats(benchmark::State& state) { RunCached(state, false); }
void BM_RawStateSetsNoRepeats(benchmark::State& state) { RunRaw(state, false); }
} // namespace

BENCHMARK(BM_RawStateSetsWithRepeats);
BENCHMARK(BM_CachedStateSetsWithRepeats);
BENCHMARK(BM_RawStateSetsNoRepeats);
BENCHMARK(BM_CachedStateSetsNoRepeats);
