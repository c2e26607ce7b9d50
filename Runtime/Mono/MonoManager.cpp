/*
 * Loads the engine and script assemblies once per process and answers class lookups from their
 * images. Waking the manager starts the load: a first pass loads the engine assembly, a second the
 * script assemblies whose files exist, and then the class tables are rebuilt and the script assets
 * resolve their classes. Names and images are parallel arrays, so an index means the same assembly
 * in both, and a null image means not loaded. File-level variables hold the process-wide load
 * state and a pointer into the current manager's vtable array, which has to be reset whenever that
 * array goes away.
 */
#include "Runtime/Mono/MonoManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAssemblyAPI.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr int kMonoBehaviourClassID = 114;
constexpr int kMonoScriptClassID = 115;
constexpr int kBridgeErrorMode = kLog | kBridgeError;
constexpr int kNotAttachedMode = kError | 0x40000;

// Borrowed pointer into a manager's m_ClassIDToVTable, null while no table is built. Code that
// clears or frees that vector must reset this first, or readers would follow freed memory.
MonoVTable* const* s_ClassIDToVTable = nullptr;
// Stays -1 until a manager is constructed with the runtime loaded.
int s_ClassUserDataOffset = -1;
// Assemblies load once per process; a later reload reports and keeps them.
bool s_AssembliesLoadedInProcess = false;
// Result of the one load, handed back to later reload requests, also those made through another
// manager object.
AssemblyLoadFailure s_ProcessLoadResult = kAssembliesLoaded;

uint64_t MonotonicNanoseconds()
{
    // The steady clock is not moved by changes of the system time, so the difference of two
    // readings is a true duration.
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The classes every script derives from or the engine binds to. An image
// in the engine's place without them is another assembly that happens to
// load (the game's, the core library): with it no script could run.
const char* const kEngineAssemblyClasses[] = {"Object", "Component", "Behaviour", "MonoBehaviour", "ScriptableObject"};

// The first of the engine's classes the image lacks; null when it has them all.
const char* MissingEngineClass(MonoImage* image)
{
    // Stops at the first gap in list order: an image with just Object and Component gives
    // "Behaviour".
    for (const char* name : kEngineAssemblyClasses)
        if (scripting_class_from_name(image, "VelkaEngine", name) == nullptr)
            return name;
    return nullptr;
}

void InvokeClassLibraryInitializer()
{
    // The initializer is optional: without the class or its static Init nothing is run or
    // reported. An exception thrown by it is logged, and the load goes on.
    MonoClass* klass = scripting_class_from_assembly_name("VelkaEngine.dll", "VelkaEngine", "ClassLibraryInitializer");
    ScriptingMethodMono init =
        klass != nullptr ? FindScriptingMethod(klass, "Init", 0, kScriptingStaticMethodsOnly) : ScriptingMethodMono();
    if (init.IsNull())
        return;
    MonoObject* exception = nullptr;
    scripting_method_invoke(init, nullptr, nullptr, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, VelkaStr());
}

void DropCachedScriptingObjects()
{
    // The objects are gathered before the first wrapper is dropped, so the setters, which may be
    // overridden, do not run during the search itself.
    ObjectArray<Object*> objects;
    Object::FindObjectsOfType(CLASS_ID(Object), objects);
    for (Object* object : objects)
        if (object->GetCachedScriptingObject() != nullptr)
            object->SetCachedScriptingObject(nullptr);
}
}

Object* MonoManager::PRODUCE(MemLabelId label, ObjectCreationMode mode) { return ObjectProducer<MonoManager>::Produce(label, mode); }

void MonoManager::RegisterClass()
{
    // The base class goes first, because the registration below names its class ID as the parent.
    if (Object::ClassIDToRTTI(Super::GetClassIDStatic()) == nullptr)
        Super::RegisterClass();
    Object::RegisterClass(CLASS_ID(MonoManager), Super::GetClassIDStatic(), "MonoManager", int(sizeof(MonoManager)), &MonoManager::PRODUCE,
                          MonoManager::IsAbstract(), MonoManager::IsSealedClass());
}

