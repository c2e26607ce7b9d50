#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <algorithm>
#include <climits>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"

namespace
{
PersistentManager* s_PersistentManager = nullptr;
PersistentManager::BindBehaviourScriptFunction s_BindBehaviourScript = nullptr;

constexpr AwakeFromLoadMode kAwakeFromLoadFromFile = AwakeFromLoadMode(3);
constexpr const char* kResourceExtensions[kResourceImageCount] = {"resG", "res", "resS"};

VelkaStr ToLowerPath(const char* path)
{
    VelkaStr lower(path);
    for (char& c : lower)
        c = ToLowerASCII(c);
    return lower;
}

bool RemapLess(const std::pair<VelkaStr, VelkaStr>& entry, const char* path)
{
    return StrICmp(entry.first.c_str(), path) < 0;
}
} // namespace

PersistentManager& GetPersistentManager()
{
    return *s_PersistentManager;
}

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager;
}

PersistentManager* CreatePersistentManager(int cacheBlockCount)
{
    return VELKA_NEW_ALIGNED(PathTablePersistentManager, kMemManager, 16)(cacheBlockCount);
}

void DestroyPersistentManager()
{
    PersistentManager* manager = s_PersistentManager;
    if (manager != nullptr)
        VELKA_DELETE(manager, kMemManager);
}

void PersistentManager::SetBindBehaviourScriptFunction(BindBehaviourScriptFunction function)
{
    s_BindBehaviourScript = function;
}

namespace
{
PersistentManager::LoadedObjectsCheckFunction s_CheckLoadedObjects = nullptr;
}

void PersistentManager::SetLoadedObjectsCheckFunction(LoadedObjectsCheckFunction function)
{
    s_CheckLoadedObjects = function;
}

void PersistentManager::CheckLoadedObjects(AwakeFromLoadQueue& loaded)
{
    if (s_CheckLoadedObjects != nullptr)
        s_CheckLoadedObjects(loaded);
}

PersistentManager::PersistentManager(int cacheBlockCount)
    : m_Remapper(VELKA_NEW_ALIGNED(Remapper, kMemSerialization, 16)()), m_CacheBlockCount(cacheBlockCount)
{
    m_ThreadedObjectActivationQueue.set_empty_key(InstanceIdToObjectPtrHashMap::kEmptyKey);
    m_ThreadedObjectActivationQueue.set_deleted_key(InstanceIdToObjectPtrHashMap::kDeletedKey);
    s_PersistentManager = this;
    SetIPersistentManager(this);
}

PersistentManager::~PersistentManager()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = 0; i < m_Streams.size(); ++i)
            ReleaseStream(int(i), true);
        VELKA_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
        SafeBinaryRead::CleanupConverterTable();
    }
    if (GetIPersistentManager() == this)
        SetIPersistentManager(nullptr);
    if (s_PersistentManager == this)
        s_PersistentManager = nullptr;
}

void PersistentManager::AddStreamEntry()
{
    m_Streams.emplace_back();
    m_GlobalToLocalNameSpace.emplace_back();
    m_LocalToGlobalNameSpace.emplace_back();
}

void PersistentManager::ReleaseStream(int index, bool freeDestroyedList)
{
    StreamNameSpace& stream = m_Streams[size_t(index)];
    if (freeDestroyedList && stream.destroyedObjects != nullptr)
    {
        VELKA_DELETE(stream.destroyedObjects, kMemSerialization);
        stream.destroyedObjects = nullptr;
    }
    if (stream.stream != nullptr)
    {
        stream.stream->Release();
        stream.stream = nullptr;
    }
    m_GlobalToLocalNameSpace[size_t(index)].clear();
    m_LocalToGlobalNameSpace[size_t(index)].clear();
}

// ---------------------------------------------------------------- files

bool PersistentManager::IsBuiltinResourcesFile(const char* path)
{
    return StrICmp(path, "library/velka default resources") == 0 || StrICmp(path, "library/velka editor resources") == 0;
}

void PersistentManager::SetPathRemap(const char* path, const char* target)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path, RemapLess);
    bool exists = it != m_PathRemap.end() && StrICmp(it->first.c_str(), path) == 0;
    if (target == nullptr || target[0] == 0)
    {
        if (exists)
            m_PathRemap.erase(it);
        return;
    }
    if (!exists)
        m_PathRemap.insert(it, {VelkaStr(path), VelkaStr(target)});
}

