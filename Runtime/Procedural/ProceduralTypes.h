/*
 * Defines plain records for a material's inputs and outputs, and the templates that read and write
 * the input records through one shared body per type. SubstanceInput nests SubstanceValue and a
 * list of SubstanceEnumItem, so transferring an input carries its whole state except linkedUID.
 * Reading also resets the input's cache state, so loaded inputs start dirty. ProceduralOutput has
 * no Transfer here and packs two 32-bit ids into one 64-bit field.
 */
#pragma once
// The records procedural materials and textures keep: a graph input as
// stored (SubstanceInput with its value and enumeration items) and the
// description of one output texture (ProceduralOutput).
// Threading: plain values; a material's copies travel to the worker inside
// its snapshot.
#include <cstdint>
#include <set>
#include <vector>

#include "External/Substance/SubstancePackage.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

// SubstanceInput::flags.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputModified = 0x2,
    kSubstanceInputCached = 0x4,
    kSubstanceInputDirty = 0x8,
    kSubstanceInputClamped = 0x10,
};

// SubstanceInput::internalType takes the layer's SubstanceInputType values.

struct SubstanceValue
{
    // A .x to .w suffix in a visibleIf expression picks scalar[0] to scalar[3]; a boolean input
    // keeps its state in scalar[0].
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem
{
    int value = 0;
    VelkaStr text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceInput
{
    VelkaStr name, label, group, visibleIf;
    // Type 0 is read as a boolean by the visibleIf evaluator; other types are read as floats.
    int type = 1;
    SubstanceValue value;
    int internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    std::vector<VelkaStr> componentLabels;
    // The defaults are the lowest and highest finite floats, so an input with no range of its own
    // excludes no finite value.
    float minimum = -3.4028235e38f;
    float maximum = 3.4028235e38f;
    float step = 0.0f;
    uint32_t flags = kSubstanceInputDirty;
    std::set<uint32_t> alteredTexturesUID;
    std::vector<SubstanceEnumItem> enumValues;
    // Set by linking; not stored.
    uint32_t linkedUID = 0;

    static const char* GetTypeString() { return "SubstanceInput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// ProceduralOutput::flags.
enum ProceduralOutputFlags : uint32_t
{
    kProceduralOutputHasDeviceTexture = 0x2,
    kProceduralOutputRebind = 0x4,
};

// ProceduralOutput::uploadState.
enum ProceduralUploadState : int
{
    kProceduralUploadNone = 0,
    kProceduralUploadPlaceholder = 1,
    kProceduralUploadBaked = 3,
    kProceduralUploadGenerated = 4,
};

struct ProceduralOutput
{
    int texture = 0;
    int type = 0;
    uint32_t flags = 0;
    int alphaSource = 0;
    uint32_t shuffledUID = 0;
    int textureFormat = 0;
    int format = 0;
    uint8_t alphaSourceIsGrayscale = 1;
    uint8_t alphaSourceIsInverted = 0;
    int mipmaps = 0;
    uint64_t substanceTextureUID = 0;
    uint64_t alphaSourceUID = 0;
    int uploadState = kProceduralUploadNone;
    bool hasData = false;
    int usageMode = 0;

    // The high half holds the authored id and the low half the linked one: 0x0000000500000009
    // gives 5 here and 9 from LinkedUID.
    uint32_t AuthoredUID() const { return uint32_t(substanceTextureUID >> 32); }
    uint32_t LinkedUID() const { return uint32_t(substanceTextureUID); }
};

template<class TransferFunction>
inline void SubstanceValue::Transfer(TransferFunction& transfer)
{
    // The four scalars are stored as separate fields with the index inside the name, not as an
    // array.
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template<class TransferFunction>
inline void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
}

template<class TransferFunction>
inline void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(label, "label");
    transfer.Transfer(group, "group");
    transfer.Transfer(visibleIf, "visibleIf");
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    // A set is stored as its elements in ascending order.
    std::vector<UInt32> altered(alteredTexturesUID.begin(), alteredTexturesUID.end());
    transfer.Transfer(altered, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    // Only a read changes the object; a write must leave the set and flags as they were.
    if (transfer.IsReading())
    {
        // Going through a set again drops duplicates and restores the order whatever the stored
        // list held.
        alteredTexturesUID = std::set<uint32_t>(altered.begin(), altered.end());
        // Cached results do not survive a load: stored flags 0x6 (modified, cached) become 0xA
        // (modified, dirty).
        flags = (flags & ~uint32_t(kSubstanceInputCached)) | kSubstanceInputDirty;
    }
}
