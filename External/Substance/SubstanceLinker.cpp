// The linker layer. Real: graphs, UIDs, re-arrangement, constants,
// selection and the linked block. Fake: packages of the layer's own format
// only (see the header).
#include "External/Substance/SubstanceLinker.h"

#include <algorithm>
#include <atomic>

#include "External/Substance/SubstanceInternal.h"
#include "External/Substance/SubstancePixels.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// One flag for the whole process, shared by every linker handle. It is atomic because handles of
// different contexts may be pushed to from different threads.
std::atomic<bool> s_PackageNoticeGiven{false};

// Finds a UID unused in this handle by counting up from nextUID. The counter stays on the value it
// returns, and the next call steps past it because it is in usedUIDs by then. Zero is skipped if
// the counter wraps, since the package and linked-data readers refuse UID 0.
uint32_t FreshUID(SubstanceLinkerHandle& handle)
{
    while (handle.usedUIDs.count(handle.nextUID) != 0 || handle.nextUID == 0)
        ++handle.nextUID;
    handle.usedUIDs.insert(handle.nextUID);
    return handle.nextUID;
}

// Keeps a UID, or replaces one already taken and says so through kind 4.
uint32_t ClaimUID(SubstanceLinkerHandle& handle, uint32_t uid, uint32_t kind)
{
    if (handle.usedUIDs.insert(uid).second)
        return uid;
    const uint32_t fresh = FreshUID(handle);
    if (handle.context->uidCallback)
        handle.context->uidCallback(kind, uid, fresh);
    return fresh;
}

// Searches pushed and created outputs alike. The pointer goes into handle.outputs, so it is valid
// only until the next push_back on that vector.
SubstanceLinkerOutput* FindOutput(SubstanceLinkerHandle& handle, uint32_t uid)
{
    for (SubstanceLinkerOutput& output : handle.outputs)
        if (output.output.uid == uid)
            return &output;
    return nullptr;
}
} // namespace

void ResetSubstancePackageNoticeForTests() { s_PackageNoticeGiven = false; }

uint32_t substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t parameter)
{
    if (context == nullptr)
        return kSubstanceErrorInvalidArgument;
    *context = new SubstanceLinkerContext;
    (*context)->version = version;
    (*context)->parameter = parameter;
    return kSubstanceOk;
}

uint32_t substanceLinkerContextSetCallback(SubstanceLinkerContext* context, int kind, void* function)
{
    if (context == nullptr || kind != kSubstanceLinkerCallbackUIDCollision)
        return kSubstanceErrorInvalidArgument;
    // A null function removes the callback; UIDs are still replaced then, but nobody is told.
    context->uidCallback = reinterpret_cast<SubstanceLinkerUIDCallback>(function);
    return kSubstanceOk;
}

uint32_t substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    if (context == nullptr)
        return kSubstanceErrorInvalidArgument;
    // Handles keep a plain pointer to their context and use it even in their own release, so the
    // context has to outlive them.
    if (context->handleCount != 0)
        return kSubstanceErrorHandlesAlive;
    delete context;
    return kSubstanceOk;
}

uint32_t substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kSubstanceErrorInvalidArgument;
    *handle = new SubstanceLinkerHandle;
    (*handle)->context = context;
    ++context->handleCount;
    return kSubstanceOk;
}

uint32_t substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceErrorInvalidArgument;
    // The count is lowered before the delete because the context is reached through the handle.
    --handle->context->handleCount;
    delete handle;
    return kSubstanceOk;
}

// Adds all graphs of a package to the handle's flat input and output lists. The package is parsed
// completely into a local object first, so refused bytes leave the handle unchanged. Pushes
// accumulate: a second one adds to the lists instead of replacing them.
uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size)
{
    if (handle == nullptr || data == nullptr)
        return kSubstanceErrorInvalidArgument;
    SubstancePackage package;
    if (!ReadSubstancePackage(data, size, package))
    {
        // exchange sets the flag and returns its old value in one step, so of several threads
        // refused at once only one logs.
        if (!s_PackageNoticeGiven.exchange(true))
            LogString(
                "Procedural materials: Substance packages are not supported by this player; procedural textures keep their baked data.");
        return kSubstanceErrorPackageRefused;
    }
    for (SubstancePackageGraph& graph : package.graphs)
    {
        for (SubstancePackageInput& input : graph.inputs)
        {
            // The claimed UID is written back before the input is stored, so later calls must use
            // the UID reported through the callback, not the one in the package.
            input.uid = ClaimUID(*handle, input.uid, kSubstanceLinkerUIDInput);
            handle->inputs.push_back(std::move(input));
        }
        for (SubstancePackageOutput& stored : graph.outputs)
        {
            SubstanceLinkerOutput output;
            output.output.uid = ClaimUID(*handle, stored.uid, kSubstanceLinkerUIDOutput);
            output.output.width = stored.width;
            output.output.height = stored.height;
            output.output.hasPixels = stored.hasPixels;
            output.output.pixels = std::move(stored.pixels);
            handle->outputs.push_back(std::move(output));
        }
    }
    return kSubstanceOk;
}

