// The engine layer. Real: handles, inputs, selections, budgets, callbacks
// and output encoding. Fake: outputs are stored or scripted pixels, no
// graph is evaluated (see the header).
#include "External/Substance/SubstanceEngine.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "External/Substance/SubstanceInternal.h"
#include "External/Substance/SubstancePixels.h"

namespace
{
std::atomic<ScriptedSubstanceEngine*> s_Scripted{nullptr};

uint32_t Enter(SubstanceCall call)
{
    ScriptedSubstanceEngine* scripted = s_Scripted.load();
    return scripted ? scripted->Enter(call) : kSubstanceOk;
}

template<class F>
F Callback(const SubstanceContext& context, int kind)
{
    auto it = context.callbacks.find(kind);
    return it == context.callbacks.end() ? nullptr : reinterpret_cast<F>(it->second);
}

void FreeTexture(SubstanceHandle& handle, SubstanceTexture& texture)
{
    if (auto free = Callback<SubstanceFreeCallback>(*handle.context, kSubstanceCallbackFree); free && texture.buffer)
        free(texture.buffer);
    texture.buffer = nullptr;
}

void FreeComputed(SubstanceHandle& handle)
{
    for (auto& [index, texture] : handle.computed)
        FreeTexture(handle, texture);
    handle.computed.clear();
}

int OutputIndex(const SubstanceHandle& handle, uint32_t uid)
{
    for (size_t i = 0; i < handle.linked.outputs.size(); ++i)
        if (handle.linked.outputs[i].uid == uid)
            return int(i);
    return -1;
}

int MipCount(const SubstanceLinkedOutput& output)
{
    const int full = SubstanceFullMipCount(output.width, output.height);
    return output.mipmaps == 0 ? full : std::min<int>(output.mipmaps, full);
}

// Image inputs holding a record: ask for their pixels (kind 9), keep what
// came for the scripted engine, and hand them back (kind 10).
void FetchImageInputs(SubstanceHandle& handle, std::vector<SubstanceTexture>& images)
{
    images.assign(handle.inputs.size(), SubstanceTexture{});
    auto lock = Callback<SubstanceInputImageCallback>(*handle.context, kSubstanceCallbackInputImageLock);
    auto unlock = Callback<SubstanceInputImageCallback>(*handle.context, kSubstanceCallbackInputImageUnlock);
    if (lock == nullptr)
        return;
    const ScriptedSubstanceEngine* scripted = s_Scripted.load();
    for (size_t i = 0; i < handle.inputs.size(); ++i)
    {
        SubstanceHandleInput& input = handle.inputs[i];
        if (input.description.type != kSubstanceInputImage || input.image == nullptr)
            continue;
        const SubstanceTexture before = *input.image;
        SubstanceTextureInputDesc desc;
        desc.texture = before;
        desc.width = handle.linked.outputs.empty() ? 1 : handle.linked.outputs[0].width;
        desc.height = handle.linked.outputs.empty() ? 1 : handle.linked.outputs[0].height;
        desc.pixelFormat = kSubstancePixelRGBA8;
        if (scripted)
            for (const ScriptedSubstanceEngine::ImageRequest& request : scripted->imageRequests)
                if (request.inputUID == input.description.uid)
                {
                    desc.width = request.width;
                    desc.height = request.height;
                    desc.pixelFormat = request.pixelFormat;
                }
        lock(&handle, uint32_t(i), &desc);
        // The caller answers in the description or rewrites the record it gave set-input.
        const SubstanceTexture& answer = std::memcmp(&desc.texture, &before, sizeof(before)) != 0 ? desc.texture : *input.image;
        if (answer.buffer && answer.level0Width == desc.width && answer.level0Height == desc.height)
            images[i] = answer;
        if (unlock)
            unlock(&handle, uint32_t(i), &desc);
    }
}

// The output's RGBA32 pixels: the stored ones, or the scripted engine's in
// the handle's scratch buffer; null when there are none.
const uint8_t* ComputePixels(SubstanceHandle& handle, const SubstanceLinkedOutput& output, const std::vector<SubstanceTexture>& images)
{
    const ScriptedSubstanceEngine* scripted = s_Scripted.load();
    if (scripted == nullptr || !scripted->computeOutput)
        return output.hasPixels ? output.pixels.data() : nullptr;
    std::vector<uint8_t>& rgba = handle.scratch;
    std::vector<SubstanceScriptInput> inputs;
    for (size_t i = 0; i < handle.inputs.size(); ++i)
    {
        const SubstanceHandleInput& input = handle.inputs[i];
        inputs.push_back({input.description.uid, input.description.type, input.description.name.c_str(), input.floatValues, input.intValues,
                          images[i].buffer ? &images[i] : nullptr, input.hinted});
    }
    rgba.assign(size_t(output.width) * output.height * 4, 0);
    const bool computed = scripted->computeOutput(output.uid, output.width, output.height, inputs, rgba) &&
                          rgba.size() == size_t(output.width) * output.height * 4;
    return computed ? rgba.data() : nullptr;
}
} // namespace

