/*
 * Links the packages of all materials in a pass into one block of data and opens one engine handle
 * on it, which the materials then share. For each material PackSubstances pushes its package, has
 * ShuffleOutputs create outputs with the wanted channel layout, and after linking finds the engine
 * index of every input. An output UID holds the authored UID in its upper half and the linked one
 * in its lower half; OnLinkerUIDChanged updates the linked side when the linker renames something.
 * A material that fails alone is marked broken and drops out, while a failure in a shared step
 * breaks the whole link set.
 */
#include "Runtime/Procedural/ProceduralLinking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "External/Substance/SubstanceEngine.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Procedural/LinkedSubstance.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"

namespace
{
// Tells the rename callback, which gets no context argument, whose UIDs to update. It is a plain
// global, so only one thread may link at a time.
ProceduralMaterialData* gLinking = nullptr;

constexpr uint32_t kLinkerVersion = 0x10001;
constexpr uint32_t kLinkerParameter = 19;

// Replaces the lower 32 bits and keeps the upper: authored 7 renamed to 900 reads
// 0x0000000700000384.
void SetLinkedHalf(uint64_t& uid, uint32_t linked) { uid = (uid & 0xFFFFFFFF00000000ull) | linked; }
uint32_t AuthoredHalf(uint64_t uid) { return uint32_t(uid >> 32); }
uint32_t LinkedHalf(uint64_t uid) { return uint32_t(uid); }

bool IsBuiltIn(const SubstanceInput& input) { return input.name == "$outputsize" || input.name == "$randomseed"; }

// StartComputation and later linking passes skip a job with this flag.
void Break(ProceduralMaterialData& snapshot) { snapshot.m_Flags |= kProceduralBroken; }

void BreakAll(std::vector<ProceduralMaterialData*>& snapshots)
{
    for (ProceduralMaterialData* snapshot : snapshots)
        Break(*snapshot);
}

// Has no destructor, so each way out must call Release. Init may stop halfway with only the
// context made; Release tests each pointer and copes with that.
struct Linker
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;

    bool Init()
    {
        if (substanceLinkerContextInit(&context, kLinkerVersion, kLinkerParameter) != 0)
            return false;
        if (substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision,
                                              reinterpret_cast<void*>(&OnLinkerUIDChanged)) != 0)
            return false;
        return substanceLinkerHandleInit(&handle, context) == 0;
    }
    void Release()
    {
        // The handle was made from the context, so it goes first.
        if (handle != nullptr)
            substanceLinkerHandleRelease(handle);
        if (context != nullptr)
            substanceLinkerContextRelease(context);
        handle = nullptr;
        context = nullptr;
    }
};

