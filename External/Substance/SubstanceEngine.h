#pragma once
// The procedural-texture engine layer: a context with its callbacks, handles
// made from linked data, their input descriptions and values, output
// selection, a synchronous start, flush, output descriptions and results,
// hard resources (processor use and memory budget) and release.
// Real: the bookkeeping of handles, inputs, values, hints, selections and
// budgets; start calls back on the calling thread: kind 9 for every image
// input that holds a texture record (then kind 10 once its pixels are
// read), kind 3 while the selection needs more memory than the budget, and
// kind 2 for every finished output; output pixels come in the output's
// pixel format (four bytes a pixel in the channel order the linker
// arranged, so RGBA32 or ARGB32; DXT1 or DXT5 by stb_dxt) with a
// box-filtered mip chain, allocated through kind 5. A new handle uses
// every processor slot and has no memory budget.
// Fake: no graph is evaluated. An output's pixels are the ones stored in
// its package (re-arranged by the linker); an output stored without pixels
// is not delivered and start answers kSubstanceErrorNoStoredPixels. Image
// inputs are fetched and checked but change nothing. A scripted engine
// (SetScriptedSubstanceEngine) replaces the stored pixels and may fail
// chosen calls, stay busy, ask for image inputs and report budget overruns.
// Threading: a context and its handles belong to one thread at a time;
// callbacks run on the thread that called start or get-output.
// Ownership: the caller owns the context (release it after its handles) and
// the texture records it passes; a fetched output's pixels are the caller's,
// to be freed the way its kind-5 callback allocated them.
// Errors: every call answers 0 or a code of SubstanceError; nothing is logged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct SubstanceContext;
struct SubstanceHandle;

enum SubstanceError : uint32_t
{
    kSubstanceOk = 0,
    kSubstanceErrorInvalidArgument = 1,
    kSubstanceErrorInvalidData = 2,     // bytes that are no linked block of this layer
    kSubstanceErrorIndexOutOfRange = 3, // an input or output index the handle does not have
    kSubstanceErrorTypeMismatch = 4,    // set-input with another type than the input's
    kSubstanceErrorUnknownUID = 5,
    kSubstanceErrorBusy = 6,
    kSubstanceErrorNoStoredPixels = 7,  // start could not deliver an output: its package holds no pixels
    kSubstanceErrorOutOfMemory = 8,     // the kind-5 callback answered null, or none is installed
    kSubstanceErrorNotComputed = 9,     // get-output of an output no start finished
    kSubstanceErrorPackageRefused = 10, // push of bytes that are no package of this layer
    kSubstanceErrorUnsupportedFormat = 11,
    kSubstanceErrorHandlesAlive = 12, // context release while handles remain
    kSubstanceErrorScripted = 13,     // the first code a scripted failure uses unless told another
};

// Callback kinds of the engine context, and their signatures.
enum SubstanceCallbackKind : int
{
    kSubstanceCallbackOutputCompleted = 2,   // void(SubstanceHandle*, uint32_t outputIndex, size_t jobUserData)
    kSubstanceCallbackBudgetExceeded = 3,    // void(SubstanceHandle*, size_t bytesNeeded)
    kSubstanceCallbackMalloc = 5,            // void*(size_t bytes, size_t alignment)
    kSubstanceCallbackFree = 6,              // void(void*)
    kSubstanceCallbackInputImageLock = 9,    // void(SubstanceHandle*, uint32_t inputIndex, SubstanceTextureInputDesc*)
    kSubstanceCallbackInputImageUnlock = 10, // void(SubstanceHandle*, uint32_t inputIndex, SubstanceTextureInputDesc*)
};
using SubstanceOutputCompletedCallback = void (*)(SubstanceHandle*, uint32_t outputIndex, size_t jobUserData);
using SubstanceBudgetExceededCallback = void (*)(SubstanceHandle*, size_t bytesNeeded);
using SubstanceMallocCallback = void* (*)(size_t bytes, size_t alignment);
using SubstanceFreeCallback = void (*)(void*);
struct SubstanceTextureInputDesc;
using SubstanceInputImageCallback = void (*)(SubstanceHandle*, uint32_t inputIndex, SubstanceTextureInputDesc*);