uint32_t ScriptedSubstanceEngine::Enter(SubstanceCall call)
{
    const int count = ++m_Calls[int(call)];
    for (const Failure& failure : failures)
        if (failure.call == call && (failure.nth == 0 || failure.nth == count))
            return failure.code ? failure.code : kSubstanceErrorScripted;
    return kSubstanceOk;
}

void SetScriptedSubstanceEngine(ScriptedSubstanceEngine* engine) { s_Scripted = engine; }
ScriptedSubstanceEngine* GetScriptedSubstanceEngine() { return s_Scripted.load(); }

uint32_t substanceContextInit(SubstanceContext** context, void* userData, uint32_t version)
{
    if (context == nullptr)
        return kSubstanceErrorInvalidArgument;
    *context = new SubstanceContext;
    (*context)->userData = userData;
    (*context)->version = version;
    return kSubstanceOk;
}

uint32_t substanceContextSetCallback(SubstanceContext* context, int kind, void* function)
{
    if (context == nullptr)
        return kSubstanceErrorInvalidArgument;
    switch (kind)
    {
    case kSubstanceCallbackOutputCompleted:
    case kSubstanceCallbackBudgetExceeded:
    case kSubstanceCallbackMalloc:
    case kSubstanceCallbackFree:
    case kSubstanceCallbackInputImageLock:
    case kSubstanceCallbackInputImageUnlock: context->callbacks[kind] = function; return kSubstanceOk;
    default: return kSubstanceErrorInvalidArgument;
    }
}

void* substanceContextGetUserData(SubstanceContext* context) { return context ? context->userData : nullptr; }

uint32_t substanceContextRelease(SubstanceContext* context)
{
    if (context == nullptr)
        return kSubstanceErrorInvalidArgument;
    if (context->handleCount != 0)
        return kSubstanceErrorHandlesAlive;
    delete context;
    return kSubstanceOk;
}

uint32_t substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* data, size_t size, uint32_t)
{
    if (handle == nullptr || context == nullptr || data == nullptr)
        return kSubstanceErrorInvalidArgument;
    if (uint32_t code = Enter(SubstanceCall::HandleInit))
        return code;
    SubstanceLinkedData linked;
    if (!ReadSubstanceLinkedData(data, size, linked))
        return kSubstanceErrorInvalidData;
    SubstanceHandle* made = new SubstanceHandle;
    made->context = context;
    made->linked = std::move(linked);
    for (const SubstancePackageInput& input : made->linked.inputs)
        made->inputs.push_back({input});
    std::fill(std::begin(made->resources.processors), std::end(made->resources.processors), kSubstanceProcessorUse);
    ++context->handleCount;
    *handle = made;
    return kSubstanceOk;
}

SubstanceContext* substanceHandleGetContext(SubstanceHandle* handle) { return handle ? handle->context : nullptr; }

uint32_t substanceHandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return kSubstanceErrorInvalidArgument;
    if (uint32_t code = Enter(SubstanceCall::GetInputDesc))
        return code;
    if (index >= handle->inputs.size())
        return kSubstanceErrorIndexOutOfRange;
    const SubstancePackageInput& input = handle->inputs[index].description;
    *desc = {input.uid, input.type, input.name.c_str()};
    return kSubstanceOk;
}

uint32_t substanceHandleGetOutputCount(SubstanceHandle* handle, uint32_t* count)
{
    if (handle == nullptr || count == nullptr)
        return kSubstanceErrorInvalidArgument;
    *count = uint32_t(handle->linked.outputs.size());
    return kSubstanceOk;
}

