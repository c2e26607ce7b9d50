/*
 * Runs one material job: cached outputs first, then the engine for the rest. StartComputation
 * calls ApplyInputs and SelectOutputs in turn, twice: pass 0 sends values and selects outputs,
 * pass 1 sends hints and selects again with the hint flag. The set selected carries authored UIDs
 * from changed inputs to the output selection, while cached takes away what the disk already
 * served. The engine's requests for image pixels come back through OnTextureInput and fill the
 * job's texture slots, whose memory must stay in place until ForgetImageInputs has run.
 */
#include "Runtime/Procedural/ProceduralGeneration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Procedural/LinkedSubstance.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralLinking.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// These two inputs are turned into constants by PackSubstances when
// kProceduralBakedOutputSizeAndSeed is set, and then need no value from here.
bool IsBuiltInInput(const SubstanceInput& input) { return input.name == "$outputsize" || input.name == "$randomseed"; }

void Report(const ProceduralMaterialData& job, const char* message, uint32_t code)
{
    GetSubstanceSystem()->ReportError(message, job.materialID, code);
}

// Null when the job has no linked substance or that one has no engine handle.
SubstanceHandle* HandleOf(const ProceduralMaterialData& job) { return job.linkedSubstance ? job.linkedSubstance->handle : nullptr; }

void OnTextureInput(ProceduralMaterialData& job, uint32_t inputIndex, SubstanceTextureInputDesc& desc)
{
    ApplyTextureInput(job, inputIndex, desc);
}
} // namespace

// Pass 0 must come before pass 1: it sends the values of flagged inputs and collects the textures
// they alter, while pass 1 clears the Modified and Dirty flags that pass 0 reads.
void ApplyInputs(ProceduralMaterialData& job, bool& changed, int pass, std::set<uint32_t>& selected)
{
    SubstanceHandle* handle = HandleOf(job);
    const bool bakedBuiltIns = (job.m_Flags & kProceduralBakedOutputSizeAndSeed) != 0;
    // Counts image inputs only, since textureInputs has one slot for each of them in input order.
    // For float, image, float, image the two images get slots 0 and 1. ApplyTextureInput counts
    // the same way, and both must stay alike.
    size_t k = 0;
    for (SubstanceInput& input : job.m_Inputs)
    {
        // The linked data may no longer list a baked built-in, and its internalIndex is then
        // uint32_t(-1), which the engine must not be given.
        if (bakedBuiltIns && IsBuiltInInput(input))
            continue;
        const bool image = input.internalType == kSubstanceInputImage;
        const size_t slot = image ? k++ : 0;
        if (pass == 1)
        {
            if ((input.flags & (kSubstanceInputModified | kSubstanceInputCached)) != 0)
            {
                // An input without hints still counts as a change; only the engine call is left
                // out. Of the two flags tested above, Modified is cleared and Cached stays.
                if ((input.flags & kSubstanceInputNoHint) == 0)
                {
                    if (const uint32_t code = substanceHandleSetInput(handle, kSubstanceInputHint, input.internalIndex,
                                                                      uint32_t(input.internalType), nullptr, 0))
                        Report(job, "Failed to apply substance input as hint", code);
                }
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputModified);
            }
            if ((input.flags & kSubstanceInputDirty) != 0)
            {
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputDirty);
            }
            continue;
        }
        // Images are sent even when unchanged, because the previous generation ended by making the
        // handle forget them. Their altered textures therefore land in selected each time, so it
        // is changed, not selected, that tells whether there is work.
        if ((input.flags & (kSubstanceInputModified | kSubstanceInputDirty)) == 0 && !image)
            continue;
        uint32_t code = 0;
        switch (input.internalType)
        {
        case kSubstanceInputFloat:
        case kSubstanceInputFloat2:
        case kSubstanceInputFloat3:
        case kSubstanceInputFloat4:
            code = substanceHandleSetInput(handle, kSubstanceInputValue, input.internalIndex, uint32_t(input.internalType),
                                           input.value.scalar, 0);
            break;
        case kSubstanceInputInteger:
        case kSubstanceInputInteger2:
        case kSubstanceInputInteger3:
        case kSubstanceInputInteger4:
        {
            // Values are held as floats, and the cast cuts toward zero: 2.9 becomes 2 and -2.9
            // becomes -2.
            int32_t values[4];
            for (int c = 0; c < 4; ++c)
                values[c] = int32_t(input.value.scalar[c]);
            code = substanceHandleSetInput(handle, kSubstanceInputValue, input.internalIndex, uint32_t(input.internalType), values, 0);
            break;
        }
        case kSubstanceInputImage:
            // The engine gets the address of the slot's record, not the pixels; ApplyTextureInput
            // fills the slot on request. Resizing textureInputs in between would leave that
            // address dangling.
            if (slot < job.textureInputs.size())
                code = substanceHandleSetInput(handle, kSubstanceInputValue, input.internalIndex, uint32_t(input.internalType),
                                               &job.textureInputs[slot].record, 0);
            else
                Report(job, "Failed to apply substance input image", 0);
            break;
        default: Report(job, "Unsupported substance input type", 0); break;
        }
        if (code != 0)
            Report(job, "Failed to apply substance input", code);
        // Done even when the engine refused the value, so the dependent outputs are still
        // selected.
        selected.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