// Pixel formats of outputs and image inputs.
enum SubstancePixelFormat : uint8_t
{
    kSubstancePixelRGBA8 = 0x00, // four bytes a pixel, in the channel order the linker arranged
    kSubstancePixelDXT1 = 0x01,
    kSubstancePixelRGB8 = 0x08,
    kSubstancePixelL8 = 0x0C,
    kSubstancePixel16Bit = 0x10, // with RGBA8, RGB8 or L8: two bytes a channel (image inputs only)
    kSubstancePixelDXT5 = 0x11,
};

// A texture: an output's result or an image input's pixels. mipmapCount 0
// on an image input means level 0 only.
struct SubstanceTexture
{
    void* buffer = nullptr;
    uint16_t level0Width = 0;
    uint16_t level0Height = 0;
    uint8_t pixelFormat = 0;
    uint8_t mipmapCount = 0;
    uint8_t channelsOrder = 0;
    uint8_t reserved = 0;
};

// What start asks of an image input (kind 9): the caller fills `texture`
// (the record it gave set-input may be rewritten in place too) with pixels
// of width x height in pixelFormat.
struct SubstanceTextureInputDesc
{
    SubstanceTexture texture;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t pixelFormat = 0;
    uint8_t channelsOrder = 0;
};

struct SubstanceInputDesc
{
    uint32_t inputId = 0; // UID
    uint32_t inputType = 0;
    const char* identifier = nullptr; // valid while the handle lives
};

struct SubstanceOutputDesc
{
    uint32_t outputId = 0; // UID
    uint16_t level0Width = 0;
    uint16_t level0Height = 0;
    uint8_t pixelFormat = 0;
    uint8_t mipmapCount = 0;
};

// Processor use and memory budget handed to set-hard-resources (88 bytes).
// processors[i]: 9 uses processor slot i, 1 leaves it; memoryBudget in
// bytes, 0 = no limit set.
struct SubstanceHardResources
{
    uint8_t reserved0[4];
    uint8_t processors[32];
    uint8_t reserved1[32];
    uint32_t memoryBudget;
    uint8_t reserved2[16];
};
static_assert(sizeof(SubstanceHardResources) == 88);
static_assert(offsetof(SubstanceHardResources, processors) == 4);
static_assert(offsetof(SubstanceHardResources, memoryBudget) == 68);
inline constexpr uint8_t kSubstanceProcessorUse = 9;
inline constexpr uint8_t kSubstanceProcessorIdle = 1;

// set-input modes and select-outputs modes.
inline constexpr uint32_t kSubstanceInputValue = 0;
inline constexpr uint32_t kSubstanceInputHint = 0x800;  // no value: the input is likely to change
inline constexpr uint32_t kSubstanceSelectReplace = 2;  // the list replaces the selection
inline constexpr uint32_t kSubstanceSelectHint = 0x800; // with kSubstanceSelectReplace: replaces the hints instead
// get-output mode: pick the output by UID.
inline constexpr uint32_t kSubstanceGetOutputByUID = 2;

uint32_t substanceContextInit(SubstanceContext** context, void* userData, uint32_t version);
uint32_t substanceContextSetCallback(SubstanceContext* context, int kind, void* function);
void* substanceContextGetUserData(SubstanceContext* context);
uint32_t substanceContextRelease(SubstanceContext* context);

// data: a block the layer's linker wrote (copied; the caller keeps its bytes).
uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* data, size_t size, uint32_t flags);
SubstanceContext* substanceHandleGetContext(SubstanceHandle* handle);
uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc);
uint32_t substanceHandleGetOutputCount(SubstanceHandle* handle, uint32_t* count);
uint32_t substanceHandleGetOutputDesc(SubstanceHandle* handle, uint32_t index, SubstanceOutputDesc* desc);
// value: inputType's scalars (floats for 0-3, int32 for 4 and 8-10) or, for
// an image input, a SubstanceTexture the caller keeps alive until the next
// start returns. mode kSubstanceInputHint takes no value.
uint32_t substanceHandleSetInput(SubstanceHandle* handle, uint32_t mode, uint32_t index, uint32_t inputType, const void* value,
                                 uint32_t reserved);