// Scripts need their component: registering the scripting manager brings
// the script component (class 114) and with it the scripting bridges.
void RegisterClass_MonoManager()
{
    RegisterInitializeClassCallback(CLASS_ID(MonoManager), &MonoManager::RegisterClass, nullptr, nullptr, nullptr);
}
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoManager, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoManager, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoManager, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoManager, RemapPPtrTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoManager, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoManager, StreamedBinaryWrite<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(MonoManager, StreamedBinaryWrite<true>)

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    MonoScriptManager::Scripts& set = m_MonoScriptManager.GetScripts();
    // Elements of a set are const and cannot be transferred in place, so the references travel
    // through a vector. When writing, it has the set's order.
    std::vector<PPtr<MonoScript>> scripts(set.begin(), set.end());
    transfer.TransferWithTypeString(scripts, "m_Scripts", "set");
    // Reading and remapping may change the references, so the ordered set
    // is made again from what the transfer left.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        // Null references are dropped, and two references that a remap turned into the same one
        // collapse into a single entry.
        set.clear();
        for (const PPtr<MonoScript>& script : scripts)
            if (!script.IsNull())
                set.insert(script);
    }
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    // Data of version 1 kept further assemblies in a list of their own, merged here. Names
    // {"a.dll", "b.dll", "Game.dll"} with custom {"X.dll", "Game.dll", "X.dll"} become
    // {"VelkaEngine.dll", "", "Game.dll", "X.dll"}: the first two slots are overwritten, the
    // custom names are sorted and made unique, and just the new one is appended.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        if (m_AssemblyNames.size() > 1)
        {
            m_AssemblyNames[0] = "VelkaEngine.dll";
            // Blanked rather than erased, so that the names after it keep their indices.
            m_AssemblyNames[1] = VelkaStr();
        }
        std::vector<VelkaStr> custom;
        transfer.TransferWithTypeString(custom, "m_CustomDlls", "set");
        std::sort(custom.begin(), custom.end());
        custom.erase(std::unique(custom.begin(), custom.end()), custom.end());
        for (const VelkaStr& name : custom)
            if (std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), name) == m_AssemblyNames.end())
                m_AssemblyNames.push_back(name);
    }
}

MonoClass* FindClassInLoadedAssemblies(const VelkaStr& assembly, const VelkaStr& nameSpace, const VelkaStr& name)
{
    // The flag is raised at the start of the load, so lookups made by script assets while the load
    // finishes already pass. Note that the arguments run assembly, namespace, name here and the
    // other way round in the member below.
    if (!s_AssembliesLoadedInProcess)
        return nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetMonoClassWithAssemblyName(name.c_str(), nameSpace.c_str(), assembly.c_str()) : nullptr;
}

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode) : ScriptingManager(label, mode)
{
    // The runtime's entry points are null until the library is loaded, so the offset can be asked
    // for only then.
    if (IsMonoRuntimeLoaded())
        s_ClassUserDataOffset = scripting_class_get_userdata_offset();
    CleanupClassIDMaps();
}

MonoManager::~MonoManager()
{
    // Resets the shared pointer only when it points into this manager's vector; destroying another
    // manager leaves the current table published.
    if (s_ClassIDToVTable != nullptr && !m_ClassIDToVTable.empty() && s_ClassIDToVTable == m_ClassIDToVTable.data())
        s_ClassIDToVTable = nullptr;
}

void MonoManager::MainThreadCleanup()
{
    if (!m_ClassIDToVTable.empty() && s_ClassIDToVTable == m_ClassIDToVTable.data())
        s_ClassIDToVTable = nullptr;
    Super::MainThreadCleanup();
}

void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Lookups during the load go through slot 5, which the manager table
    // binds only after every manager woke. A manager woken after the one
    // load of the process leaves the loaded one in place.
    if (!s_AssembliesLoadedInProcess && IsMonoRuntimeLoaded())
        SetManagerPtrInContext(ManagerContext::kMonoManager, this);
    // The result is not looked at here; LoadScriptAssembliesAtStartup later reads the stored one
    // instead of loading again.
    ReloadAssembly();
}