uint32_t substanceHandleGetOutputDesc(SubstanceHandle* handle, uint32_t index, SubstanceOutputDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return kSubstanceErrorInvalidArgument;
    if (uint32_t code = Enter(SubstanceCall::GetOutputDesc))
        return code;
    if (index >= handle->linked.outputs.size())
        return kSubstanceErrorIndexOutOfRange;
    const SubstanceLinkedOutput& output = handle->linked.outputs[index];
    *desc = {output.uid, output.width, output.height, output.pixelFormat, uint8_t(MipCount(output))};
    return kSubstanceOk;
}

uint32_t substanceHandleSetInput(SubstanceHandle* handle, uint32_t mode, uint32_t index, uint32_t inputType, const void* value, uint32_t)
{
    if (handle == nullptr || (mode != kSubstanceInputValue && mode != kSubstanceInputHint))
        return kSubstanceErrorInvalidArgument;
    if (uint32_t code = Enter(SubstanceCall::SetInput))
        return code;
    if (index >= handle->inputs.size())
        return kSubstanceErrorIndexOutOfRange;
    SubstanceHandleInput& input = handle->inputs[index];
    if (input.description.type != inputType)
        return kSubstanceErrorTypeMismatch;
    if (mode == kSubstanceInputHint)
    {
        input.hinted = true;
        return kSubstanceOk;
    }
    if (inputType == kSubstanceInputImage)
    {
        input.image = static_cast<const SubstanceTexture*>(value);
        return kSubstanceOk;
    }
    if (value == nullptr)
        return kSubstanceErrorInvalidArgument;
    const int count = SubstanceInputComponentCount(inputType);
    if (inputType <= kSubstanceInputFloat4)
        std::copy_n(static_cast<const float*>(value), count, input.floatValues);
    else
        std::copy_n(static_cast<const int32_t*>(value), count, input.intValues);
    return kSubstanceOk;
}

uint32_t substanceHandleSelectOutputs(SubstanceHandle* handle, uint32_t mode, const uint32_t* uids, uint32_t count, uint32_t)
{
    if (handle == nullptr || (count != 0 && uids == nullptr) || (mode & ~kSubstanceSelectHint) != kSubstanceSelectReplace)
        return kSubstanceErrorInvalidArgument;
    if (uint32_t code = Enter(SubstanceCall::SelectOutputs))
        return code;
    for (uint32_t i = 0; i < count; ++i)
        if (OutputIndex(*handle, uids[i]) < 0)
            return kSubstanceErrorUnknownUID;
    (mode & kSubstanceSelectHint ? handle->hinted : handle->selected).assign(uids, uids + count);
    return kSubstanceOk;
}