VelkaStr PersistentManager::RemapToAbsolutePath(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path, RemapLess);
    if (it != m_PathRemap.end() && StrICmp(it->first.c_str(), path) == 0)
        return it->second;
    return PathToAbsolutePath(path);
}

void PersistentManager::InstallBuiltinResourceRemaps(const char* dataFolder)
{
    SetPathRemap("library/velka default resources", AppendPathName(dataFolder, "Resources/velka default resources").c_str());
    SetPathRemap(ToLowerPath("Resources/velka_builtin_extra").c_str(), "Resources/velka_builtin_extra");
}

StreamNameSpace& PersistentManager::LoadStream(int index)
{
    StreamNameSpace& stream = m_Streams[size_t(index)];
    if (stream.stream != nullptr)
        return stream;
    VelkaStr path = PathIDToPathName(index);
    if (path.empty())
        return stream;
    VelkaStr absolute = RemapToAbsolutePath(path.c_str());
    if (!IsFileCreated(absolute.c_str()))
        return stream;
    UInt32 flags = IsBuiltinResourcesFile(path.c_str()) ? UInt32(kIsBuiltinResourcesFile) : 0u;
    SerializedFile* file = CreateSerializedFile();
    ResourceImageGroup images;
    for (int slot = 0; slot < kResourceImageCount; ++slot)
    {
        VelkaStr imagePath = AppendPathNameExtension(absolute, kResourceExtensions[slot]);
        if (IsFileCreated(imagePath.c_str()))
            images.resourceImages[slot] = VELKA_NEW(ResourceImage, kMemFile)(imagePath.c_str(), slot != kResourceImage);
    }
    stream.loadError = file->InitializeRead(absolute.c_str(), images, kCacheBlockSize, size_t(m_CacheBlockCount), flags, 0, UInt32(-1));
    if (stream.loadError != 0)
    {
        file->Release();
        return stream;
    }
    stream.stream = file;
    PostLoadStream(stream, index);
    return stream;
}

SerializedFile* PersistentManager::GetSerializedFile(const char* path)
{
    int index = InsertPathName(path, true);
    return LoadStream(index).stream;
}

bool PersistentManager::IsStreamLoaded(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, false);
    return index != -1 && m_Streams[size_t(index)].stream != nullptr;
}

bool PersistentManager::LoadExternalStream(const char* pathName, const char* absolutePath, UInt32 flags, UInt32 offset, UInt32 size)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(pathName, true);
    if (m_Streams[size_t(index)].stream != nullptr)
    {
        VELKA_ERROR_RETURN("Tryng to load a stream which is already loaded.", false);
    }
    if (!IsFileCreated(absolutePath))
        return false;
    SerializedFile* file = CreateSerializedFile();
    StreamNameSpace& stream = m_Streams[size_t(index)];
    stream.loadError = file->InitializeRead(absolutePath, ResourceImageGroup(), kCacheBlockSize, size_t(m_CacheBlockCount), flags, offset, size);
    if (stream.loadError != 0)
    {
        file->Release();
        return false;
    }
    file->SetLoadedFromExternalStream(true);
    stream.stream = file;
    PostLoadStream(stream, index);
    Mutex::AutoLock registry(m_PathRegistryMutex);
    m_RegisteredPaths.insert(VelkaStr(pathName));
    return true;
}

void PersistentManager::UnloadStream(const char* path, bool freeDestroyedList)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, false);
    if (index == -1 || m_Streams[size_t(index)].stream == nullptr)
        return;
    ReleaseStream(index, freeDestroyedList);
    Mutex::AutoLock registry(m_PathRegistryMutex);
    m_RegisteredPaths.erase(VelkaStr(path));
}

void PersistentManager::UnloadNonDirtyStreams()
{
    Mutex::AutoLock lock(m_Mutex);
    int closed = 0, open = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamNameSpace& stream = m_Streams[i];
        if (stream.stream == nullptr)
            continue;
        bool dirty = stream.destroyedObjects != nullptr && !stream.destroyedObjects->empty();
        if (stream.stream->IsLoadedFromExternalStream() || dirty)
        {
            ++open;
            continue;
        }
        ReleaseStream(int(i), true);
        ++closed;
    }
    printf_console("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, open);
}

bool PersistentManager::IsPathRegistered(const char* path)
{
    Mutex::AutoLock registry(m_PathRegistryMutex);
    return m_RegisteredPaths.count(VelkaStr(path)) != 0;
}