AssemblyLoadFailure MonoManager::ReloadAssembly()
{
    // This exit does not set the process flag, so a call made after the runtime is loaded can
    // still do the real load.
    if (!IsMonoRuntimeLoaded())
    {
        ErrorString("Cannot load the script assemblies: the scripting runtime is not loaded");
        m_LoadResult = kEngineAssembliesFailed;
        return m_LoadResult;
    }
    if (s_AssembliesLoadedInProcess)
    {
        VELKA_ERROR_RETURN("Reload Assembly may not be called multiple times in the player", s_ProcessLoadResult);
    }
    // Raised before any work. A nested call is thus refused, and a load that fails uses up the
    // process's single attempt as well.
    s_AssembliesLoadedInProcess = true;
    DomainReloadingData data;
    AssemblyLoadFailure result = BeginReloadAssembly(data);
    // Without the engine assembly the second pass makes no sense and is skipped. A failed script
    // assembly, by contrast, is found inside that pass and reported after the tables are built.
    if (result != kEngineAssembliesFailed)
        result = EndReloadAssembly(data, GetAvailableDllAssemblyMask());
    m_LoadResult = result;
    m_LoadedOnce = true;
    s_ProcessLoadResult = result;
    return result;
}

AssemblyLoadFailure MonoManager::BeginReloadAssembly(DomainReloadingData& data)
{
    printf_console("Begin MonoManager ReloadAssembly\n");
    if (PreloadManager* preload = GetPreloadManagerPtr())
    {
        // Loading must be idle before wrappers and images are dropped below, as operations in
        // flight could still be using them. They are waited for first, then the preload manager is
        // stopped.
        preload->WaitForAllAsyncOperationsToComplete();
        preload->Stop();
    }
    data.startTicks = MonotonicNanoseconds();
    if (!m_AssemblyImages.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");

    // Script components keep no managed instance across a load; their
    // release comes with the script-component class.
    ObjectArray<int> behaviours;
    Object::FindInstanceIDsOfType(kMonoBehaviourClassID, behaviours);
    data.behaviours.assign(behaviours.begin(), behaviours.end());
    DropCachedScriptingObjects();

    // The common classes hold pointers taken from the images, so they are cleared before the image
    // slots.
    ClearCommonClasses(m_CommonClasses);
    for (size_t i = m_AssemblyImages.size(); i-- > 0;)
        m_AssemblyImages[i] = nullptr;

    // Set before the first assembly is opened, so the engine assembly is already loaded with it in
    // place.
    scripting_configure_security(&PlatformAssemblyCallback);
    const bool failed = LoadAssemblies(GetSystemAssemblyMask(true));
    // A collection up to the oldest generation, run whether or not the load succeeded, after the
    // wrappers were let go above.
    scripting_gc_collect(scripting_gc_max_generation());
    if (failed)
    {
        // Leaves no half-loaded state behind: with the engine slot and the class maps empty, later
        // class lookups find nothing instead of stale pointers.
        for (size_t i = 0; i < m_AssemblyImages.size() && i < size_t(kFirstScriptAssembly); ++i)
            m_AssemblyImages[i] = nullptr;
        CleanupClassIDMaps();
        return kEngineAssembliesFailed;
    }
    return kAssembliesLoaded;
}

AssemblyLoadFailure MonoManager::EndReloadAssembly(const DomainReloadingData& data, const AssemblyMask& mask)
{
    // This mask includes slot 0 again, but LoadAssemblies skips a system slot that already has an
    // image, so the engine is neither reloaded nor initialized twice.
    const bool failed = LoadAssemblies(mask);
    // These steps run even when a script assembly failed, since the engine classes are usable. The
    // class tables come before the script assets, and the reload callbacks come last so that their
    // listeners find both ready.
    RebuildClassIDToScriptingClass();
    RebuildCommonMonoClasses();
    if (Object::FindAnyObjectOfType(kMonoBehaviourClassID))
        ErrorString("Object::FindAnyObjectOfType<MonoBehaviour> ()");
    // Script assets read from "mainData" with the manager woke before any
    // class could be found; they resolve now.
    ObjectArray<Object*> scripts;
    Object::FindObjectsOfType(kMonoScriptClassID, scripts, true);
    for (Object* object : scripts)
        if (MonoScript* script = dynamic_cast<MonoScript*>(object))
            script->Rebuild();
    GlobalCallbacks::Get().didReloadScriptingDomain.Invoke();
    // Nanoseconds to seconds: a difference of 1,500,000,000 prints as 1.500.
    const double seconds = double(MonotonicNanoseconds() - data.startTicks) / 1e9;
    printf_console("- Completed reload, in %6.3f seconds\n", seconds);
    return failed ? kScriptAssembliesFailed : kAssembliesLoaded;
}

// Returns true when at least one requested assembly failed, so false is the good result; an empty
// name list counts as no failure. A masked-out slot loses its image, while slots beyond the mask
// are left alone. The system mask {true, false} loads slot 0, clears slot 1 if present and does
// not touch slot 2.
bool MonoManager::LoadAssemblies(const AssemblyMask& mask)
{
    if (m_AssemblyNames.empty())
        return false;
    bool failed = false;
    bool engineLoaded = false;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        if (!mask[i])
        {
            if (i < m_AssemblyImages.size())
                m_AssemblyImages[i] = nullptr;
            continue;
        }
        // Grows with nulls up to this index, which keeps images and names aligned when slots were
        // skipped.
        if (m_AssemblyImages.size() < i + 1)
            m_AssemblyImages.resize(i + 1, nullptr);
        if (i < size_t(kFirstScriptAssembly))
        {
            if (m_AssemblyImages[i] != nullptr)
                continue;
            // Marks an attempt, not a success; the test after the loop also asks whether the image
            // is really there.
            engineLoaded = true;
        }
        // Cleared first, so that a refused name or failed load leaves null, which the check below
        // counts as a failure, and not an earlier image.
        m_AssemblyImages[i] = nullptr;
        const VelkaStr path = GetAssemblyPath(int(i));
        // A name from the file that would leave "Managed" is never read.
        if (IsLoadableAssemblyName(m_AssemblyNames[i]))
            m_AssemblyImages[i] = scripting_assembly_get_image(LoadAssemblyFromPath(path));
        if (i == size_t(kEngineAssembly) && m_AssemblyImages[i] != nullptr)
            if (const char* missing = MissingEngineClass(m_AssemblyImages[i]))
            {
                const char* name = scripting_image_get_name(m_AssemblyImages[i]);
                printf_console("%s is not the engine assembly: its image \"%s\" has no class VelkaEngine.%s\n", path.c_str(),
                               name != nullptr ? name : "", missing);
                // Dropping the image sends a wrong assembly down the same failure path as a
                // missing file.
                m_AssemblyImages[i] = nullptr;
            }
        if (m_AssemblyImages[i] == nullptr)
        {
            failed = true;
            DebugStringToFile(Format("Loading script assembly \"%s\" failed!", path.c_str()).c_str(), 0, __FILE__, __LINE__,
                              kBridgeErrorMode);
        }
    }
    if (engineLoaded && GetEngineImage() != nullptr)
    {
        // Reached only in the pass that filled the engine slot. The image is handed to the
        // scripting layer before managed initialization code runs.
        SetScriptingEngineImage(GetEngineImage());
        InvokeClassLibraryInitializer();
    }
    return failed;
}