void SelectOutputs(ProceduralMaterialData& job, bool& changed, int pass, std::set<uint32_t>& selected, const std::set<uint32_t>& cached)
{
    if (pass == 0)
    {
        for (const ProceduralOutput& output : job.outputs)
        {
            // An output that has a texture but no data yet is computed even if no input touched
            // it.
            if (output.texture != 0 && !output.hasData)
            {
                selected.insert(output.AuthoredUID());
                changed = true;
            }
        }
    }
    SubstanceSystem& system = *GetSubstanceSystem();
    std::map<uint32_t, ProceduralOutput>& inFlight = system.GetInFlightOutputs();
    // Rebuilt on each call, so after pass 1 it describes exactly the last selection.
    inFlight.clear();
    std::vector<uint32_t> uids;
    for (const ProceduralOutput& output : job.outputs)
    {
        if (output.texture == 0 || selected.count(output.AuthoredUID()) == 0 || cached.count(output.AuthoredUID()) != 0)
            continue;
        // Keyed by the linked UID, the one the engine is given below. The sets use the authored
        // UID, which stays the same when the linker renames an output.
        inFlight[output.LinkedUID()] = output;
        uids.push_back(output.LinkedUID());
    }
    // A change that reaches no output in need of computing is no reason to start. Pass 1 may have
    // set changed again for such an input, and this resets it.
    if (uids.empty())
    {
        selected.clear();
        changed = false;
        return;
    }
    const uint32_t mode = pass == 0 ? kSubstanceSelectReplace : (kSubstanceSelectReplace | kSubstanceSelectHint);
    if (const uint32_t code = substanceHandleSelectOutputs(HandleOf(job), mode, uids.data(), uint32_t(uids.size()), 0))
        Report(job, "Failed to apply substance texture outputs", code);
}

// The image records handed to set-input live in the job, which goes after
// this generation: the handle forgets them, so that a later start (a budget
// update's) never reads them.
namespace
{
void ForgetImageInputs(const ProceduralMaterialData& job, SubstanceHandle* handle)
{
    for (const SubstanceInput& input : job.m_Inputs)
        if (input.internalType == kSubstanceInputImage)
            substanceHandleSetInput(handle, kSubstanceInputValue, input.internalIndex, uint32_t(kSubstanceInputImage), nullptr, 0);
}
} // namespace

bool StartComputation(ProceduralMaterialData& job, SubstanceJobOutputs& outputs)
{
    if ((job.m_Flags & kProceduralBroken) != 0)
        return true;
    // After a partial hit, outputs already holds the served textures and this set keeps the engine
    // from computing them again.
    std::set<uint32_t> cached;
    if (ReadProceduralOutputCache(job, outputs, cached))
    {
        // Everything came from the cache: the engine never starts.
        for (SubstanceInput& input : job.m_Inputs)
            input.flags &= ~uint32_t(kSubstanceInputDirty);
        // Modified stays set here: the engine has not seen those values, and a later run over
        // these inputs still has to send them.
        return true;
    }
    SubstanceSystem& system = *GetSubstanceSystem();
    SubstanceHandle* handle = HandleOf(job);
    // Without an engine, textures served from the cache are still a result.
    if (handle == nullptr)
        return !outputs.empty();
    system.textureInputRequest = &OnTextureInput;
    system.ActivateLinkedSubstance(job.linkedSubstance.Get());
    bool changed = false;
    std::set<uint32_t> selected;
    ApplyInputs(job, changed, 0, selected);
    // A readable job selects all its outputs and starts even when nothing changed; those served
    // from the cache are still left out by SelectOutputs.
    const bool readable = (job.m_Flags & kProceduralReadable) != 0;
    if (readable)
        for (const ProceduralOutput& output : job.outputs)
            selected.insert(output.AuthoredUID());
    SelectOutputs(job, changed, 0, selected, cached);
    ApplyInputs(job, changed, 1, selected);
    SelectOutputs(job, changed, 1, selected, cached);
    if (!readable && !changed)
    {
        // The image records were sent in pass 0 although the engine does not start, so they are
        // withdrawn here too, before the flush so that it covers these calls.
        ForgetImageInputs(job, handle);
        substanceHandleFlush(handle);
        return !outputs.empty();
    }
    if (const uint32_t code = substanceHandleStart(handle, 0))
        Report(job, "Failed to start substance computation", code);
    ForgetImageInputs(job, handle);
    substanceHandleFlush(handle);
    // Comes after the flush, and is given cached so that files just read are not written again.
    WriteProceduralOutputCache(job, outputs, cached);
    return true;
}