VelkaStr PersistentManager::GetStreamLoadError(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, true);
    int error = LoadStream(index).loadError;
    if (error == 1)
        return Format("Failed to load '%s' because its serialized file version is higher than what this version of Velka supports.", path);
    if (error == -1)
        return Format("Unknown error occurred while loading '%s'.", path);
    return VelkaStr();
}

// ---------------------------------------------------------------- remapper

int PersistentManager::GetInstanceIDFromPathAndFileID(const char* path, SInt64 localID)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, true);
    return m_Remapper->GetOrCreateInstanceID({index, localID});
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

bool PersistentManager::RemoveInstanceIDsOfPath(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, false);
    if (index == -1)
        return false;
    std::vector<int> removed;
    m_Remapper->RemoveCompleteSerializedFileIndex(index, removed);
    return true;
}

void PersistentManager::GetLoadedInstanceIDsAtPath(const char* path, std::set<int>& instanceIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, false);
    if (index != -1)
        m_Remapper->GetAllLoadedObjectsAtIndex(index, instanceIDs);
}

void PersistentManager::PostLoadStream(StreamNameSpace& stream, int index)
{
    stream.highestLocalID = std::max(stream.highestLocalID, stream.stream->GetHighestObjectID());
    const std::deque<ExternalFileReference>& externals = stream.stream->GetExternals();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        int global = InsertFileIdentifier(externals[i], true);
        m_GlobalToLocalNameSpace[size_t(index)][global] = int(i + 1);
        m_LocalToGlobalNameSpace[size_t(index)][int(i + 1)] = global;
    }
    m_GlobalToLocalNameSpace[size_t(index)][index] = 0;
    m_LocalToGlobalNameSpace[size_t(index)][0] = index;
}

void PersistentManager::DoneLoadingManagers()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Remapper->SetHighestInstanceID(std::max(m_Remapper->GetHighestInstanceID(), 10000));
    }
    Object::DoneLoadingManagers();
}

int PersistentManager::LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& local)
{
    if (local.localIdentifierInFile == 0)
        return 0;
    const int active = m_ActiveNameSpace[kReadNameSpace];
    if (active == -1)
        return 0;
    int global;
    if (local.localSerializedFileIndex == 0)
        global = active;
    else
    {
        const std::map<int, int>& names = m_LocalToGlobalNameSpace[size_t(active)];
        auto found = names.find(local.localSerializedFileIndex);
        if (found == names.end())
            return 0;
        global = found->second;
    }
    int instanceID = m_Remapper->GetOrCreateInstanceID({global, local.localIdentifierInFile});
    // A reference read during a load is produced and queued now and read
    // after the object that refers to it, never recursively.
    if (instanceID != 0)
        PreallocateObjectThreaded(instanceID);
    return instanceID;
}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& local)
{
    local.localSerializedFileIndex = 0;
    local.localIdentifierInFile = 0;
    const int active = m_ActiveNameSpace[kWriteNameSpace];
    SerializedObjectIdentifier identifier;
    if (instanceID == 0 || active == -1 || !m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    std::map<int, int>& globalToLocal = m_GlobalToLocalNameSpace[size_t(active)];
    auto found = globalToLocal.find(identifier.serializedFileIndex);
    int localFile;
    if (found != globalToLocal.end())
        localFile = found->second;
    else
    {
        SerializedFile* file = m_Streams[size_t(active)].stream;
        if (file == nullptr)
            return;
        file->AppendExternal(PathIDToFileIdentifier(identifier.serializedFileIndex));
        localFile = int(file->GetExternals().size());
        globalToLocal[identifier.serializedFileIndex] = localFile;
        m_LocalToGlobalNameSpace[size_t(active)][localFile] = identifier.serializedFileIndex;
    }
    local.localSerializedFileIndex = localFile;
    local.localIdentifierInFile = identifier.localIdentifierInFile;
}

void PersistentManager::MakeObjectUnpersistent(int instanceID, UnpersistMode mode)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (mode == kDestroyFromFile && m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier) &&
        identifier.serializedFileIndex >= 0 && size_t(identifier.serializedFileIndex) < m_Streams.size())
    {
        StreamNameSpace& stream = LoadStream(identifier.serializedFileIndex);
        if (stream.stream != nullptr)
        {
            if (stream.destroyedObjects == nullptr)
                stream.destroyedObjects = VELKA_NEW(SerializedFile::LocalIDArray, kMemSerialization)();
            stream.destroyedObjects->push_back(identifier.localIdentifierInFile);
        }
    }
    m_Remapper->Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// ---------------------------------------------------------------- loading

