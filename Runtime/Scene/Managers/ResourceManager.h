#pragma once
// The catalogue behind loads by path (slot 12): assets under their stored
// paths, several per path, each with the objects it depends on. Answers
// path queries and loads an asset's dependencies, scripts first.
// Threading: main thread only; read-only after loading. The preload thread
// only ever sees finished instance-ID lists.
// Errors: unknown paths give empty ranges, assets without a record have no
// dependencies; nothing is logged. Dependency walks keep their own stack, so
// chains of any length read from a file cannot exhaust the thread's stack.
#include <map>
#include <string_view>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// Keys compare as byte strings (unsigned bytes, shorter prefix first);
// queries come as views of an already lower-cased path, so a lookup
// allocates nothing.
struct ResourcePathLess
{
    using is_transparent = void;
    bool operator()(const VelkaStr& a, const VelkaStr& b) const { return a < b; }
    bool operator()(const VelkaStr& stored, std::string_view query) const { return std::string_view(stored) < query; }
    bool operator()(std::string_view query, const VelkaStr& stored) const { return query < std::string_view(stored); }
};

using ResourceContainer = std::multimap<VelkaStr, PPtr<Object>, ResourcePathLess>;

// The container is stored as a "map" of "pair"; equal keys keep the order
// they were read in.
template<>
struct SerializeTraits<ResourceContainer>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(ResourceContainer& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};
template<>
struct ContainerElement<ResourceContainer>
{
    using type = std::pair<VelkaStr, PPtr<Object>>;
};

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(ResourceManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    using range = std::pair<ResourceContainer::const_iterator, ResourceContainer::const_iterator>;

    ResourceManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Listed assets do not keep each other loaded.
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // Entries whose key equals the path with A-Z lower-cased.
    range GetPathRange(std::string_view path) const;
    // The same for a path that has no A-Z left.
    range GetLoweredPathRange(std::string_view lowered) const { return m_Container.equal_range(lowered); }
    range GetAll() const { return {m_Container.begin(), m_Container.end()}; }
    // Appends the asset and, depth first in pre-order, everything it depends
    // on, each instance ID once.
    void GetDependencies(int instanceID, std::vector<int>& dependencies) const;
    // Loads every dependency of the asset (not the asset itself): first the
    // scripts of the whole dependency set, then the rest. False when the
    // asset has no dependency record, so nothing was loaded.
    bool PreloadDependencies(int instanceID) const;
    bool HasDependencies(int instanceID) const { return FindRecord(instanceID) != nullptr; }

    // For code that builds the catalogue in memory (tests, tools); lookups
    // need SortDependencies after the last AddDependency, as after a read.
    void AddResource(const VelkaStr& path, int instanceID);
    void AddDependency(int instanceID, const std::vector<int>& dependencies);
    void SortDependencies();
    const std::vector<ResourceManager_Dependency>& GetDependencyRecords() const { return m_DependentAssets; }

private:
    const ResourceManager_Dependency* FindRecord(int instanceID) const;
    void Visit(int instanceID, bool scriptsOnly) const;

    ResourceContainer m_Container;
    std::vector<ResourceManager_Dependency> m_DependentAssets;
};

// Whether a stored path lies at or under a requested folder path, ASCII
// letters compared without case: equal, or continuing with "/" after it. An
// empty request, or one ending with "/", takes every path it begins.
bool ResourcePathMatches(std::string_view storedPath, std::string_view requested);

ResourceManager& GetResourceManager();
ResourceManager* GetResourceManagerPtr();

void RegisterClass_ResourceManager();