// Builds one output from four source channels. Every check comes before FreshUID, so a failing
// call uses up no UID, leaves newUID unwritten and adds no output. The pixel format and mip count
// are only recorded on the output; the channel arrangement is not given either of them.
uint32_t substanceLinkerHandleCreateOutputEx(SubstanceLinkerHandle* handle, uint32_t* newUID, uint32_t pixelFormat, uint32_t mipmaps,
                                             uint32_t mode, const SubstanceLinkerArrangement* arrangement)
{
    if (handle == nullptr || newUID == nullptr || arrangement == nullptr || mode != kSubstanceLinkerCreateOutput)
        return kSubstanceErrorInvalidArgument;
    if (pixelFormat != kSubstanceLinkerFormatRGBA8 && pixelFormat != kSubstanceLinkerFormatDXT1 &&
        pixelFormat != kSubstanceLinkerFormatDXT5)
        return kSubstanceErrorUnsupportedFormat;
    std::vector<SubstanceArrangeSource> sources;
    const SubstanceLinkerOutput* first = nullptr;
    bool hasPixels = true;
    for (const SubstanceLinkerChannel& channel : arrangement->channels)
    {
        const SubstanceLinkerOutput* source = FindOutput(*handle, channel.outputUID);
        if (source == nullptr)
            return kSubstanceErrorUnknownUID;
        // The first channel's source sets the size, and the other three must match it exactly.
        if (first == nullptr)
            first = source;
        if (source->output.width != first->output.width || source->output.height != first->output.height)
            return kSubstanceErrorInvalidArgument;
        // One source without stored pixels makes the whole created output pixelless; it can still
        // be selected and linked.
        hasPixels = hasPixels && source->output.hasPixels;
        // These are raw pointers into the outputs' pixel vectors. They, and `first`, must be used
        // up before the push_back below, which may move the outputs.
        sources.push_back({source->output.uid, source->output.pixels.data()});
    }
    SubstanceLinkerOutput created;
    created.created = true;
    created.output.width = first->output.width;
    created.output.height = first->output.height;
    created.output.pixelFormat = uint8_t(pixelFormat);
    // The field is a byte, so the count is clamped, not cut: 256 becomes 255, where plain
    // truncation would give 0, which means a full chain.
    created.output.mipmaps = uint8_t(std::min<uint32_t>(mipmaps, 255));
    created.output.hasPixels = hasPixels;
    if (hasPixels && !ArrangeSubstanceChannels(*arrangement, sources.data(), sources.size(), first->output.width, first->output.height,
                                               created.output.pixels))
        return kSubstanceErrorInvalidArgument;
    // The arrangement call is skipped when there are no pixels, so the channel range 0-3 is
    // checked here to refuse a bad index in this case too.
    if (!hasPixels)
    {
        for (const SubstanceLinkerChannel& channel : arrangement->channels)
            if (channel.channel < 0 || channel.channel > 3)
                return kSubstanceErrorInvalidArgument;
    }
    // The callback reports a single old UID although up to four outputs may contribute; the first
    // destination channel's source stands for them.
    const uint32_t source = arrangement->channels[0].outputUID;
    created.output.uid = FreshUID(*handle);
    *newUID = created.output.uid;
    handle->outputs.push_back(std::move(created));
    // Called last, when the new output is already in the list and newUID is written, so a callback
    // can look either up.
    if (handle->context->uidCallback)
        handle->context->uidCallback(kSubstanceLinkerUIDCreatedOutput, source, *newUID);
    return kSubstanceOk;
}

// Records a constant for one input. The number of values must match the input type, for example 3
// for type 2. Having an entry in `constants` is what makes link leave the input out, and setting
// the same UID again replaces its values.
uint32_t substanceLinkerHandleSetConstantValue(SubstanceLinkerHandle* handle, uint32_t inputUID, const int32_t* values, uint32_t count)
{
    if (handle == nullptr || values == nullptr)
        return kSubstanceErrorInvalidArgument;
    for (const SubstancePackageInput& input : handle->inputs)
        if (input.uid == inputUID)
        {
            if (SubstanceInputComponentCount(input.type) != int(count))
                return kSubstanceErrorTypeMismatch;
            handle->constants[inputUID].assign(values, values + count);
            return kSubstanceOk;
        }
    return kSubstanceErrorUnknownUID;
}

uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t uid)
{
    if (handle == nullptr)
        return kSubstanceErrorInvalidArgument;
    if (mode == kSubstanceLinkerSelectClear)
    {
        handle->selection.clear();
        return kSubstanceOk;
    }
    if (mode != kSubstanceLinkerSelectOne)
        return kSubstanceErrorInvalidArgument;
    if (FindOutput(*handle, uid) == nullptr)
        return kSubstanceErrorUnknownUID;
    // Selecting an output twice succeeds but lists it once, because the linked-data reader refuses
    // a block with a repeated UID. The order of first selection becomes the output order of the
    // block.
    if (std::find(handle->selection.begin(), handle->selection.end(), uid) == handle->selection.end())
        handle->selection.push_back(uid);
    return kSubstanceOk;
}

// Gathers the remaining inputs and the chosen outputs into one block. The handle's lists and
// selection are left as they were, so a caller can change the selection and link again.
uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const uint8_t** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kSubstanceErrorInvalidArgument;
    if (handle->outputs.empty())
        return kSubstanceErrorInvalidData;
    SubstanceLinkedData linked;
    for (const SubstancePackageInput& input : handle->inputs)
        if (handle->constants.count(input.uid) == 0)
            linked.inputs.push_back(input);
    // With no selection, outputs made by re-arrangement are left out; they reach the block only
    // when selected by UID.
    if (handle->selection.empty())
    {
        for (const SubstanceLinkerOutput& output : handle->outputs)
            if (!output.created)
                linked.outputs.push_back(output.output);
    }
    else
    {
        // FindOutput cannot return null here: selection admits only known UIDs, and outputs are
        // not removed while the handle lives.
        for (uint32_t uid : handle->selection)
            linked.outputs.push_back(FindOutput(*handle, uid)->output);
    }
    // Overwrites the previous block, so a pointer from an earlier link must no longer be used
    // after this.
    handle->lastLink = WriteSubstanceLinkedData(linked);
    *data = handle->lastLink.data();
    *size = handle->lastLink.size();
    return kSubstanceOk;
}
