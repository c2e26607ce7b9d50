#pragma once
// The linker layer: a context with its UID callback, handles that take
// package bytes, re-arranged outputs, constant inputs and an output
// selection, and link them into the block the engine's handles accept.
// Real: the bookkeeping of pushed graphs, their inputs and outputs and
// UIDs (a graph pushed again gets fresh UIDs, reported through kind 4: 0
// for outputs, 1 for inputs, 2 for an output a re-arrangement created);
// the channel re-arrangement (per destination channel a source output and
// channel, and with use-a-b the mapping v -> a + (b - a) v: (0, 1) keeps,
// (1, 0) inverts) into RGBA32, DXT1 or DXT5 with a mip chain; constants
// bake an input out of the linked block; the selection picks the outputs
// a link keeps (none selected: every pushed output).
// Fake: the graphs are the layer's own package format; no graph is
// evaluated. Bytes that are no such package are refused at push with
// kSubstanceErrorPackageRefused, and the first refusal in a process logs
// once that these packages are not supported.
// Threading: a context and its handles belong to one thread at a time; the
// UID callback runs on the calling thread, inside push and re-arrangement.
// Ownership: the caller releases handles before their context; the block a
// link returns stays the handle's until its next link or its release.
#include <cstddef>
#include <cstdint>

struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;

// kind 0: an output's UID changed; 1: an input's; 2: a re-arrangement made
// output newUID from output oldUID.
using SubstanceLinkerUIDCallback = void (*)(uint32_t kind, uint32_t oldUID, uint32_t newUID);
inline constexpr int kSubstanceLinkerCallbackUIDCollision = 4;
enum SubstanceLinkerUIDKind : uint32_t
{
    kSubstanceLinkerUIDOutput = 0,
    kSubstanceLinkerUIDInput = 1,
    kSubstanceLinkerUIDCreatedOutput = 2,
};

// One destination channel: the source output, its channel (0-3) and (a, b).
struct SubstanceLinkerChannel
{
    uint32_t outputUID;
    int32_t channel;
    float a;
    float b;
};
// Four destination channels in destination order, then whether (a, b) apply.
struct SubstanceLinkerArrangement
{
    SubstanceLinkerChannel channels[4];
    int32_t useAB;
};
static_assert(sizeof(SubstanceLinkerChannel) == 16);
static_assert(sizeof(SubstanceLinkerArrangement) == 68);

// Linker pixel formats of re-arranged outputs; 7 and 0xB are known but not
// encoded by this layer (kSubstanceErrorUnsupportedFormat).
inline constexpr uint32_t kSubstanceLinkerFormatRGBA8 = 0;
inline constexpr uint32_t kSubstanceLinkerFormatDXT1 = 1;
inline constexpr uint32_t kSubstanceLinkerFormatDXT5 = 0x11;

// Selection modes: kSubstanceLinkerSelectClear (no UID) empties it,
// kSubstanceLinkerSelectOne adds one output.
inline constexpr uint32_t kSubstanceLinkerSelectOne = 1;
inline constexpr uint32_t kSubstanceLinkerSelectClear = 2;
inline constexpr uint32_t kSubstanceLinkerCreateOutput = 2; // the mode the re-arrangement call takes

uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t parameter);
uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, int kind, void* function);
uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context);
uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size);
// Makes a new output of pixelFormat with mipmaps levels (0 = full chain)
// from the arrangement; its UID goes to newUID.
uint32_t substanceLinkerHandleCreateOutputEx(SubstanceLinkerHandle* handle, uint32_t* newUID, uint32_t pixelFormat, uint32_t mipmaps,
                                             uint32_t mode, const SubstanceLinkerArrangement* arrangement);
// Bakes an input: count int32 values (its type's component count).
uint32_t substanceLinkerHandleSetConstantValue(SubstanceLinkerHandle* handle, uint32_t inputUID, const int32_t* values, uint32_t count);
uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t uid);
uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const uint8_t** data, size_t* size);
uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);

// Clears the once-a-process notice for refused packages.
void ResetSubstancePackageNoticeForTests();