void ConvertTextureInput(const uint8_t* pixels, size_t count, int bytesPerSource, bool grey, bool wide, std::vector<uint8_t>& out)
{
    // An empty result tells the caller to use the source pixels as they are.
    out.clear();
    if (grey && !wide)
    {
        out.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* p = pixels + i * size_t(bytesPerSource);
            // Whole-number average: 10, 20 and 40 give 23. A fourth source byte is ignored.
            out[i] = uint8_t((p[0] + p[1] + p[2]) / 3);
        }
    }
    else if (grey)
    {
        out.resize(count * 2);
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t* p = pixels + i * size_t(bytesPerSource);
            // Multiplying before dividing keeps the fraction: 10, 20 and 40 give 70 * 256 / 3 =
            // 5973, where the 8-bit average times 256 would give 5888. The largest result, 65280,
            // fits 16 bits.
            const uint16_t v = uint16_t(((p[0] + p[1] + p[2]) * 256) / 3);
            std::memcpy(&out[i * 2], &v, 2);
        }
    }
    else if (wide)
    {
        out.resize(count * size_t(bytesPerSource) * 2);
        for (size_t i = 0; i < count * size_t(bytesPerSource); ++i)
        {
            // 257 spreads the 8-bit range over all 16 bits: 0 stays 0, 128 becomes 32896 and 255
            // becomes 65535.
            const uint16_t v = uint16_t(pixels[i] * 257);
            std::memcpy(&out[i * 2], &v, 2);
        }
    }
}

void ApplyTextureInput(ProceduralMaterialData& job, uint32_t inputIndex, SubstanceTextureInputDesc& request)
{
    size_t k = 0;
    const SubstanceInput* found = nullptr;
    for (const SubstanceInput& input : job.m_Inputs)
    {
        if (input.internalType != kSubstanceInputImage)
            continue;
        if (input.internalIndex == inputIndex)
        {
            found = &input;
            break;
        }
        ++k;
    }
    if (found == nullptr || k >= job.textureInputs.size())
    {
        Report(job, "Failed to push Substance texture input : unexpected error", 0);
        return;
    }
    const uint8_t format = request.pixelFormat;
    int sourceBytes = 0;
    TextureFormat fetchFormat = kTexFormatRGBA32;
    // The 16-bit flag is masked off because pixels are fetched with 8 bits a channel either way
    // and widened afterwards.
    switch (format & ~uint8_t(kSubstancePixel16Bit))
    {
    case kSubstancePixelRGBA8: sourceBytes = 4; break;
    case kSubstancePixelRGB8:
        sourceBytes = 3;
        fetchFormat = kTexFormatRGB24;
        break;
    case kSubstancePixelL8:
        // Grey is fetched as RGB, since the conversion averages three channels.
        sourceBytes = 3;
        fetchFormat = kTexFormatRGB24;
        break;
    default:
    {
        char text[256];
        std::snprintf(text, sizeof(text), "Failed to push Substance texture input : unsupported format %d for input %s", int(format),
                      found->name.c_str());
        ErrorString(text);
        return;
    }
    }
    const bool grey = (format & 0xC) == 0xC;
    const bool wide = (format & kSubstancePixel16Bit) != 0;
    TextureInputSlot& slot = job.textureInputs[k];
    const int width = std::max(0, request.width), height = std::max(0, request.height);
    // The slot's buffer is kept between requests and rebuilt only when size, format or source
    // layout differ.
    if (slot.width != width || slot.height != height || slot.pixelFormat != format || slot.image.empty() ||
        slot.imageBytesPerPixel != sourceBytes)
    {
        slot.width = width;
        slot.height = height;
        slot.pixelFormat = format;
        slot.channelsOrder = request.channelsOrder;
        slot.image.assign(size_t(width) * size_t(height) * size_t(sourceBytes), 0);
        slot.imageBytesPerPixel = sourceBytes;
        slot.converted.clear();
    }
    // Without a texture the input reads as zeros; the fill is needed because a kept buffer may
    // hold earlier pixels.
    if (slot.texture == 0)
        std::fill(slot.image.begin(), slot.image.end(), 0);
    else
    {
        // Wraps the slot's own memory, so the fetch writes straight into it. Rows are packed
        // without padding, which the conversion relies on when it walks the pixels as one run.
        ImageReference image(width, height, width * sourceBytes, fetchFormat, slot.image.data());
        GetSubstanceSystem()->RequestTextureFetch(job.materialID, slot.texture, &image);
    }
    ConvertTextureInput(slot.image.data(), size_t(width) * size_t(height), sourceBytes, grey, wide, slot.converted);
    // Points into the slot's vectors: neither may be resized while the engine can still read the
    // record.
    slot.record.buffer = slot.converted.empty() ? slot.image.data() : slot.converted.data();
    slot.record.level0Width = uint16_t(width);
    slot.record.level0Height = uint16_t(height);
    slot.record.pixelFormat = format;
    slot.record.mipmapCount = 0;
    slot.record.channelsOrder = request.channelsOrder;
    request.texture = slot.record;
    GetSubstanceSystem()->RecordHandleUser(HandleOf(job), job.materialID);
}

SubstanceJobSteps ProceduralJobSteps() { return {&PackSubstances, &StartComputation}; }
