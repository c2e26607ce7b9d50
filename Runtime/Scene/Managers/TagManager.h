#pragma once
// Names for the three small vocabularies that game objects and renderers
// store as numbers: tags (built-ins 0..7, user tags from 20000), layers
// (0..31, 0..7 built in) and sorting layers (unique IDs in drawing order,
// 0 the default layer). The global manager of slot 2.
// Threading: main thread only; filled by Reset or a load, read afterwards.
// Errors: duplicate registrations log a plain message and keep the first;
// a layer number of 32 or more logs an error; unknown names and numbers
// answer -1, 0, "" or "<unknown layer>" silently.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

inline constexpr TransferMetaFlags kTagManagerListMetaFlags = TransferMetaFlags(0x800);

struct SortingLayerEntry
{
    VelkaStr name;
    uint32_t uniqueID = 1;
    bool flag = false; // neither stored nor read

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(TagManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kLayerCount = 32;
    static constexpr int kFirstUserLayer = 8;
    static constexpr int kFirstUserTag = 20000;
    static constexpr int kLastWrittenUserTag = 30000;

    TagManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Back to the built-in tags, layers and the default sorting layer.
    void Reset() override;
    void RegisterDefaultTagsAndLayers();

    VelkaStr TagToString(int tag) const;
    int StringToTag(const VelkaStr& name) const;
    VelkaStr LayerToString(unsigned layer) const;
    int StringToLayer(const VelkaStr& name) const;
    void RegisterTag(int tag, const VelkaStr& name);
    void RegisterLayer(unsigned layer, const VelkaStr& name);

    void AddDefaultSortingLayer();
    int GetSortingLayerCount() const { return int(m_SortingLayers.size()); }
    // The index must be valid.
    uint32_t GetSortingLayerUniqueID(int index) const { return m_SortingLayers[size_t(index)].uniqueID; }
    int GetSortingLayerValueFromUniqueID(uint32_t id) const;
    int GetSortingLayerValueFromName(const VelkaStr& name) const;
    uint32_t GetSortingLayerUniqueIDFromName(const VelkaStr& name) const;
    bool IsSortingLayerUniqueIDValid(uint32_t id) const;
    VelkaStr GetSortingLayerNameFromUniqueID(uint32_t id) const;
    const std::vector<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

private:
    template<class TransferFunction>
    void ReadStored(TransferFunction& transfer);
    template<class TransferFunction>
    void WriteStored(TransferFunction& transfer);
    void RegisterUserTags(const std::vector<VelkaStr>& tags);
    void FinishSortingLayers();

    std::map<VelkaStr, int> m_StringToTag;
    std::map<int, VelkaStr> m_TagToString;
    std::map<VelkaStr, int> m_StringToLayer;
    VelkaStr m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayerIndex = 0;
};

// The tolerant reader may lack a field; the streamed readers never do.
template<class TransferFunction>
bool TagManagerFieldWasRead(TransferFunction& transfer)
{
    return !transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty();
}

template<class TransferFunction>
void TagManager::ReadStored(TransferFunction& transfer)
{
    RegisterDefaultTagsAndLayers();
    std::vector<VelkaStr> tags;
    transfer.Transfer(tags, "tags", kTagManagerListMetaFlags);
    if (TagManagerFieldWasRead(transfer))
        RegisterUserTags(tags);

    if (transfer.IsOldVersion(1))
    {
        // One field per layer; the built-in ones are read and dropped.
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            VelkaStr name;
            transfer.Transfer(name, FormatTempString(layer < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", layer).c_str());
            if (layer >= kFirstUserLayer && TagManagerFieldWasRead(transfer))
                RegisterLayer(unsigned(layer), name);
        }
    }
    else
    {
        std::vector<VelkaStr> layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers", kTagManagerListMetaFlags);
        if (TagManagerFieldWasRead(transfer))
            for (int layer = kFirstUserLayer; layer < kLayerCount; ++layer)
                RegisterLayer(unsigned(layer), size_t(layer) < layers.size() ? layers[size_t(layer)] : VelkaStr());
    }

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    FinishSortingLayers();
}

template<class TransferFunction>
void TagManager::WriteStored(TransferFunction& transfer)
{
    std::vector<VelkaStr> tags;
    for (auto it = m_TagToString.lower_bound(kFirstUserTag); it != m_TagToString.end() && it->first <= kLastWrittenUserTag; ++it)
        tags.push_back(it->second);
    transfer.Transfer(tags, "tags", kTagManagerListMetaFlags);
    std::vector<VelkaStr> layers(m_LayerNames, m_LayerNames + kLayerCount);
    transfer.Transfer(layers, "layers", kTagManagerListMetaFlags);
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsReading())
        ReadStored(transfer);
    else
        WriteStored(transfer);
}

TagManager& GetTagManager();
TagManager* GetTagManagerPtr();

void RegisterClass_TagManager();