uint32_t substanceHandleSelectOutputs(SubstanceHandle* handle, uint32_t mode, const uint32_t* uids, uint32_t count, uint32_t reserved);
// Computes the selection, then clears it. Answers the first failure after
// delivering everything it could.
uint32_t substanceHandleStart(SubstanceHandle* handle, size_t jobUserData);
// Ends the pending state: the selection, the hints and every finished output
// not fetched (its pixels freed through kind 6).
uint32_t substanceHandleFlush(SubstanceHandle* handle);
// Takes `count` finished outputs (1 by UID with kSubstanceGetOutputByUID,
// else from the output index `first`) into textures; their buffers become
// the caller's.
uint32_t substanceHandleGetOutputs(SubstanceHandle* handle, uint32_t mode, uint32_t first, uint32_t count, SubstanceTexture* textures);
uint32_t substanceHandleSetHardResources(SubstanceHandle* handle, const SubstanceHardResources* resources);
uint32_t substanceHandleGetHardResources(SubstanceHandle* handle, SubstanceHardResources* resources);
uint32_t substanceHandleRelease(SubstanceHandle* handle);

// Bytes of one level of a pixel format, and of a chain of levels.
size_t SubstanceLevelSize(uint8_t pixelFormat, int width, int height);
int SubstanceFullMipCount(int width, int height);
size_t SubstanceChainSize(uint8_t pixelFormat, int width, int height, int mipmapCount);

// The engine calls a scripted engine takes over or fails.
enum class SubstanceCall
{
    HandleInit,
    GetInputDesc,
    GetOutputDesc,
    SetInput,
    SelectOutputs,
    Start,
    Flush,
    GetOutputs,
    SetHardResources,
    Count
};

// What a scripted start sees of the handle.
struct SubstanceScriptInput
{
    uint32_t uid;
    uint32_t type;
    const char* name;
    const float* floats;           // 4 scalars, for float inputs
    const int32_t* ints;           // 4 scalars, for integer inputs
    const SubstanceTexture* image; // the image the last kind-9 call delivered, or null
    bool hinted;                   // set-input gave it a hint since the last flush
};

// Installed in place of the stored pixels, for tests. Each std::function is
// optional: an empty one keeps the layer's own answer.
class ScriptedSubstanceEngine
{
public:
    // Outputs as functions of the inputs: fill width x height RGBA32 pixels
    // of the output `uid` (already sized), false = deliver nothing.
    std::function<bool(uint32_t uid, int width, int height, const std::vector<SubstanceScriptInput>& inputs, std::vector<uint8_t>& rgba)>
        computeOutput;
    // Image requests a start makes before computing, per image input UID:
    // width, height, pixel format. Inputs not listed are asked at their
    // handle's first output size in RGBA8.
    struct ImageRequest
    {
        uint32_t inputUID;
        int32_t width;
        int32_t height;
        uint8_t pixelFormat;
    };
    std::vector<ImageRequest> imageRequests;
    // Memory a start needs beyond the outputs' own sizes (bytes), to make it
    // report budget overruns.
    size_t extraMemory = 0;
    // Fail the nth call (counted from 1) of a kind with a code; 0 = every call.
    struct Failure
    {
        SubstanceCall call;
        int nth;
        uint32_t code;
    };
    std::vector<Failure> failures;
    // Starts that answer kSubstanceErrorBusy before one runs.
    int busyStarts = 0;

    int CallCount(SubstanceCall call) const { return m_Calls[int(call)]; }
    // The code this call answers (0 = go on), counting it.
    uint32_t Enter(SubstanceCall call);

private:
    int m_Calls[int(SubstanceCall::Count)] = {};
};

// Installed while no handle runs a start; null returns to the stored pixels.
void SetScriptedSubstanceEngine(ScriptedSubstanceEngine* engine);
ScriptedSubstanceEngine* GetScriptedSubstanceEngine();