SerializedFile* PersistentManager::GetSerializedFileIfObjectAvailable(int fileIndex, SInt64 localID)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    StreamNameSpace& stream = LoadStream(fileIndex);
    if (stream.stream == nullptr || !stream.stream->HasObject(localID))
        return nullptr;
    if (stream.destroyedObjects != nullptr &&
        std::find(stream.destroyedObjects->begin(), stream.destroyedObjects->end(), localID) != stream.destroyedObjects->end())
        return nullptr;
    return stream.stream;
}

Object* PersistentManager::ProduceObject(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID, ObjectCreationMode mode)
{
    int classID = 0;
    LocalSerializedObjectIdentifier script;
    MemLabelId label;
    if (!file.GetObjectCreationInfo(identifier.localIdentifierInFile, classID, script, label))
        return nullptr;
    Object* object = Object::Produce(classID, instanceID, label, mode);
    if (object == nullptr)
    {
        VELKA_ERROR_FORMAT_RETURN(nullptr, "Could not produce class with ID %d", classID);
    }
    if (script.localIdentifierInFile != 0 && object->IsDerivedFrom(CLASS_ID(MonoBehaviour)))
    {
        int scriptID = 0;
        int global = -1;
        if (script.localSerializedFileIndex == 0)
            global = identifier.serializedFileIndex;
        else
        {
            const std::map<int, int>& names = m_LocalToGlobalNameSpace[size_t(identifier.serializedFileIndex)];
            auto found = names.find(script.localSerializedFileIndex);
            if (found != names.end())
                global = found->second;
        }
        if (global != -1)
            scriptID = m_Remapper->GetOrCreateInstanceID({global, script.localIdentifierInFile});
        Object* scriptObject = FindInActivationQueue(scriptID);
        if (scriptObject == nullptr && scriptID != 0)
        {
            LockObjectCreation();
            scriptObject = Object::IDToPointer(scriptID);
            UnlockObjectCreation();
        }
        if (scriptObject != nullptr && !scriptObject->IsDerivedFrom(CLASS_ID(MonoScript)))
            scriptObject = nullptr;
        if (s_BindBehaviourScript != nullptr)
            s_BindBehaviourScript(*object, scriptID, scriptObject);
    }
    return object;
}

ThreadedActivationEntry* PersistentManager::FindEntry(int instanceID)
{
    auto found = m_ThreadedObjectActivationQueue.find(instanceID);
    return found != m_ThreadedObjectActivationQueue.end() ? &found->second : nullptr;
}

ThreadedActivationEntry* PersistentManager::CreateThreadActivationQueueEntry(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                                                            int instanceID, bool loadStarted)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    if (ThreadedActivationEntry* entry = FindEntry(instanceID))
    {
        if (loadStarted)
            entry->loadStarted = true;
        return entry;
    }
    Object* object = ProduceObject(file, identifier, instanceID, kObjectCreationDeferredRegistration);
    if (object == nullptr)
        return nullptr;
    ThreadedActivationEntry& entry = m_ThreadedObjectActivationQueue[instanceID];
    entry.object = object;
    entry.completed = false;
    entry.loadStarted = loadStarted;
    return &entry;
}

void PersistentManager::SetActivationQueueEntryLoaded(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    ThreadedActivationEntry* entry = FindEntry(instanceID);
    if (entry == nullptr)
        return;
    Object* object = entry->object;
    object->AwakeFromLoadThreaded();
    if ((entry = FindEntry(instanceID)) != nullptr)
        entry->completed = true;
}

SerializedFile* PersistentManager::StoredFileOfInstance(int instanceID, SerializedObjectIdentifier& identifier)
{
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    return GetSerializedFileIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
}

