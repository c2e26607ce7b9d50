/*
 * Translates tag and layer numbers to names and back, and keeps the sorting layers in a list whose
 * order gives their sorting values. Reset and reading both start from
 * RegisterDefaultTagsAndLayers; reading then adds user tags and layers through the same Register
 * methods. After the stored sorting layers are read, FinishSortingLayers makes sure an entry with
 * ID 0 exists and records its position. Sorting values are distances from that position, so the
 * default layer is 0 and layers before it are negative.
 */
#include "Runtime/Scene/Managers/TagManager.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(TagManager)

IMPLEMENT_OBJECT_SERIALIZE_KIND(TagManager, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(TagManager, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(TagManager, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(TagManager, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(TagManager, StreamedBinaryWrite<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(TagManager, StreamedBinaryWrite<true>)
// Names hold no references.
void TagManager::VirtualRedirectTransfer(RemapPPtrTransfer&) {}

namespace
{
struct DefaultTag
{
    int number;
    const char* name;
};
// Registration order matters for duplicates; 7 comes before 6.
constexpr DefaultTag kDefaultTags[] = {{0, "Untagged"},   {1, "Respawn"},        {2, "Finish"}, {3, "EditorOnly"},
                                       {5, "MainCamera"}, {7, "GameController"}, {6, "Player"}};
// Slots 3, 6 and 7 get no name here, and reading registers layers only from kFirstUserLayer up, so
// it leaves them empty.
constexpr DefaultTag kDefaultLayers[] = {{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};

const char kDefaultSortingLayerName[] = "Default";

void LogPlain(const VelkaStr& message, int instanceID) { DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kLog, instanceID); }
}

void TagManager::Reset()
{
    Super::Reset();
    RegisterDefaultTagsAndLayers();
}

void TagManager::RegisterDefaultTagsAndLayers()
{
    // Everything is emptied first, since the Register methods keep what they find: leftover names
    // would block the defaults and log each as a duplicate.
    m_StringToTag.clear();
    m_TagToString.clear();
    m_StringToLayer.clear();
    for (VelkaStr& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();

    SortingLayerEntry defaultLayer;
    defaultLayer.name = kDefaultSortingLayerName;
    // Must be set explicitly, because a new entry starts with ID 1, not the 0 that marks the
    // default layer.
    defaultLayer.uniqueID = 0;
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayerIndex = 0;

    for (const DefaultTag& tag : kDefaultTags)
        RegisterTag(tag.number, tag.name);
    for (const DefaultTag& layer : kDefaultLayers)
        RegisterLayer(unsigned(layer.number), layer.name);
}

// The two directions are filled independently. If "Enemy" belongs to 20000 and is registered again
// for 20001, StringToTag still answers 20000, but TagToString names both numbers "Enemy".
void TagManager::RegisterTag(int tag, const VelkaStr& name)
{
    if (!m_StringToTag.emplace(name, tag).second && !name.empty())
        LogPlain("Default GameObject Tag: " + name + " already registered", GetInstanceID());
    if (!m_TagToString.emplace(tag, name).second)
        LogPlain("Default GameObject Tag for name: " + name + " already registered", GetInstanceID());
}

void TagManager::RegisterLayer(unsigned layer, const VelkaStr& name)
{
    // Numbers of 32 and up are dropped without a message; the check also guards the array access
    // below.
    if (layer >= unsigned(kLayerCount))
        return;
    if (!m_StringToLayer.emplace(name, int(layer)).second && !name.empty())
        LogPlain("Default GameObject BitMask: " + name + " already registered", GetInstanceID());
    // An empty slot counts as free, so registering an empty name leaves it open for a later one.
    if (m_LayerNames[layer].empty())
        m_LayerNames[layer] = name;
    else
        LogPlain("Default GameObject BitMask for name: " + name + " already registered", GetInstanceID());
}

// Numbers are given by position among the non-empty names: "Enemy", "", "Boss" become 20000 and
// 20001. A duplicate name still uses up a number, so the tags after it keep theirs.
void TagManager::RegisterUserTags(const std::vector<VelkaStr>& tags)
{
    int next = kFirstUserTag;
    for (const VelkaStr& name : tags)
        if (!name.empty())
            RegisterTag(next++, name);
}

VelkaStr TagManager::TagToString(int tag) const
{
    auto it = m_TagToString.find(tag);
    return it != m_TagToString.end() ? it->second : VelkaStr();
}

int TagManager::StringToTag(const VelkaStr& name) const
{
    auto it = m_StringToTag.find(name);
    return it != m_StringToTag.end() ? it->second : -1;
}

VelkaStr TagManager::LayerToString(unsigned layer) const
{
    // The parameter is unsigned, so a negative int passed by a caller turns into a large number
    // and is caught here too.
    if (layer >= unsigned(kLayerCount))
    {
        VELKA_ERROR_RETURN("Layer index out of bounds", VelkaStr());
    }
    return m_LayerNames[layer];
}

int TagManager::StringToLayer(const VelkaStr& name) const
{
    auto it = m_StringToLayer.find(name);
    return it != m_StringToLayer.end() ? it->second : -1;
}

// An existing entry with ID 0 is left where it is, and the index is not updated in that case;
// FinishSortingLayers searches for it afterwards. A new entry goes to the front, which moves the
// others up by one.
void TagManager::AddDefaultSortingLayer()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == 0)
            return;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = kDefaultSortingLayerName;
    defaultLayer.uniqueID = 0;
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    m_DefaultSortingLayerIndex = 0;
}

// The default layer may stand anywhere in the stored list. With IDs 7, 0, 9 the index becomes 1,
// so layer 7 sorts at -1 and layer 9 at 1. If several entries have ID 0, the first counts.
void TagManager::FinishSortingLayers()
{
    AddDefaultSortingLayer();
    m_DefaultSortingLayerIndex = 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayerIndex = int(i);
            break;
        }
}

// An unknown ID gives 0 as well and so sorts with the default layer; IsSortingLayerUniqueIDValid
// tells the two apart.
int TagManager::GetSortingLayerValueFromUniqueID(uint32_t id) const
{
    if (id == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == id)
            return int(i) - m_DefaultSortingLayerIndex;
    return 0;
}

// Names need not be unique, and the first match in list order decides. Empty and unknown names
// give the default layer's value.
int TagManager::GetSortingLayerValueFromName(const VelkaStr& name) const
{
    if (name.empty())
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].name == name)
            return int(i) - m_DefaultSortingLayerIndex;
    return 0;
}

// A result of 0 can mean the default layer, an empty name or an unknown one.
uint32_t TagManager::GetSortingLayerUniqueIDFromName(const VelkaStr& name) const
{
    if (name.empty())
        return 0;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.name == name)
            return entry.uniqueID;
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t id) const
{
    if (id == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == id)
            return true;
    return false;
}

VelkaStr TagManager::GetSortingLayerNameFromUniqueID(uint32_t id) const
{
    // ID 0 gets the fixed name even if its stored entry is called something else. Looking that
    // name up again still gives ID 0 when no entry bears it, since unknown names answer 0.
    if (id == 0)
        return kDefaultSortingLayerName;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == id)
            return entry.name;
    return "<unknown layer>";
}

TagManager* GetTagManagerPtr() { return static_cast<TagManager*>(GetManagerPtrFromContext(ManagerContext::kTagManager)); }

// Requires the manager to be in the context, as the pointer is not checked.
TagManager& GetTagManager() { return *GetTagManagerPtr(); }