AssemblyMask MonoManager::GetSystemAssemblyMask(bool load)
{
    // Two slots, of which the second is never requested, so LoadAssemblies clears any image held
    // there.
    AssemblyMask mask(2, false);
    mask[0] = load;
    return mask;
}

AssemblyMask MonoManager::GetAvailableDllAssemblyMask() const
{
    AssemblyMask mask(m_AssemblyNames.size(), false);
    if (!mask.empty())
        mask[0] = true;
    // A script assembly whose file is absent is left out of the mask, so it is skipped silently
    // and does not make the load fail. Slot 0 is requested without a file check.
    for (size_t i = kFirstScriptAssembly; i < m_AssemblyNames.size(); ++i)
        mask[i] = IsLoadableAssemblyName(m_AssemblyNames[i]) && IsFileCreated(GetAssemblyPath(int(i)).c_str());
    return mask;
}

bool MonoManager::IsLoadableAssemblyName(const VelkaStr& name)
{
    // A zero byte is refused because functions that take a C string would see a shorter name than
    // the one tested here. "Game.dll" passes; "sub/Game.dll", "../Game.dll" and even "a..dll" do
    // not.
    if (name.empty() || name.find('\0') != VelkaStr::npos)
        return false;
    return name.find('/') == VelkaStr::npos && name.find('\\') == VelkaStr::npos && name.find("..") == VelkaStr::npos;
}

VelkaStr MonoManager::GetAssemblyPath(int index) const
{
    if (index < 0 || size_t(index) >= m_AssemblyNames.size())
        return VelkaStr();
    // "Game.dll" gives "Managed/Game.dll", a relative path that LoadAssemblyFromPath makes
    // absolute. An index out of range gives an empty string.
    return "Managed/" + m_AssemblyNames[size_t(index)];
}