uint32_t substanceHandleStart(SubstanceHandle* handle, size_t jobUserData)
{
    if (handle == nullptr)
        return kSubstanceErrorInvalidArgument;
    if (uint32_t code = Enter(SubstanceCall::Start))
        return code;
    ScriptedSubstanceEngine* scripted = s_Scripted.load();
    if (handle->startDepth > 0 || (scripted && scripted->busyStarts > 0 && scripted->busyStarts--))
        return kSubstanceErrorBusy;
    ++handle->startDepth;
    const SubstanceContext& context = *handle->context;

    size_t needed = scripted ? scripted->extraMemory : 0;
    for (uint32_t uid : handle->selected)
    {
        const SubstanceLinkedOutput& output = handle->linked.outputs[size_t(OutputIndex(*handle, uid))];
        needed += SubstanceChainSize(output.pixelFormat, output.width, output.height, output.mipmaps);
    }
    // Each report may raise the budget; one that changes nothing ends the reports.
    if (auto exceeded = Callback<SubstanceBudgetExceededCallback>(context, kSubstanceCallbackBudgetExceeded))
        for (int report = 0; report < 8 && handle->memoryBudget != 0 && needed > handle->memoryBudget; ++report)
        {
            const uint32_t before = handle->memoryBudget;
            exceeded(handle, needed);
            if (handle->memoryBudget == before)
                break;
        }

    std::vector<SubstanceTexture> images;
    FetchImageInputs(*handle, images);

    uint32_t result = kSubstanceOk;
    auto allocate = Callback<SubstanceMallocCallback>(context, kSubstanceCallbackMalloc);
    auto completed = Callback<SubstanceOutputCompletedCallback>(context, kSubstanceCallbackOutputCompleted);
    const std::vector<uint32_t> selected = std::move(handle->selected);
    handle->selected.clear();
    for (uint32_t uid : selected)
    {
        const int index = OutputIndex(*handle, uid);
        const SubstanceLinkedOutput& output = handle->linked.outputs[size_t(index)];
        const uint8_t* rgba = ComputePixels(*handle, output, images);
        if (rgba == nullptr)
        {
            result = result ? result : kSubstanceErrorNoStoredPixels;
            continue;
        }
        const int mips = MipCount(output);
        void* buffer = allocate ? allocate(SubstanceChainSize(output.pixelFormat, output.width, output.height, mips), 16) : nullptr;
        if (buffer == nullptr)
        {
            result = result ? result : kSubstanceErrorOutOfMemory;
            continue;
        }
        EncodeSubstanceChain(rgba, output.width, output.height, output.pixelFormat, mips, static_cast<uint8_t*>(buffer));
        auto previous = handle->computed.find(uint32_t(index));
        if (previous != handle->computed.end())
            FreeTexture(*handle, previous->second);
        SubstanceTexture& texture = handle->computed[uint32_t(index)];
        texture = {buffer, output.width, output.height, output.pixelFormat, uint8_t(mips), 0, 0};
        if (completed)
            completed(handle, uint32_t(index), jobUserData);
    }
    --handle->startDepth;
    return result;
}

uint32_t substanceHandleFlush(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceErrorInvalidArgument;
    if (uint32_t code = Enter(SubstanceCall::Flush))
        return code;
    FreeComputed(*handle);
    handle->selected.clear();
    handle->hinted.clear();
    for (SubstanceHandleInput& input : handle->inputs)
        input.hinted = false;
    return kSubstanceOk;
}

uint32_t substanceHandleGetOutputs(SubstanceHandle* handle, uint32_t mode, uint32_t first, uint32_t count, SubstanceTexture* textures)
{
    if (handle == nullptr || textures == nullptr || count == 0)
        return kSubstanceErrorInvalidArgument;
    if (uint32_t code = Enter(SubstanceCall::GetOutputs))
        return code;
    std::vector<uint32_t> indices;
    if (mode == kSubstanceGetOutputByUID)
    {
        const int index = OutputIndex(*handle, first);
        if (count != 1 || index < 0)
            return count != 1 ? kSubstanceErrorInvalidArgument : kSubstanceErrorUnknownUID;
        indices.push_back(uint32_t(index));
    }
    else
        for (uint32_t i = 0; i < count; ++i)
            indices.push_back(first + i);
    for (uint32_t index : indices)
        if (handle->computed.count(index) == 0)
            return index < handle->linked.outputs.size() ? kSubstanceErrorNotComputed : kSubstanceErrorIndexOutOfRange;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        textures[i] = handle->computed[indices[i]];
        handle->computed.erase(indices[i]);
    }
    return kSubstanceOk;
}

uint32_t substanceHandleSetHardResources(SubstanceHandle* handle, const SubstanceHardResources* resources)
{
    if (handle == nullptr || resources == nullptr)
        return kSubstanceErrorInvalidArgument;
    if (uint32_t code = Enter(SubstanceCall::SetHardResources))
        return code;
    for (uint8_t use : resources->processors)
        if (use != kSubstanceProcessorUse && use != kSubstanceProcessorIdle)
            return kSubstanceErrorInvalidArgument;
    handle->resources = *resources;
    handle->memoryBudget = resources->memoryBudget;
    return kSubstanceOk;
}

uint32_t substanceHandleGetHardResources(SubstanceHandle* handle, SubstanceHardResources* resources)
{
    if (handle == nullptr || resources == nullptr)
        return kSubstanceErrorInvalidArgument;
    *resources = handle->resources;
    return kSubstanceOk;
}

uint32_t substanceHandleRelease(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceErrorInvalidArgument;
    FreeComputed(*handle);
    --handle->context->handleCount;
    delete handle;
    return kSubstanceOk;
}