Object* PersistentManager::LoadObjectThreaded(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        if (ThreadedActivationEntry* entry = FindEntry(instanceID); entry != nullptr && entry->loadStarted)
            return entry->object;
    }
    SerializedObjectIdentifier identifier;
    SerializedFile* file = StoredFileOfInstance(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    ThreadedActivationEntry* entry = CreateThreadActivationQueueEntry(*file, identifier, instanceID, true);
    if (entry == nullptr)
        return nullptr;
    Object* object = entry->object; // entries move when references are queued during the read
    int previous = m_ActiveNameSpace[kReadNameSpace];
    m_ActiveNameSpace[kReadNameSpace] = identifier.serializedFileIndex;
    file->ReadObject(identifier.localIdentifierInFile, 1, true, nullptr, nullptr, *object);
    m_ActiveNameSpace[kReadNameSpace] = previous;
    SetActivationQueueEntryLoaded(instanceID);
    return object;
}

Object* PersistentManager::PreallocateObjectThreaded(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    if (object != nullptr)
        return object;
    if (ThreadedActivationEntry* entry = FindEntry(instanceID))
        return entry->object;
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    SerializedFile* file = StoredFileOfInstance(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    ThreadedActivationEntry* entry = CreateThreadActivationQueueEntry(*file, identifier, instanceID, false);
    return entry ? entry->object : nullptr;
}

void PersistentManager::LoadRemainingPreallocatedObjects()
{
    std::vector<int> pending;
    for (;;)
    {
        pending.clear();
        {
            Mutex::AutoLock integration(m_IntegrationMutex);
            for (const auto& entry : m_ThreadedObjectActivationQueue)
                if (!entry.second.loadStarted)
                    pending.push_back(entry.first);
        }
        if (pending.empty())
            return;
        for (int instanceID : pending)
            LoadObjectThreaded(instanceID);
    }
}

void PersistentManager::ExtractAllIntoAwakeQueue(AwakeFromLoadQueue& queue)
{
    for (const auto& entry : m_ThreadedObjectActivationQueue)
        if (entry.second.object != nullptr)
            queue.Add(*entry.second.object);
    m_ThreadedObjectActivationQueue.clear();
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    // Reading the remaining pre-allocated objects takes the main lock, which
    // must come before the integration lock.
    Mutex::AutoLock lock(m_Mutex);
    Mutex::AutoLock integration(m_IntegrationMutex);
    while (!m_ThreadedObjectActivationQueue.empty())
    {
        LoadRemainingPreallocatedObjects();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        ExtractAllIntoAwakeQueue(queue);
        queue.RegisterObjectInstanceIDs();
        CheckLoadedObjects(queue);
        queue.PersistentManagerAwakeFromLoad();
    }
}

Object* PersistentManager::LoadFromActivationQueue(int instanceID)
{
    ThreadedActivationEntry* entry = FindEntry(instanceID);
    if (entry == nullptr || !entry->completed)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = entry->object;
    m_ThreadedObjectActivationQueue.erase(instanceID);
    Object::RegisterInstanceID(object);
    m_IntegrationMutex.Unlock();
    object->AwakeFromLoad(kAwakeFromLoadFromFile);
    return object;
}

Object* PersistentManager::ReadObject(int instanceID)
{
    m_IntegrationMutex.Lock();
    if (Object* object = LoadFromActivationQueue(instanceID))
        return object;
    Mutex::AutoLock lock(m_Mutex);
    if (m_ActiveNameSpace[kReadNameSpace] != -1)
    {
        VELKA_ERROR_RETURN("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load "
                           "objects either eg. EditorGUIUtility.TextContent should be moved to OnEnable. See stacktrace.)",
                           nullptr);
    }
    Object* object = LoadObjectThreaded(instanceID);
    if (object != nullptr)
        IntegrateAllThreadedObjects();
    return object;
}

Object* PersistentManager::ReadObjectThreaded(int instanceID)
{
    return LoadObjectThreaded(instanceID);
}

void PersistentManager::ReadAndActivate(SerializedFile& file, int fileIndex, SInt64 localID, int instanceID, bool persistent, LoadProgress* progress)
{
    ThreadedActivationEntry* entry = CreateThreadActivationQueueEntry(file, {fileIndex, localID}, instanceID, true);
    if (entry == nullptr)
        return;
    Object* object = entry->object;
    file.ReadObject(localID, 1, persistent, nullptr, nullptr, *object);
    SetActivationQueueEntryLoaded(instanceID);
    if (progress != nullptr)
        progress->ObjectLoaded(object);
}

int PersistentManager::LoadFileCompletelyThreaded(const char* path, SInt64* localIDs, int* instanceIDs, int count, bool loadAsScene, LoadProgress* progress)
{
    Mutex::AutoLock lock(m_Mutex);
    const int fileIndex = InsertPathName(path, true);
    SerializedFile* file = LoadStream(fileIndex).stream;
    if (file == nullptr)
        return 1;
    SerializedFile::LocalIDArray allIDs;
    std::vector<int> allInstanceIDs;
    if (count == -1)
    {
        GetAllFileIDs(path, allIDs);
        count = int(allIDs.size());
        localIDs = allIDs.data();
        allInstanceIDs.assign(size_t(count), 0);
        instanceIDs = allInstanceIDs.data();
        if (progress != nullptr)
            progress->totalItems += float(count);
    }
    // The scene block gives local ID n the ID first + 2n, so it is used only
    // when every local ID is small and not negative; otherwise the IDs come
    // from the remapper like any other load.
    bool useBlock = false;
    if (loadAsScene)
    {
        SInt64 highest = 0, lowest = 0;
        for (int i = 0; i < count; ++i)
        {
            highest = std::max(highest, localIDs[i]);
            lowest = std::min(lowest, localIDs[i]);
        }
        const SInt64 room = (SInt64(INT_MAX) - m_Remapper->GetHighestInstanceID() - 2) / 2;
        useBlock = lowest >= 0 && highest <= room;
        if (useBlock)
        {
            m_Remapper->SetupInstanceIDBlock(fileIndex, highest);
            for (int i = 0; i < count; ++i)
                instanceIDs[i] = m_Remapper->GetOrCreateInstanceID({fileIndex, localIDs[i]});
        }
    }
    if (!useBlock)
    {
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = m_Remapper->GetOrCreateInstanceID({fileIndex, localIDs[i]});
        CheckInstanceIDsLoaded(instanceIDs, count);
    }

    m_ActiveNameSpace[kReadNameSpace] = fileIndex;
    for (int i = 0; i < count; ++i)
    {
        if (progress != nullptr)
            progress->ItemProcessed();
        if (instanceIDs[i] == 0)
            continue;
        ReadAndActivate(*file, fileIndex, localIDs[i], instanceIDs[i], !loadAsScene, progress);
    }
    m_ActiveNameSpace[kReadNameSpace] = -1;
    LoadRemainingPreallocatedObjects();
    if (useBlock)
        m_Remapper->ClearInstanceIDBlock();
    else if (loadAsScene)
    {
        // Scene objects mapped without a block are not persistent either, and
        // leave the remapper when the load ends, as block IDs do.
        for (int i = 0; i < count; ++i)
            if (instanceIDs[i] != 0)
                m_Remapper->Remove(instanceIDs[i]);
    }
    return 0;
}

void PersistentManager::LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress* progress)
{
    if (count == 0)
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        std::vector<int> ids(instanceIDs, instanceIDs + count);
        CheckInstanceIDsLoaded(ids.data(), count);
        for (int instanceID : ids)
        {
            if (progress != nullptr)
                progress->ItemProcessed();
            SerializedObjectIdentifier identifier;
            if (instanceID == 0 || !m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier) || identifier.serializedFileIndex == -1)
                continue;
            SerializedFile* file = GetSerializedFileIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
            if (file == nullptr)
                continue;
            m_ActiveNameSpace[kReadNameSpace] = identifier.serializedFileIndex;
            ReadAndActivate(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, instanceID, true, progress);
            m_ActiveNameSpace[kReadNameSpace] = -1;
        }
    }
    LoadRemainingPreallocatedObjects();
}