MonoAssembly* MonoManager::GetAssembly(int index) const
{
    if (index < 0 || size_t(index) >= m_AssemblyImages.size())
        return nullptr;
    return scripting_image_get_assembly(m_AssemblyImages[size_t(index)]);
}

int MonoManager::GetAssemblyIndexFromImage(MonoImage* image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return int(i);
    return -1;
}

VelkaStr MonoManager::GetAssemblyName(int index) const
{
    // Answers only for a loaded assembly: a name whose image is null gives an empty string, unlike
    // GetAssemblyPath, which needs just the name.
    if (index < 0 || size_t(index) >= m_AssemblyImages.size() || size_t(index) >= m_AssemblyNames.size() ||
        m_AssemblyImages[size_t(index)] == nullptr)
        return VelkaStr();
    return m_AssemblyNames[size_t(index)];
}

VelkaStr MonoManager::GetAssemblyIdentifierFromImage(MonoImage* image) const
{
    // Null is kept away from the index search, where it would match the first empty slot and
    // return the name of an assembly that is not loaded.
    const int index = image != nullptr ? GetAssemblyIndexFromImage(image) : -1;
    return index >= 0 && size_t(index) < m_AssemblyNames.size() ? m_AssemblyNames[size_t(index)] : VelkaStr();
}

int MonoManager::GetAssemblyIndexFromAssemblyName(const VelkaStr& name) const
{
    // Exact, case-sensitive match, first slot wins. The index does not tell whether the assembly
    // is loaded; callers check the image themselves.
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (m_AssemblyNames[i] == name)
            return int(i);
    return -1;
}

void MonoManager::UnloadScriptAssemblies()
{
    // Only the image slots are emptied. The names stay, so a later LoadAssemblies can fill the
    // same indices.
    for (size_t i = kFirstScriptAssembly; i < m_AssemblyImages.size(); ++i)
        m_AssemblyImages[i] = nullptr;
}

void MonoManager::UnloadSystemAssemblies()
{
    for (size_t i = 0; i < m_AssemblyImages.size() && i < size_t(kFirstScriptAssembly); ++i)
        m_AssemblyImages[i] = nullptr;
}

bool MonoManager::IsThisFileAnAssemblyThatCouldChange(const VelkaStr& path) const
{
    // Both sides become absolute paths with forward slashes before they are compared, so
    // "Managed\Game.dll" and "Managed/Game.dll" match. Letter case still counts, and the system
    // assemblies are not considered.
    auto normalized = [](const VelkaStr& text) {
        VelkaStr absolute = PathToAbsolutePath(text.c_str());
        std::replace(absolute.begin(), absolute.end(), '\\', '/');
        return absolute;
    };
    const VelkaStr wanted = normalized(path);
    for (size_t i = kFirstScriptAssembly; i < m_AssemblyNames.size(); ++i)
        if (normalized(GetAssemblyPath(int(i))) == wanted)
            return true;
    return false;
}

// ---------------------------------------------------------------- behaviours of reloaded scripts

void MonoManager::RemoveBehavioursFromManager(const std::vector<int>& instanceIDs)
{
    for (int instanceID : instanceIDs)
    {
        // IDs whose object is gone or is no script component give null and are skipped.
        MonoBehaviour* behaviour = ToMonoBehaviour(InstanceIDToObjectUnchecked(instanceID));
        if (behaviour == nullptr)
            continue;
        // The added flag is cleared with the removal, so a later deactivation
        // cannot remove (and disable) the behaviour a second time.
        if (behaviour->IsAddedToManager())
            behaviour->UpdateEnabledState(false);
        else
            // Only scripts that live outside the managers (asset scripts,
            // enabled when they woke) are disabled here: a component left
            // out of its managers had its OnDisable when it left them.
            behaviour->WillUnloadAsAssetScript();
    }
}

