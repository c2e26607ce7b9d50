#pragma once
// MonoManager (class 116, slot 5): the scripting manager that owns the
// game's managed assemblies. "mainData" names them; waking the manager
// loads them, the engine's own assembly first, then every script assembly
// that exists under "Managed", rebuilds the class tables and the common
// classes, and answers class lookups by name in them. Assemblies load once
// per process.
//
// Threading: main thread; loading first waits for the loading thread and
// stops it.
// Ownership: images and assemblies belong to the runtime; the manager keeps
// references by assembly index (0 the engine, 1 reserved, 2.. the scripts).
// Errors: a failed load is logged with the assembly's path and reported by
// the result; a failed engine assembly leaves every class table empty. The
// player ends its start-up when the engine assembly fails
// (LoadScriptAssembliesAtStartup).
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/ScriptingManager.h"

enum AssemblyLoadFailure : int
{
    kAssembliesLoaded = 0,
    kScriptAssembliesFailed = 1,
    kEngineAssembliesFailed = 2,
};

// Bit i selects assembly index i.
using AssemblyMask = std::vector<bool>;

struct DomainReloadingData
{
    std::vector<int> behaviours; // script components found at the start
    uint64_t startTicks = 0;     // monotonic clock, nanoseconds
};

class MonoManager : public ScriptingManager
{
    REGISTER_DERIVED_CLASS(MonoManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kEngineAssembly = 0,
        kReservedAssembly = 1,
        kFirstScriptAssembly = 2,
    };

    MonoManager(MemLabelId label, ObjectCreationMode mode);
    ~MonoManager() override;

    void MainThreadCleanup() override;
    // Loads the assemblies (whatever the mode); the result is kept.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Once per process: a second call logs its error and leaves the loaded
    // assemblies and tables as they are, answering the first result.
    AssemblyLoadFailure ReloadAssembly();
    AssemblyLoadFailure BeginReloadAssembly(DomainReloadingData& data);
    AssemblyLoadFailure EndReloadAssembly(const DomainReloadingData& data, const AssemblyMask& mask);
    // True when an assembly of the mask failed to load.
    bool LoadAssemblies(const AssemblyMask& mask);
    bool HasLoadedAssemblies() const { return m_LoadedOnce; }
    AssemblyLoadFailure GetLoadResult() const { return m_LoadResult; }

    static AssemblyMask GetSystemAssemblyMask(bool load);
    // Engine bit set, reserved bit clear, script bits set for files that
    // exist. A name that would leave "Managed" (a separator, "..") or that
    // holds a NUL byte is never loaded.
    AssemblyMask GetAvailableDllAssemblyMask() const;
    // "Managed/<name>", relative to the file system's base folder.
    VelkaStr GetAssemblyPath(int index) const;
    static bool IsLoadableAssemblyName(const VelkaStr& name);

    MonoAssembly* GetAssembly(int index) const;
    MonoImage* GetEngineImage() const { return m_AssemblyImages.empty() ? nullptr : m_AssemblyImages[0]; }
    int GetAssemblyIndexFromImage(MonoImage* image) const;
    VelkaStr GetAssemblyName(int index) const;
    VelkaStr GetAssemblyIdentifierFromImage(MonoImage* image) const;
    int GetAssemblyIndexFromAssemblyName(const VelkaStr& name) const;
    int GetAssemblyCount() const { return int(m_AssemblyNames.size()); }
    const std::vector<VelkaStr>& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(const std::vector<VelkaStr>& names) { m_AssemblyNames = names; }
    void UnloadScriptAssemblies();
    void UnloadSystemAssemblies();
    bool IsThisFileAnAssemblyThatCouldChange(const VelkaStr& path) const;
    // Before the scripts' assemblies are replaced: each script component of
    // the list (loaded when it is not in memory) that is in its managers
    // leaves them, with its OnDisable; an asset script, which never joins
    // them, gets its OnDisable calls instead. Other IDs are skipped.
    void RemoveBehavioursFromManager(const std::vector<int>& instanceIDs);

    // Lookups by name; none raises a managed exception.
    MonoClass* GetBuiltinMonoClass(const char* name, const char* nameSpace, bool optional) const;
    MonoClass* GetBuiltinMonoClass(const char* name, bool optional) const { return GetBuiltinMonoClass(name, "VelkaEngine", optional); }
    MonoClass* GetMonoClass(const char* name, const char* nameSpace) const;
    MonoClass* GetMonoClassCaseInsensitive(const char* name, const char* nameSpace) const;
    std::vector<MonoClass*> GetMonoClassesCaseInsensitive(const char* name) const;
    MonoClass* GetMonoClassWithAssemblyName(const char* name, const char* nameSpace, const char* assembly) const;

    void RebuildClassIDToScriptingClass() override;
    void RebuildCommonMonoClasses() override;
    // A new managed object of the class ID's class (no constructor), or null.
    MonoObject* CreateScriptingObjectForClassID(int classID) const;
    MonoVTable* GetClassIDVTable(int classID) const
    {
        return uint32_t(classID) < m_ClassIDToVTable.size() ? m_ClassIDToVTable[uint32_t(classID)] : nullptr;
    }
    void CleanupClassIDMaps();

private:
    std::vector<MonoImage*> m_AssemblyImages;
    std::vector<VelkaStr> m_AssemblyNames;
    std::vector<MonoVTable*> m_ClassIDToVTable;
    AssemblyLoadFailure m_LoadResult = kAssembliesLoaded;
    bool m_LoadedOnce = false;
};

// Reads and loads through the runtime: the path made absolute, the bytes
// opened as an image under that path and loaded as an assembly (null on
// failure, with the console lines). bytes may be given directly.
MonoAssembly* LoadAssemblyFromPath(const VelkaStr& path, const VelkaStr* bytes = nullptr);

// The manager of slot 5 when it is a MonoManager, else null.
MonoManager* GetMonoManagerPtr();
MonoManager& GetMonoManager();

// A class of the loaded script assemblies by assembly, namespace and name,
// through the MonoManager of slot 5: null until a manager of the process
// has begun loading the assemblies, and while there is no manager.
MonoClass* FindClassInLoadedAssemblies(const VelkaStr& assembly, const VelkaStr& nameSpace, const VelkaStr& name);

// The engine-wide view of the class-ID vtable table, for the wrapper
// factory; null while no table is built.
MonoVTable* const* GetClassIDToVTableTable();
// The runtime's class user-data offset as read at the manager's creation.
int GetMonoClassUserDataOffset();

// The player's start-up step after the global managers are loaded: the
// MonoManager of slot 5 has loaded the assemblies as it woke (it loads them
// now if it has not). False, with the reason logged, when there is no
// MonoManager or the engine assembly failed: the player cannot run scripts
// and must stop ("Failed to initialize player").
bool LoadScriptAssembliesAtStartup();

// The engine assembly's classes, through the MonoManager of slot 5 (null,
// with the missing-class message unless optional, when there is none).
MonoClass* GetBuiltinMonoClass(const char* name, bool optional = false);
MonoClass* GetBuiltinMonoClass(const char* name, const char* nameSpace, bool optional);

void RegisterClass_MonoManager();