void PersistentManager::ExtractAwakeQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    queue.Reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        ThreadedActivationEntry* entry = FindEntry(instanceIDs[i]);
        if (entry == nullptr)
            continue;
        if (entry->object != nullptr)
            queue.Add(*entry->object);
        m_ThreadedObjectActivationQueue.erase(instanceIDs[i]);
    }
}

void PersistentManager::GetInstanceIDsInActivationQueue(std::set<int>& instanceIDs)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    for (const auto& entry : m_ThreadedObjectActivationQueue)
        instanceIDs.insert(entry.first);
}

Object* PersistentManager::FindInActivationQueue(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    ThreadedActivationEntry* entry = FindEntry(instanceID);
    return entry ? entry->object : nullptr;
}

Object* PersistentManager::FindLoadedInActivationQueue(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    ThreadedActivationEntry* entry = FindEntry(instanceID);
    return entry && entry->completed ? entry->object : nullptr;
}

void PersistentManager::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        for (int i = 0; i < count; ++i)
            if (instanceIDs[i] != 0 && FindEntry(instanceIDs[i]) != nullptr)
                instanceIDs[i] = 0;
    }
    LockObjectCreation();
    Object::CheckInstanceIDsLoaded(instanceIDs, count);
    UnlockObjectCreation();
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(object.GetInstanceID(), identifier))
    {
        VELKA_ERROR_OBJECT_RETURN("Trying to reload asset from disk that is not stored on disk", object.GetInstanceID(), false);
    }
    SerializedFile* file = GetSerializedFileIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
    {
        VELKA_ERROR_OBJECT_RETURN("Trying to reload asset but can't find object on disk", object.GetInstanceID(), false);
    }
    m_ActiveNameSpace[kReadNameSpace] = identifier.serializedFileIndex;
    file->ReadObject(identifier.localIdentifierInFile, 1, true, nullptr, nullptr, object);
    object.AwakeFromLoadThreaded();
    m_ActiveNameSpace[kReadNameSpace] = -1;
    object.AwakeFromLoad(kAwakeFromLoadFromFile);
    IntegrateAllThreadedObjects();
    return true;
}