MonoClass* MonoManager::GetBuiltinMonoClass(const char* name, const char* nameSpace, bool optional) const
{
    // Searches the engine image alone, so before the engine is loaded every lookup gives null.
    // That is reported as an error unless the caller passes optional.
    MonoImage* engine = GetEngineImage();
    MonoClass* klass = engine != nullptr ? scripting_class_from_name(engine, nameSpace, name) : nullptr;
    if (klass == nullptr && !optional)
        ErrorString(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", name).c_str());
    return klass;
}

MonoClass* MonoManager::GetMonoClass(const char* name, const char* nameSpace) const
{
    // The core library is asked first, then the images by index. A type found there hides one of
    // the same full name in a script assembly, and the engine assembly goes before the scripts.
    if (MonoClass* klass = scripting_class_from_name(scripting_get_corlib(), nameSpace, name))
        return klass;
    for (MonoImage* image : m_AssemblyImages)
        if (image != nullptr)
            if (MonoClass* klass = scripting_class_from_name(image, nameSpace, name))
                return klass;
    return nullptr;
}

MonoClass* MonoManager::GetMonoClassCaseInsensitive(const char* name, const char* nameSpace) const
{
    // Unlike GetMonoClass, this does not search the core library.
    for (MonoImage* image : m_AssemblyImages)
        if (image != nullptr)
            if (MonoClass* klass = scripting_class_from_name_case(image, nameSpace, name))
                return klass;
    return nullptr;
}

std::vector<MonoClass*> MonoManager::GetMonoClassesCaseInsensitive(const char* name) const
{
    // Gives at most one class per image, in slot order, so the same name in two assemblies yields
    // two entries.
    std::vector<MonoClass*> classes;
    for (MonoImage* image : m_AssemblyImages)
        if (image != nullptr)
            if (MonoClass* klass = scripting_class_from_name_case(image, "", name))
                classes.push_back(klass);
    return classes;
}

MonoClass* MonoManager::GetMonoClassWithAssemblyName(const char* name, const char* nameSpace, const char* assembly) const
{
    if (name == nullptr || nameSpace == nullptr || assembly == nullptr)
        return nullptr;
    MonoImage* image = nullptr;
    // The core library is not held in the image slots and is recognised by its file name.
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        image = scripting_get_corlib();
    else if (const int index = GetAssemblyIndexFromAssemblyName(assembly); index >= 0)
        image = size_t(index) < m_AssemblyImages.size() ? m_AssemblyImages[size_t(index)] : nullptr;
    else
    {
        // Names outside the list are looked up among the assemblies the runtime has already
        // loaded, by display name without ".dll". "Velka.UI.dll" becomes "Velka.UI"; "System.Core"
        // stays, as its last part is not "dll"; in "lib.v2/Core" the dot lies before the slash and
        // is ignored. A listed assembly that is not loaded does not come here and gives null.
        VelkaStr display = assembly;
        const size_t slash = display.rfind('/');
        const size_t dot = display.rfind('.');
        if (dot != VelkaStr::npos && (slash == VelkaStr::npos || dot > slash) && display.compare(dot + 1, VelkaStr::npos, "dll") == 0)
            display.erase(dot);
        image = scripting_assembly_get_image(scripting_assembly_loaded_by_display_name(display.c_str()));
    }
    return image != nullptr ? scripting_class_from_name(image, nameSpace, name) : nullptr;
}

void MonoManager::RebuildClassIDToScriptingClass()
{
    ScriptingManager::RebuildClassIDToScriptingClass();
    m_ClassIDToVTable.assign(m_ClassIDToClass.size(), nullptr);
    // Taken after assign, which may move the storage. The vector must keep its size from here on,
    // or the published pointer goes stale.
    s_ClassIDToVTable = m_ClassIDToVTable.empty() ? nullptr : m_ClassIDToVTable.data();
    // Class IDs without a managed class keep a null vtable.
    for (size_t id = 0; id < m_ClassIDToClass.size(); ++id)
        if (m_ClassIDToClass[id] != nullptr)
            m_ClassIDToVTable[id] = scripting_class_vtable(m_ClassIDToClass[id]);
}

void MonoManager::RebuildCommonMonoClasses()
{
    FillCommonClasses(m_CommonClasses);
    const ScriptingMethodMono setProjectFolder = m_CommonClasses.SetProjectFolder;
    if (setProjectFolder.IsNull())
        return;
    VelkaStr folder = GetFileSystem() != nullptr ? GetFileSystem()->GetCurrentDirectory() : VelkaStr();
    // The managed side gets the folder with a trailing slash, "/game" as "/game/"; an unknown
    // folder stays empty instead of turning into the root.
    if (!folder.empty())
        folder += "/";
    // Checked before the managed string is created, since a thread must be attached to the runtime
    // to allocate managed objects.
    if (scripting_thread_current() == nullptr)
    {
        VELKA_LOG_RETURN("Thread is not attached to scripting runtime", kNotAttachedMode, );
    }
    void* arguments[] = {scripting_string_from_engine_string(folder)};
    MonoObject* exception = nullptr;
    scripting_method_invoke(setProjectFolder, nullptr, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, VelkaStr());
}

MonoObject* MonoManager::CreateScriptingObjectForClassID(int classID) const
{
    return scripting_object_new_alloc_specific(GetClassIDVTable(classID));
}

void MonoManager::CleanupClassIDMaps()
{
    m_ClassIDToClass.clear();
    m_ScriptingClassToClassID.clear();
    // Must come before the vector is cleared: once it is empty, this test could no longer
    // recognise the shared pointer as its own.
    if (!m_ClassIDToVTable.empty() && s_ClassIDToVTable == m_ClassIDToVTable.data())
        s_ClassIDToVTable = nullptr;
    m_ClassIDToVTable.clear();
    ClearCommonClasses(m_CommonClasses);
}

MonoAssembly* LoadAssemblyFromPath(const VelkaStr& path, const VelkaStr* bytes)
{
    const VelkaStr absolute = PathToAbsolutePath(path.c_str());
    // Declared outside the branch because bytes may point to it until the image has been opened.
    VelkaStr read;
    if (bytes == nullptr)
    {
        if (!ReadStringFromFile(&read, absolute.c_str()))
            return nullptr;
        bytes = &read;
    }
    int status = 0;
    // The runtime takes a 32-bit size, so larger data is refused rather than cut by the cast. In
    // that case status is still 0, which is why the null image is tested as well.
    MonoImage* image = bytes->size() <= std::numeric_limits<uint32_t>::max()
                           ? scripting_image_open_from_data(bytes->data(), uint32_t(bytes->size()), absolute.c_str(), &status)
                           : nullptr;
    if (status != 0 || image == nullptr)
    {
        printf_console("Failed loading assembly %s\n", path.c_str());
        return nullptr;
    }
    printf_console("Loading %s into Velka Child Domain\n", absolute.c_str());
    MonoAssembly* assembly = scripting_assembly_load_from_image(image, absolute.c_str(), &status);
    // Gives back the reference from opening the image, on success and failure alike; a loaded
    // assembly keeps its image by itself.
    scripting_image_close(image);
    if (status != 0 || assembly == nullptr)
    {
        printf_console("Failed loading assembly '%s'\n", path.c_str());
        return nullptr;
    }
    return assembly;
}

// Null when the context slot is empty or holds a manager of another type.
MonoManager* GetMonoManagerPtr() { return dynamic_cast<MonoManager*>(GetManagerPtrFromContext(ManagerContext::kMonoManager)); }

// The caller must know that the manager exists; where it may not, use GetMonoManagerPtr and test
// the result.
MonoManager& GetMonoManager() { return *GetMonoManagerPtr(); }

// The table is replaced by a rebuild and dropped with its manager, so fetch the pointer anew
// rather than keeping it.
MonoVTable* const* GetClassIDToVTableTable() { return s_ClassIDToVTable; }
int GetMonoClassUserDataOffset() { return s_ClassUserDataOffset; }

bool LoadScriptAssembliesAtStartup()
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
    {
        VELKA_ERROR_RETURN("The MonoManager is missing: the script assemblies cannot be loaded", false);
    }
    // Normally waking the manager has already loaded the assemblies and the stored result is
    // reused; otherwise the load happens now.
    const AssemblyLoadFailure result = manager->HasLoadedAssemblies() ? manager->GetLoadResult() : manager->ReloadAssembly();
    // Only a missing engine assembly stops the start-up; with failed script assemblies the result
    // is still true.
    return result != kEngineAssembliesFailed;
}

MonoClass* GetBuiltinMonoClass(const char* name, bool optional) { return GetBuiltinMonoClass(name, "VelkaEngine", optional); }

MonoClass* GetBuiltinMonoClass(const char* name, const char* nameSpace, bool optional)
{
    if (MonoManager* manager = GetMonoManagerPtr())
        return manager->GetBuiltinMonoClass(name, nameSpace, optional);
    // Without a manager the outcome matches that of a class not found: an error unless optional,
    // then null.
    if (!optional)
        ErrorString(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", name).c_str());
    return nullptr;
}