// Data stored without input UIDs: a link of its own tells them by index.
bool RecoverInputUIDs(ProceduralMaterialData& s)
{
    const SubstancePackageData::ByteArray& bytes = s.packageData->m_PackageData;
    Linker linker;
    // Each step runs only if those before it succeeded, and both outcomes reach the linker's
    // release at the end.
    bool ok = linker.Init() && substanceLinkerHandlePushAssemblyMemory(linker.handle, bytes.data(), bytes.size()) == 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    ok = ok && substanceLinkerHandleLink(linker.handle, &data, &size) == 0;
    SubstanceHandle* handle = nullptr;
    ok = ok && substanceHandleInit(&handle, GetSubstanceSystem()->GetContext(), data, size, 0) == 0;
    if (ok)
    {
        for (SubstanceInput& input : s.m_Inputs)
        {
            // With this package linked alone, the stored internalIndex still fits the engine's
            // numbering. PackSubstances later replaces it with the index in the shared data. An
            // input the engine can't describe keeps its identifier.
            SubstanceInputDesc desc;
            if (substanceHandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
                input.internalIdentifier = desc.inputId;
        }
        substanceHandleRelease(handle);
    }
    linker.Release();
    return ok;
}

bool CopyLinkedData(LinkedSubstance& linked, const uint8_t* data, size_t size)
{
    // At least one byte is asked for, so a null result means that memory ran out and not that the
    // data was empty.
    auto* copy = static_cast<uint8_t*>(
        malloc_internal(std::max<size_t>(size, 1), 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (copy == nullptr)
        return false;
    if (size != 0)
        std::memcpy(copy, data, size);
    linked.linkedData = copy;
    linked.linkedSize = size;
    // Marks the copy as belonging to the linked substance, whose last Release frees it.
    linked.dataNotOwned = false;
    return true;
}
} // namespace

void SetLinkingSnapshot(ProceduralMaterialData* snapshot) { gLinking = snapshot; }

void OnLinkerUIDChanged(uint32_t kind, uint32_t oldUID, uint32_t newUID)
{
    if (gLinking == nullptr)
        return;
    if (kind == kSubstanceLinkerUIDInput)
    {
        for (SubstanceInput& input : gLinking->m_Inputs)
        {
            // Compared with the authored identifier, which renaming leaves alone, so an input that
            // was renamed before is still found.
            if (input.internalIdentifier == oldUID)
            {
                input.linkedUID = newUID;
                break;
            }
        }
    }
    else if (kind == kSubstanceLinkerUIDOutput)
    {
        // Does not stop at the first match: several outputs may use the same source, as their
        // texture or as their alpha.
        for (ProceduralOutput& output : gLinking->outputs)
        {
            if (AuthoredHalf(output.substanceTextureUID) == oldUID)
                SetLinkedHalf(output.substanceTextureUID, newUID);
            if (AuthoredHalf(output.alphaSourceUID) == oldUID)
                SetLinkedHalf(output.alphaSourceUID, newUID);
        }
    }
}

uint32_t SubstanceLinkerFormatFor(int textureFormat)
{
    switch (textureFormat)
    {
    case 10: return 1;
    case 12: return 0x11;
    case 32:
    case 33: return 7;
    case 34: return 0xB;
    default: return 0;
    }
}

// Describes, for each destination channel, which source output and channel fills it. The rgba
// array is indexed by meaning and slot turns that into the position within the format.
SubstanceLinkerArrangement SubstanceArrangementFor(const ProceduralOutput& o)
{
    const uint32_t src = LinkedHalf(o.substanceTextureUID);
    // Destination slots of R, G, B and A; ARGB32 puts alpha first.
    const int argb = o.textureFormat == 5;
    // For ARGB32 red goes to channel 1 and alpha to channel 0; for other formats each channel
    // keeps its place.
    const int slot[4] = {argb ? 1 : 0, argb ? 2 : 1, argb ? 3 : 2, argb ? 0 : 3};
    struct Source
    {
        uint32_t uid;
        int32_t channel;
        // The pair 0, 1 passes a channel through and 1, 0 inverts it. useAB is set whenever some
        // channel has the inverting pair.
        float a, b;
    };
    Source rgba[4];
    int32_t useAB = 0;
    // All four channels come from the same place in the source, with green inverted.
    if (o.usageMode == 4)
    {
        rgba[0] = {src, 0, 0.0f, 1.0f};
        rgba[1] = {src, 1, 1.0f, 0.0f};
        rgba[2] = {src, 2, 0.0f, 1.0f};
        rgba[3] = {src, 3, 0.0f, 1.0f};
        useAB = 1;
    }
    else if (o.usageMode == 3)
    {
        // The source's green, inverted, fills red, green and blue; its red goes unchanged into
        // alpha.
        rgba[0] = rgba[1] = rgba[2] = {src, 1, 1.0f, 0.0f};
        rgba[3] = {src, 0, 0.0f, 1.0f};
        useAB = 1;
    }
    else
    {
        const uint32_t alphaUID = LinkedHalf(o.alphaSourceUID);
        // Alpha falls back to the main texture when no separate source is set or its linked UID is
        // 0.
        const uint32_t alphaSource = o.alphaSource != 0 && alphaUID != 0 ? alphaUID : src;
        for (int c = 0; c < 3; ++c)
            rgba[c] = {src, c, 0.0f, 1.0f};
        // A greyscale source carries its value in channel 0, other sources in their alpha channel.
        rgba[3] = {alphaSource, o.alphaSourceIsGrayscale ? 0 : 3, 0.0f, 1.0f};
        if (o.alphaSourceIsInverted)
        {
            rgba[3].a = 1.0f;
            rgba[3].b = 0.0f;
            useAB = 1;
        }
    }
    SubstanceLinkerArrangement arrangement;
    std::memset(&arrangement, 0, sizeof(arrangement));
    for (int c = 0; c < 4; ++c)
        arrangement.channels[slot[c]] = {rgba[c].uid, rgba[c].channel, rgba[c].a, rgba[c].b};
    arrangement.useAB = useAB;
    return arrangement;
}

// Stops at the first failing output and returns the linker's code; the caller then breaks the
// material.
uint32_t ShuffleOutputs(SubstanceLinkerHandle* linker, std::vector<ProceduralOutput>& outputs, std::vector<SubstanceInput>& inputs)
{
    for (ProceduralOutput& o : outputs)
    {
        o.shuffledUID = LinkedHalf(o.substanceTextureUID);
        // Must be built before the linked half is overwritten below, because it reads the source
        // UID from there.
        const SubstanceLinkerArrangement arrangement = SubstanceArrangementFor(o);
        uint32_t created = 0;
        if (const uint32_t code = substanceLinkerHandleCreateOutputEx(linker, &created, SubstanceLinkerFormatFor(o.textureFormat),
                                                                      uint32_t(o.mipmaps), kSubstanceLinkerCreateOutput, &arrangement))
            return code;
        // From here the linked half names the rearranged output, not the one in the package. The
        // authored half stays, so lookups by authored UID go on working.
        SetLinkedHalf(o.substanceTextureUID, created);
        o.shuffledUID = created;
        if (o.alphaSource != 0)
        {
            // Borrowed alpha makes this output depend on the inputs of the other one. If output 7
            // takes its alpha from 9, every input that alters 9 now also lists 7, and a change to
            // it recomputes both.
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(AuthoredHalf(o.alphaSourceUID)) != 0)
                    input.alteredTexturesUID.insert(AuthoredHalf(o.substanceTextureUID));
        }
    }
    return 0;
}

void PackSubstances(std::vector<ProceduralMaterialData*>& list)
{
    if (list.empty())
        return;
    Linker linker;
    if (!linker.Init())
    {
        ErrorString("Failed to initialize substance linker");
        linker.Release();
        BreakAll(list);
        return;
    }
    char text[256];
    std::vector<ProceduralMaterialData*> linkSet;
    for (ProceduralMaterialData* s : list)
    {
        if ((s->m_Flags & kProceduralBroken) != 0 || s->m_LoadingBehavior == kProceduralLoadBaked || !s->packageData)
            continue;
        // Set before the package is pushed, since a UID collision is reported through the
        // callback.
        SetLinkingSnapshot(s);
        // Drops what an earlier pass left in the linked half; a rename during the push then
        // replaces the authored value.
        for (ProceduralOutput& o : s->outputs)
            SetLinkedHalf(o.substanceTextureUID, AuthoredHalf(o.substanceTextureUID));
        // An identifier of 0 in the first input marks data stored without UIDs.
        if (!s->m_Inputs.empty() && s->m_Inputs[0].internalIdentifier == 0 && !RecoverInputUIDs(*s))
        {
            ErrorStringObject("Failed to initialize substance linker", s->materialID);
            Break(*s);
            continue;
        }
        // Runs after the recovery, which may fill internalIdentifier, and before the push, whose
        // callback may change linkedUID.
        for (SubstanceInput& input : s->m_Inputs)
            input.linkedUID = input.internalIdentifier;
        for (ProceduralOutput& o : s->outputs)
            SetLinkedHalf(o.alphaSourceUID, AuthoredHalf(o.alphaSourceUID));
        SubstancePackageData& package = *s->packageData.Get();
        // Materials with different prototype names share one push of their package; a name seen
        // again needs a copy of its own. For A, B, A from one package, the first A pushes, B does
        // not, and the second A pushes again.
        if (!package.pushed || package.passNames.count(s->m_PrototypeName) != 0)
        {
            if (substanceLinkerHandlePushAssemblyMemory(linker.handle, package.m_PackageData.data(), package.m_PackageData.size()) != 0)
            {
                ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", s->materialID);
                Break(*s);
                continue;
            }
        }
        package.pushed = true;
        package.passNames.insert(s->m_PrototypeName);
        if (const uint32_t code = ShuffleOutputs(linker.handle, s->outputs, s->m_Inputs))
        {
            std::snprintf(text, sizeof(text), "Failed to pack substance (ShuffleOutputs, %d)", int(code));
            ErrorStringObject(text, s->materialID);
            Break(*s);
            continue;
        }
        if ((s->m_Flags & kProceduralBakedOutputSizeAndSeed) != 0)
        {
            for (const SubstanceInput& input : s->m_Inputs)
            {
                if (!IsBuiltIn(input))
                    continue;
                int32_t values[4];
                for (int c = 0; c < 4; ++c)
                    values[c] = int32_t(input.value.scalar[c]);
                // At least one component is sent, whatever count the type gives.
                const int count = std::max(1, SubstanceInputComponentCount(uint32_t(input.internalType)));
                // A refused constant ends this loop but does not break the material.
                if (substanceLinkerHandleSetConstantValue(linker.handle, input.linkedUID, values, uint32_t(count)) != 0)
                    break;
            }
        }
        // Holds only the materials that passed every step above; the shared steps below work on
        // this list.
        linkSet.push_back(s);
    }
    SetLinkingSnapshot(nullptr);

    // The marks live in the package, which outlasts the pass. They are cleared for the whole list,
    // broken materials included, or the next pass would take a package for pushed and leave it
    // out.
    auto resetPasses = [&list]() {
        for (ProceduralMaterialData* s : list)
        {
            if (s->packageData)
            {
                s->packageData->pushed = false;
                s->packageData->passNames.clear();
            }
        }
    };
    auto finish = [&]() {
        resetPasses();
        linker.Release();
    };

    // Starts from an empty selection, so the loop below decides which outputs are linked.
    if (!linkSet.empty() && substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceLinkerSelectClear, 0) != 0)
    {
        ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        BreakAll(linkSet);
        finish();
        return;
    }
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = linkSet.size(); i-- > 0;)
    {
        ProceduralMaterialData* s = linkSet[i];
        for (const ProceduralOutput& o : s->outputs)
        {
            if (const uint32_t code = substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceLinkerSelectOne, o.shuffledUID))
            {
                std::snprintf(text, sizeof(text), "Failed to pack substance (Substance_Linker_Select_Select, %d)", int(code));
                ErrorStringObject(text, s->materialID);
                Break(*s);
                linkSet.erase(linkSet.begin() + ptrdiff_t(i));
                break;
            }
        }
    }
    if (linkSet.empty())
    {
        finish();
        return;
    }

    // Created with one reference that belongs to this function; every return from here on gives it
    // back.
    LinkedSubstance* linked = LinkedSubstance::Create();
    ProceduralMaterialData& first = *linkSet.front();
    // Linked data is kept under a single prototype name, so it is stored or reused only when this
    // pass links one material.
    const bool rendererCopy = linkSet.size() == 1 && (first.m_Flags & kProceduralRendererClone) != 0;
    if (rendererCopy && first.packageData->HasLinkedData(first.m_PrototypeName))
    {
        // The link itself is skipped, but the pushes and shuffles above were still needed: they
        // set the linked UIDs that the input search below compares. The package keeps the memory,
        // hence dataNotOwned.
        const SubstanceLinkedDataBlock& stored = first.packageData->GetLinkedData(first.m_PrototypeName);
        linked->linkedData = stored.data;
        linked->linkedSize = stored.size;
        linked->dataNotOwned = true;
    }
    else
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (substanceLinkerHandleLink(linker.handle, &data, &size) != 0)
        {
            ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", first.materialID);
            BreakAll(linkSet);
            linked->Release();
            finish();
            return;
        }
        bool stored = false;
        if (rendererCopy)
        {
            if (first.packageData->StoreLinkedData(first.m_PrototypeName, data, size))
            {
                // Points at the package's stored block instead of the link result, which must not
                // be used once the linker is released.
                const SubstanceLinkedDataBlock& block = first.packageData->GetLinkedData(first.m_PrototypeName);
                linked->linkedData = block.data;
                linked->linkedSize = block.size;
                linked->dataNotOwned = true;
                stored = true;
            }
            else
            {
                // Only a warning, since the data can still be copied below.
                std::snprintf(text, sizeof(text), "Failed to save SBSBIN data for material %s", first.m_PrototypeName.c_str());
                WarningString(text);
            }
        }
        // Has to happen before finish releases the linker that produced the data.
        if (!stored && !CopyLinkedData(*linked, data, size))
        {
            ErrorString("Could not allocate memory for Substance linked data");
            BreakAll(linkSet);
            linked->Release();
            finish();
            return;
        }
    }
    finish();

    if (substanceHandleInit(&linked->handle, GetSubstanceSystem()->GetContext(), linked->linkedData, linked->linkedSize, 0) != 0)
    {
        // Reset so that the Release below does not meet a half-made handle.
        linked->handle = nullptr;
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", first.materialID);
        BreakAll(linkSet);
        linked->Release();
        return;
    }

    for (ProceduralMaterialData* s : linkSet)
    {
        bool failed = false;
        for (SubstanceInput& input : s->m_Inputs)
        {
            input.internalIndex = uint32_t(-1);
            SubstanceInputDesc desc;
            // Counts upwards until the engine refuses an index, which marks the end of its inputs.
            // The match uses the linked UID, because two copies of one package share their
            // authored UIDs.
            for (uint32_t index = 0; substanceHandleGetInputDesc(linked->handle, index, &desc) == 0; ++index)
            {
                if (desc.inputId == input.linkedUID)
                {
                    input.internalIndex = index;
                    break;
                }
            }
            // Built-ins set as constants may be gone from the linked inputs, so their absence is
            // no failure. Any other input without an index breaks the material.
            if (input.internalIndex == uint32_t(-1) && !((s->m_Flags & kProceduralBakedOutputSizeAndSeed) != 0 && IsBuiltIn(input)))
                failed = true;
        }
        if (failed)
        {
            ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", s->materialID);
            Break(*s);
            continue;
        }
        linked->AddPendingMaterial();
        // Set together with the count above, so the flag shows that this snapshot is included in
        // it.
        s->m_Flags |= kProceduralPendingInLinkedSubstance;
        s->linkedSubstance = CountedRef<LinkedSubstance>(linked);
    }
    // Gives back the creating reference. If every material failed in the loop, this was the last
    // one and the handle and data go with it.
    linked->Release();
}