// ---------------------------------------------------------------- queries

bool PersistentManager::IsObjectAvailable(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    SerializedFile* file = StoredFileOfInstance(instanceID, identifier);
    if (file == nullptr)
        return false;
    const Object::RTTI* rtti = Object::ClassIDToRTTI(file->ClassIDOfObject(identifier.localIdentifierInFile));
    return rtti != nullptr && !rtti->isAbstract;
}

void PersistentManager::GetAllFileIDs(const char* path, SerializedFile::LocalIDArray& localIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, true);
    StreamNameSpace& stream = LoadStream(index);
    if (stream.stream == nullptr)
        return;
    SerializedFile::LocalIDArray all;
    stream.stream->ListProducibleObjectIDs(all);
    for (SInt64 id : all)
        if (stream.destroyedObjects == nullptr ||
            std::find(stream.destroyedObjects->begin(), stream.destroyedObjects->end(), id) == stream.destroyedObjects->end())
            localIDs.push_back(id);
}

void PersistentManager::GetAllFileIDsAndClassIDs(const char* path, SerializedFile::LocalIDArray& localIDs, std::vector<int>& classIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t first = localIDs.size();
    GetAllFileIDs(path, localIDs);
    SerializedFile* file = LoadStream(InsertPathName(path, true)).stream;
    for (size_t i = first; i < localIDs.size(); ++i)
        classIDs.push_back(file->ClassIDOfObject(localIDs[i]));
}

int PersistentManager::GetClassIDFromPathAndFileID(const char* path, SInt64 localID)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, true);
    SerializedFile* file = GetSerializedFileIfObjectAvailable(index, localID);
    return file ? file->ClassIDOfObject(localID) : -1;
}

int PersistentManager::GetSerializedClassID(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    SerializedFile* file = StoredFileOfInstance(instanceID, identifier);
    return file ? file->ClassIDOfObject(identifier.localIdentifierInFile) : -1;
}

// ---------------------------------------------------------------- path table

PathTablePersistentManager::PathTablePersistentManager(int cacheBlockCount) : PersistentManager(cacheBlockCount) {}

PathTablePersistentManager::~PathTablePersistentManager() = default;

int PathTablePersistentManager::InsertFileIdentifier(const ExternalFileReference& identifier, bool create)
{
    return InsertPathName(identifier.pathName.c_str(), create);
}

int PathTablePersistentManager::InsertPathName(const char* path, bool create)
{
    VelkaStr key = ToLowerPath(path);
    auto found = m_IndexByPath.find(key);
    if (found != m_IndexByPath.end())
        return found->second;
    if (!create)
        return -1;
    int index = int(m_Paths.size());
    m_IndexByPath.emplace(std::move(key), index);
    m_Paths.emplace_back(path);
    AddStreamEntry();
    return index;
}

VelkaStr PathTablePersistentManager::PathIDToPathName(int index)
{
    return index >= 0 && size_t(index) < m_Paths.size() ? m_Paths[size_t(index)] : VelkaStr();
}

ExternalFileReference PathTablePersistentManager::PathIDToFileIdentifier(int index)
{
    ExternalFileReference reference;
    reference.pathName = PathIDToPathName(index);
    return reference;
}
