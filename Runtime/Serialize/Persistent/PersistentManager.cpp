/*
 * Loads objects from serialized files and maps an instance ID to its place on disk, a file index
 * plus a local ID. A load opens the file's stream, produces the object into
 * m_ThreadedObjectActivationQueue, reads it while the file's namespace is active and marks its
 * entry completed; references met on the way are queued unread and read later. Integration takes
 * objects out of the queue, registers their IDs and awakens them. m_IntegrationMutex covers the
 * queue, and m_Mutex, which covers streams, namespaces and remapper, has to be taken before it;
 * one thread may enter either again. The path table hands out the file indexes.
 */
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <algorithm>
#include <climits>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"

namespace
{
// Set by the constructor and cleared by the destructor of the manager it points to, so it is null
// before a manager exists and after the current one is gone.
PersistentManager* s_PersistentManager = nullptr;

constexpr AwakeFromLoadMode kAwakeFromLoadFromFile = AwakeFromLoadMode(3);
// LoadStream uses one slot number for this table and for images.resourceImages, so the order of
// the extensions must follow the slot constants.
constexpr const char* kResourceExtensions[kResourceImageCount] = {"resG", "res", "resS"};

// InsertPathName uses the result as its table key, so "Data/A" and "data/a" name one file.
VelkaStr ToLower(const char* path)
{
    VelkaStr lower(path);
    for (char& c : lower)
        c = ToLowerASCII(c);
    return lower;
}

// Order for std::lower_bound over m_PathRemap. SetPathRemap inserts at the place found with this
// same order, which keeps the list sorted regardless of case; searching with another order would
// miss entries.
bool RemapLess(const std::pair<VelkaStr, VelkaStr>& entry, const char* path) { return StrICmp(entry.first.c_str(), path) < 0; }
} // namespace

// Dereferences the pointer unchecked, so a manager must exist. GetPersistentManagerPtr is the form
// for code that may run earlier or later and can test for null.
PersistentManager& GetPersistentManager() { return *s_PersistentManager; }

PersistentManager* GetPersistentManagerPtr() { return s_PersistentManager; }

// The constructor publishes the new object in s_PersistentManager, so the accessors work without
// the caller storing the result.
PersistentManager* CreatePersistentManager(int cacheBlockCount)
{
    return VELKA_NEW_ALIGNED(PathTablePersistentManager, kMemManager, 16)(cacheBlockCount);
}

// The destructor sets s_PersistentManager back to null, so a second call finds nothing to delete.
void DestroyPersistentManager()
{
    PersistentManager* manager = s_PersistentManager;
    if (manager != nullptr)
        VELKA_DELETE(manager, kMemManager);
}

// The hook is optional. IntegrateAllThreadedObjects calls this between registering the instance
// IDs and awakening the objects.
void PersistentManager::CheckLoadedObjects(AwakeFromLoadQueue& loaded)
{
    if (auto check = GetSerializeHooks().checkLoadedObjects)
        check(loaded);
}

PersistentManager::PersistentManager(int cacheBlockCount)
    : m_Remapper(VELKA_NEW_ALIGNED(Remapper, kMemSerialization, 16)()), m_CacheBlockCount(cacheBlockCount)
{
    // The hash table marks free and erased slots with these two keys, so the first must be set
    // before anything is inserted and the second before anything is erased. Neither value can
    // serve as the instance ID of a queued object.
    m_ThreadedObjectActivationQueue.set_empty_key(InstanceIdToObjectPtrHashMap::kEmptyKey);
    m_ThreadedObjectActivationQueue.set_deleted_key(InstanceIdToObjectPtrHashMap::kDeletedKey);
    s_PersistentManager = this;
}

PersistentManager::~PersistentManager()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Passing true also frees the lists of destroyed objects, which can outlive a closed
        // stream and would otherwise leak here.
        for (size_t i = 0; i < m_Streams.size(); ++i)
            ReleaseStream(int(i), true);
        VELKA_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
        SafeBinaryRead::CleanupConverterTable();
    }
    // If another manager was constructed later, the pointer belongs to that one and must survive
    // the destruction of this one.
    if (s_PersistentManager == this)
        s_PersistentManager = nullptr;
}

// The three containers share the file index and so have to grow together. PostLoadStream can get
// here while LoadStream still holds a reference into m_Streams, so growth must leave existing
// elements where they are.
void PersistentManager::AddStreamEntry()
{
    m_Streams.emplace_back();
    m_GlobalToLocalNameSpace.emplace_back();
    m_LocalToGlobalNameSpace.emplace_back();
}

// Closes the file but keeps its entry, so the index stays valid and LoadStream can open the file
// again. With freeDestroyedList false the destroyed list survives too, and goes on hiding those
// objects after the file is reopened.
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
    // Local file numbers belong to the externals of the file that was open; PostLoadStream fills
    // both maps again at the next opening.
    m_GlobalToLocalNameSpace[size_t(index)].clear();
    m_LocalToGlobalNameSpace[size_t(index)].clear();
}

// ---------------------------------------------------------------- files

bool PersistentManager::IsBuiltinResourcesFile(const char* path)
{
    // Compares the complete path, ignoring case, so it recognises the registered name and not the
    // absolute path that the name is remapped to.
    return StrICmp(path, "library/velka default resources") == 0 || StrICmp(path, "library/velka editor resources") == 0;
}

// A null or empty target removes the mapping. A path that is already mapped keeps its present
// target, so a different one takes effect only after the old mapping has been removed.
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
    // Only an unmapped path is made absolute. A mapped target is returned as stored, so a relative
    // target stays relative.
    return PathToAbsolutePath(path);
}

// Lookups compare the complete path, so these keys must equal, apart from case, the names under
// which the resource files are registered.
void PersistentManager::InstallBuiltinResourceRemaps(const char* dataFolder)
{
    SetPathRemap("library/velka default resources", AppendPathName(dataFolder, "Resources/velka default resources").c_str());
    SetPathRemap(ToLower("Resources/velka_builtin_extra").c_str(), "Resources/velka_builtin_extra");
}

namespace
{
// A file in the data that cannot be read: the corrupted-file message and
// load error -1.
void ReportUnreadableStream(StreamNameSpace& stream, const VelkaStr& absolute, const char* reason)
{
    // Every access tries the file again; the damage is told once until the
    // file opens.
    if (stream.loadError != -1)
    {
        const VelkaStr message = Format("The file '%s' is corrupted! Remove it and launch velka again!\n[%s]", absolute.c_str(), reason);
        DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kFatalErrorMode);
    }
    stream.loadError = -1;
}
} // namespace

// Returns the entry for an index that must be in range, opening the file if it is not open. The
// entry's stream is null when the index has no path or the file is missing or unreadable, so
// callers have to test it. Failure is not final: the next call tries again.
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
    {
        // A missing file is no error; a folder in its place is.
        if (IsDirectoryCreated(absolute.c_str()))
            ReportUnreadableStream(stream, absolute, "a folder, not a file");
        return stream;
    }
    // The test needs the registered name, since the remap may have turned absolute into a
    // different path.
    UInt32 flags = IsBuiltinResourcesFile(path.c_str()) ? UInt32(kIsBuiltinResourcesFile) : 0u;
    SerializedFile* file = CreateSerializedFile();
    ResourceImageGroup images;
    for (int slot = 0; slot < kResourceImageCount; ++slot)
    {
        VelkaStr imagePath = AppendPathNameExtension(absolute, kResourceExtensions[slot]);
        if (IsFileCreated(imagePath.c_str()))
            images.resourceImages[slot] = VELKA_NEW(ResourceImage, kMemFile)(imagePath.c_str(), slot != kResourceImage);
    }
    const int result = file->InitializeRead(absolute.c_str(), images, kCacheBlockSize, size_t(m_CacheBlockCount), flags, 0, UInt32(-1));
    // Has to run before loadError is assigned below. The report is shown only while the former
    // value is not -1, so assigning first would silence it at the very first failure.
    if (result == -1)
        ReportUnreadableStream(stream, absolute, "not a readable serialized file");
    stream.loadError = result;
    // stream.stream is still null at this point, so after a failure the entry counts as not
    // loaded, while loadError keeps the reason for GetStreamLoadError.
    if (stream.loadError != 0)
    {
        file->Release();
        return stream;
    }
    stream.stream = file;
    // Comes after stream.stream is set, because PostLoadStream reads the object table and the
    // externals through it.
    PostLoadStream(stream, index);
    return stream;
}

SerializedFile* PersistentManager::GetSerializedFile(const char* path)
{
    int index = InsertPathName(path, true);
    return LoadStream(index).stream;
}

// A query without side effects: an unknown path gets no index and a closed file is not opened.
bool PersistentManager::IsStreamLoaded(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, false);
    return index != -1 && m_Streams[size_t(index)].stream != nullptr;
}

// Opens a file at an explicit place, offset and size instead of where its name would lead, and
// stores it under the index of pathName so that references by that name find it. The path keeps
// its index even if the opening fails.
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
    stream.loadError =
        file->InitializeRead(absolutePath, ResourceImageGroup(), kCacheBlockSize, size_t(m_CacheBlockCount), flags, offset, size);
    if (stream.loadError != 0)
    {
        file->Release();
        return false;
    }
    // The mark makes UnloadNonDirtyStreams leave this stream open. Once closed, LoadStream would
    // search by pathName and know nothing of the absolute path, offset and size given here.
    file->SetLoadedFromExternalStream(true);
    stream.stream = file;
    PostLoadStream(stream, index);
    // The registry has a mutex of its own so that IsPathRegistered can answer while a long load
    // holds m_Mutex. Where both are needed, this one is taken second.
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
        // Dirty means that objects of this file were destroyed. Closing the stream here would free
        // their list, and they would be available again once the file was reopened.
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

// Opens the file if it is not open, so the answer reflects an actual attempt. An error of 1 stands
// for a format that is too new and -1 for an unreadable file; other values give an empty string.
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
    // The path gets an index but the file is not opened, so an ID can be handed out for an object
    // that does not exist. That shows only when the object is loaded.
    int index = InsertPathName(path, true);
    return m_Remapper->GetOrCreateInstanceID({index, localID});
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

// Returns false only for a path without an index; true does not mean that there was an ID to
// remove. The list of removed IDs is dropped here.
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
    // The entry outlives the open file, so the larger value is kept when a file is opened again
    // with a lower highest ID.
    stream.highestLocalID = std::max(stream.highestLocalID, stream.stream->GetHighestObjectID());
    const SerializedFile::ObjectTable& objects = stream.stream->GetObjects();
    // Passes the address of the first local ID, the number of entries and the distance between
    // them, so the IDs can be found inside the larger records. An empty table has no first element
    // to take the address of, hence the null.
    m_Remapper->SetObjectTable(index, objects.empty() ? nullptr : &objects[0].localIdentifierInFile, objects.size(),
                               sizeof(SerializedObjectInfo));
    const std::deque<ExternalFileReference>& externals = stream.stream->GetExternals();
    // Local file numbers follow the order of the externals, with 0 reserved for the file itself:
    // the first external is 1, the second 2. Stored references use these numbers, so the two maps
    // must agree with the list.
    for (size_t i = 0; i < externals.size(); ++i)
    {
        int global = InsertFileIdentifier(externals[i], true);
        m_GlobalToLocalNameSpace[size_t(index)][global] = int(i + 1);
        m_LocalToGlobalNameSpace[size_t(index)][int(i + 1)] = global;
    }
    // Written after the loop on purpose: a file that lists itself among its externals has just
    // been given a number above 0 in this map, and 0 has to replace it.
    m_GlobalToLocalNameSpace[size_t(index)][index] = 0;
    m_LocalToGlobalNameSpace[size_t(index)][0] = index;
}

void PersistentManager::DoneLoadingManagers()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Raises the highest ID to at least 10000 and never lowers it: 3200 becomes 10000, while
        // 12000 stays as it is.
        m_Remapper->SetHighestInstanceID(std::max(m_Remapper->GetHighestInstanceID(), 10000));
    }
    Object::DoneLoadingManagers();
}

// Turns a reference, as stored in the file being read, into an instance ID, with 0 for no object.
// If file 5 is active and its second external is file 9, the reference {2, 77} is looked up in
// m_LocalToGlobalNameSpace[5], gives 9 and becomes the ID of {9, 77}.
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
    SInt64 position;
    int instanceID = m_Remapper->GetOrCreateInstanceID({global, local.localIdentifierInFile}, position);
    // A reference read during a load is produced and queued now and read
    // after the object that refers to it, never recursively. One queued in
    // this batch of a whole-file load needs nothing more.
    if (instanceID != 0 && !(InLoadBatchOnThisThread() && global == m_BatchFile && position >= 0 &&
                             size_t(position) < m_PositionStamps.size() && m_PositionStamps[size_t(position)] == m_BatchStamp))
        PreallocateObjectThreaded(instanceID);
    return instanceID;
}

// The reverse direction, used while writing: expresses an instance ID relative to the file in the
// write namespace. A file not yet referred to is added to that file's externals.
void PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& local)
{
    // Two zeros form the null reference, which remains the result at each early return below.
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
        // The size after appending is the new local number, which matches the numbering in
        // PostLoadStream: with three externals present, the appended one is the fourth and gets 4.
        // Both maps must record it, or the next reference to that file would append it again.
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
    // Only a live object that is already unpersistent ends here. An ID whose object is not in
    // memory goes on and still loses its mapping.
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    // The object's place in the file must be looked up before Remove drops the mapping below.
    if (mode == kDestroyFromFile && m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier) &&
        identifier.serializedFileIndex >= 0 && size_t(identifier.serializedFileIndex) < m_Streams.size())
    {
        StreamNameSpace& stream = LoadStream(identifier.serializedFileIndex);
        if (stream.stream != nullptr)
        {
            if (stream.destroyedObjects == nullptr)
                stream.destroyedObjects = VELKA_NEW(SerializedFile::LocalIDArray, kMemSerialization)();
            // The file itself is untouched. The list is what makes
            // GetSerializedFileIfObjectAvailable and ListLoadableObjects pass over the object from
            // now on.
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
    // May open the file, so even a plain availability query can cause disk access. A result other
    // than null means that the object is in the file and has not been destroyed.
    StreamNameSpace& stream = LoadStream(fileIndex);
    if (stream.stream == nullptr || !stream.stream->HasObject(localID))
        return nullptr;
    if (stream.destroyedObjects != nullptr &&
        std::find(stream.destroyedObjects->begin(), stream.destroyedObjects->end(), localID) != stream.destroyedObjects->end())
        return nullptr;
    return stream.stream;
}

// Resolves the script against the file that holds the behaviour, not against the active namespace,
// which may be unset or belong to another file when an object is produced. An unknown local file
// number gives 0.
int PersistentManager::ScriptInstanceIDOf(const SerializedObjectIdentifier& identifier, const LocalSerializedObjectIdentifier& script)
{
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
    return global != -1 ? m_Remapper->GetOrCreateInstanceID({global, script.localIdentifierInFile}) : 0;
}

// Returns the script's ID only if this call read it. No behaviour, no script, a script already
// loaded or started, and a failed read give 0. ReadAndActivateLocked relies on this to note
// scripts that were read ahead of their turn.
int PersistentManager::ReadScriptOfBehaviourFirst(SerializedFile& file, const SerializedObjectIdentifier& identifier, Object& object)
{
    if (!object.IsDerivedFrom(CLASS_ID(MonoBehaviour)))
        return 0;
    int classID = 0;
    LocalSerializedObjectIdentifier script;
    MemLabelId label;
    const SInt64 position = file.FindObjectIndex(identifier.localIdentifierInFile);
    if (position < 0 || !file.GetObjectCreationInfoAt(size_t(position), classID, script, label) || script.localIdentifierInFile == 0)
        return 0;
    const int scriptID = ScriptInstanceIDOf(identifier, script);
    if (scriptID == 0)
        return 0;
    LockObjectCreation();
    Object* loaded = Object::IDToPointer(scriptID);
    UnlockObjectCreation();
    if (loaded != nullptr)
        return 0;
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // LoadObjectThreaded would return the object of a started entry without reading it, and
        // the script would then be reported as read here. An entry that is merely pre-allocated
        // has not started, so it goes on to be read.
        if (ThreadedActivationEntry* entry = FindEntry(scriptID); entry != nullptr && entry->IsLoadStarted())
            return 0;
    }
    // Read before, not during, the behaviour's read: a behaviour read while
    // its script is still unread gets no class and its fields are lost.
    return LoadObjectThreaded(scriptID) != nullptr ? scriptID : 0;
}

Object* PersistentManager::ProduceObject(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID,
                                         ObjectCreationMode mode)
{
    // Position -1 makes ProduceObjectAt look the object up by its local ID.
    return ProduceObjectAt(file, identifier, -1, instanceID, mode);
}

// Creates the object without reading its data. A caller that knows the index in the file's object
// table passes it and saves a search; a negative one is looked up. Returns null if the object is
// not in the table or its class cannot be produced.
Object* PersistentManager::ProduceObjectAt(SerializedFile& file, const SerializedObjectIdentifier& identifier, SInt64 position,
                                           int instanceID, ObjectCreationMode mode)
{
    int classID = 0;
    LocalSerializedObjectIdentifier script;
    MemLabelId label;
    if (position < 0)
        position = file.FindObjectIndex(identifier.localIdentifierInFile);
    if (position < 0 || !file.GetObjectCreationInfoAt(size_t(position), classID, script, label))
        return nullptr;
    Object* object = Object::Produce(classID, instanceID, label, mode);
    if (object == nullptr)
    {
        VELKA_ERROR_FORMAT_RETURN(nullptr, "Could not produce class with ID %d", classID);
    }
    if (script.localIdentifierInFile != 0 && object->IsDerivedFrom(CLASS_ID(MonoBehaviour)))
    {
        const int scriptID = ScriptInstanceIDOf(identifier, script);
        // A script loaded a moment ago may still sit in the activation queue, unregistered, where
        // Object::IDToPointer would miss it. The queue is therefore searched first.
        Object* scriptObject = FindInActivationQueue(scriptID);
        if (scriptObject == nullptr && scriptID != 0)
        {
            LockObjectCreation();
            scriptObject = Object::IDToPointer(scriptID);
            UnlockObjectCreation();
        }
        // A stored reference can lead to an object of another class. The hook then gets the ID
        // with a null script instead of an object of the wrong type.
        if (scriptObject != nullptr && !scriptObject->IsDerivedFrom(CLASS_ID(MonoScript)))
            scriptObject = nullptr;
        if (auto bind = GetSerializeHooks().bindBehaviourScript)
            bind(*object, scriptID, scriptObject);
    }
    return object;
}

// Takes no lock, so the caller must hold m_IntegrationMutex. The pointer is good only until the
// table next changes, because an insertion can move the slots.
ThreadedActivationEntry* PersistentManager::FindEntry(int instanceID)
{
    auto found = m_ThreadedObjectActivationQueue.find(instanceID);
    return found != m_ThreadedObjectActivationQueue.end() ? &found->second : nullptr;
}

void PersistentManager::EraseEntry(int instanceID)
{
    auto found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found != m_ThreadedObjectActivationQueue.end())
        EraseEntryAt(found);
}

void PersistentManager::EraseEntryAt(ActivationQueue::iterator found)
{
    // m_NotStartedCount is the number of queued entries still unread, and
    // LoadRemainingPreallocatedObjects stops when it reaches 0. Removing an unread entry without
    // counting it would keep that loop going.
    if (!found->second.IsLoadStarted())
        --m_NotStartedCount;
    m_ThreadedObjectActivationQueue.erase(found);
    // Objects taken out one at a time leave erased slots that every later
    // search probes past; an emptied table starts afresh without them.
    if (m_ThreadedObjectActivationQueue.empty())
        m_ThreadedObjectActivationQueue.clear();
}

ThreadedActivationEntry* PersistentManager::CreateThreadActivationQueueEntry(SerializedFile& file,
                                                                             const SerializedObjectIdentifier& identifier, int instanceID,
                                                                             bool loadStarted)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return CreateEntryLocked(file, identifier, -1, instanceID, loadStarted);
}

// Returns the entry of an instance ID, producing the object if there is none yet. The caller holds
// m_IntegrationMutex and must not keep the returned pointer across another insertion.
ThreadedActivationEntry* PersistentManager::CreateEntryLocked(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                                              SInt64 position, int instanceID, bool loadStarted)
{
    // A stamp equal to m_BatchStamp records that the object at this table position is queued, so a
    // reference to it can skip PreallocateObjectThreaded. This covers only the file of the current
    // whole-file load and only objects whose position is known.
    const bool stamp = identifier.serializedFileIndex == m_BatchFile && position >= 0;
    if (ThreadedActivationEntry* entry = FindEntry(instanceID))
    {
        // An entry queued earlier as a mere reference is taken over with its object, so pointers
        // already handed out stay good. It also leaves the count of unread entries.
        if (loadStarted && !entry->IsLoadStarted())
        {
            entry->SetLoadStarted();
            --m_NotStartedCount;
        }
        if (stamp)
            m_PositionStamps[size_t(position)] = m_BatchStamp;
        return entry;
    }
    Object* object = ProduceObjectAt(file, identifier, position, instanceID, kObjectCreationDeferredRegistration);
    if (object == nullptr)
        return nullptr;
    // Inserted only once the object exists, so a failed production leaves no empty entry behind.
    ThreadedActivationEntry& entry = m_ThreadedObjectActivationQueue[instanceID];
    entry = ThreadedActivationEntry(object, loadStarted);
    if (!loadStarted)
        ++m_NotStartedCount;
    if (stamp)
        m_PositionStamps[size_t(position)] = m_BatchStamp;
    return &entry;
}

void PersistentManager::SetActivationQueueEntryLoaded(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    SetEntryLoadedLocked(instanceID);
}

void PersistentManager::SetEntryLoadedLocked(int instanceID)
{
    ThreadedActivationEntry* entry = FindEntry(instanceID);
    if (entry == nullptr)
        return;
    Object* object = entry->GetObject();
    object->AwakeFromLoadThreaded();
    // The awake call runs the object's own code, and the table may change under it, so the entry
    // is searched again before it is marked. LoadFromActivationQueue hands out only completed
    // entries.
    if ((entry = FindEntry(instanceID)) != nullptr)
        entry->SetCompleted();
}

// Tells code reached from a batch that its thread already holds both locks. The acquire load pairs
// with the release store in BeginLoadBatch, so a thread that sees the flag also sees the thread ID
// stored before it. On other threads the comparison fails.
bool PersistentManager::InLoadBatchOnThisThread() const
{
    return m_InLoadBatch.load(std::memory_order_acquire) &&
           pthread_equal(m_LoadBatchThread.load(std::memory_order_relaxed), pthread_self());
}

// Takes the integration lock for a whole run of objects instead of once per object. The caller
// must already hold m_Mutex, since PreallocateObjectThreaded locks neither during a batch.
void PersistentManager::BeginLoadBatch()
{
    m_IntegrationMutex.Lock();
    m_LoadBatchThread.store(pthread_self(), std::memory_order_relaxed);
    m_InLoadBatch.store(true, std::memory_order_release);
    // A new stamp invalidates those of the previous batch. Between batches the lock is free and
    // another thread may have taken entries out, so an old stamp no longer proves that an object
    // is queued.
    if (++m_BatchStamp == 0)
    {
        // Wrapped: stamps of old batches could match again.
        std::fill(m_PositionStamps.begin(), m_PositionStamps.end(), 0u);
        m_BatchStamp = 1;
    }
}

void PersistentManager::EndLoadBatch()
{
    // Cleared while the lock is still held, so the flag cannot claim a batch for a thread that has
    // already given the lock up.
    m_InLoadBatch.store(false, std::memory_order_relaxed);
    m_IntegrationMutex.Unlock();
}

SerializedFile* PersistentManager::StoredFileOfInstance(int instanceID, SerializedObjectIdentifier& identifier)
{
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    return GetSerializedFileIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
}

// Produces and reads one object but leaves it in the activation queue, neither registered nor
// awakened. An ID whose load has started returns its object at once, possibly before the read is
// finished, which keeps objects that refer to each other from being loaded in circles.
Object* PersistentManager::LoadObjectThreaded(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        if (ThreadedActivationEntry* entry = FindEntry(instanceID); entry != nullptr && entry->IsLoadStarted())
            return entry->GetObject();
    }
    SerializedObjectIdentifier identifier;
    SerializedFile* file = StoredFileOfInstance(instanceID, identifier);
    if (file == nullptr)
        return nullptr;
    ThreadedActivationEntry* entry = CreateThreadActivationQueueEntry(*file, identifier, instanceID, true);
    if (entry == nullptr)
        return nullptr;
    Object* object = entry->GetObject(); // entries move when references are queued during the read
    ReadScriptOfBehaviourFirst(*file, identifier, *object);
    // Loads can nest: a batch or a behaviour may need a script from another file first. Restoring
    // the former index makes the outer read resolve its remaining references against its own file
    // again.
    int previous = m_ActiveNameSpace[kReadNameSpace];
    m_ActiveNameSpace[kReadNameSpace] = identifier.serializedFileIndex;
    file->ReadObject(identifier.localIdentifierInFile, 1, true, nullptr, nullptr, *object);
    m_ActiveNameSpace[kReadNameSpace] = previous;
    SetActivationQueueEntryLoaded(instanceID);
    return object;
}

// Gives a reference an object to point at without reading it: the loaded one, the queued one, or a
// new one whose entry is not started. LoadRemainingPreallocatedObjects reads the new ones later.
// Returns null if the object is not available in a file.
Object* PersistentManager::PreallocateObjectThreaded(int instanceID)
{
    // Inside a load batch this thread holds the main and integration locks.
    const bool locked = InLoadBatchOnThisThread();
    if (!locked)
        m_IntegrationMutex.Lock();
    // The object map and the queue are searched under one hold of the integration lock.
    // LoadFromActivationQueue moves an object from the queue to the map under the same lock, so
    // the object cannot slip through between the two searches and be produced twice.
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    ThreadedActivationEntry* entry = nullptr;
    if (object == nullptr)
    {
        if ((entry = FindEntry(instanceID)) != nullptr)
            object = entry->GetObject();
        else
        {
            if (!locked)
                m_Mutex.Lock();
            SerializedObjectIdentifier identifier;
            if (SerializedFile* file = StoredFileOfInstance(instanceID, identifier))
            {
                entry = CreateEntryLocked(*file, identifier, -1, instanceID, false);
                object = entry ? entry->GetObject() : nullptr;
            }
            if (!locked)
                m_Mutex.Unlock();
        }
    }
    if (!locked)
        m_IntegrationMutex.Unlock();
    return object;
}

// Reading an entry can queue further ones, so this works in passes. If A refers to B and B to C,
// and A has been read, the first pass reads B and thereby queues C, the second reads C, and the
// third finds the count at 0 and returns.
void PersistentManager::LoadRemainingPreallocatedObjects()
{
    std::vector<int> pending;
    for (;;)
    {
        pending.clear();
        {
            Mutex::AutoLock integration(m_IntegrationMutex);
            if (m_NotStartedCount == 0)
                return;
            // The IDs are copied out because reading an object can insert into the table, which
            // would invalidate the iteration.
            for (const auto& entry : m_ThreadedObjectActivationQueue)
                if (!entry.second.IsLoadStarted())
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
    // Table order, as the objects are then registered in it: the object
    // map's layout, and so the order of its unsorted searches, stays as it was.
    // Table order is not memory order: the objects are fetched ahead.
    std::vector<Object*> objects;
    objects.reserve(m_ThreadedObjectActivationQueue.size());
    for (const auto& entry : m_ThreadedObjectActivationQueue)
        if (Object* object = entry.second.GetObject())
            objects.push_back(object);
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        if (i + kAhead < objects.size())
            __builtin_prefetch(objects[i + kAhead]);
        queue.Add(*objects[i]);
    }
    // The entries go in one sweep and not through EraseEntryAt, so the count of unread entries has
    // to be reset by hand.
    m_ThreadedObjectActivationQueue.clear();
    m_NotStartedCount = 0;
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    // Reading the remaining pre-allocated objects takes the main lock, which
    // must come before the integration lock.
    Mutex::AutoLock lock(m_Mutex);
    Mutex::AutoLock integration(m_IntegrationMutex);
    // Awakened objects may cause further loads that fill the queue again, so this repeats until it
    // is empty.
    while (!m_ThreadedObjectActivationQueue.empty())
    {
        LoadRemainingPreallocatedObjects();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        ExtractAllIntoAwakeQueue(queue);
        // The whole set is registered before any object is awakened, so an object's awake code can
        // find the others by ID whatever their order.
        queue.RegisterObjectInstanceIDs();
        CheckLoadedObjects(queue);
        queue.PersistentManagerAwakeFromLoad();
    }
}

// Must be called with m_IntegrationMutex held and releases that hold on both paths, so the caller
// must not unlock it. Returns null if the object is not queued or its read is not completed.
Object* PersistentManager::LoadFromActivationQueue(int instanceID)
{
    // One search: time-sliced integration calls this once per object.
    auto found = m_ThreadedObjectActivationQueue.find(instanceID);
    if (found == m_ThreadedObjectActivationQueue.end() || !found->second.IsCompleted())
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = found->second.GetObject();
    m_ThreadedObjectActivationQueue.erase(found); // completed, so load-started
    if (m_ThreadedObjectActivationQueue.empty())
        m_ThreadedObjectActivationQueue.clear();
    // Removal from the queue and registration happen under the same hold of the lock. A gap
    // between them would let another thread find the object in neither place.
    Object::RegisterInstanceID(object);
    m_IntegrationMutex.Unlock();
    // Runs after the unlock so that this hold does not keep a loading thread waiting while the
    // object's own code executes.
    object->AwakeFromLoad(kAwakeFromLoadFromFile);
    return object;
}

void PersistentManager::PrefetchLoadBuckets(int instanceID) const
{
    // Only the activation table, which the batch's lock guards: the object
    // map is read on a loading thread only under the object lock.
    PrefetchHashBucket(m_ThreadedObjectActivationQueue, instanceID);
}

// Prepares for LoadFromActivationQueue by fetching the object and the map bucket for its ID. These
// are hints without effect on results, and an ID that is not queued is ignored.
void PersistentManager::PrefetchQueuedObject(int instanceID)
{
    ThreadedActivationEntry* entry = FindEntry(instanceID);
    if (entry == nullptr || entry->GetObject() == nullptr)
        return;
    PrefetchCacheLine(entry->GetObject());
    if (const InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal())
        PrefetchHashBucket(*map, instanceID);
}

Object* PersistentManager::ReadObject(int instanceID)
{
    // Released inside LoadFromActivationQueue. It must be free again before m_Mutex is locked
    // below, since the main lock comes first in the lock order.
    m_IntegrationMutex.Lock();
    if (Object* object = LoadFromActivationQueue(instanceID))
        return object;
    Mutex::AutoLock lock(m_Mutex);
    // Reads hold m_Mutex for as long as a namespace is set, so with the lock held here a set
    // namespace means that this call came from a read further up the same thread. An object
    // already completed in the queue was still returned above.
    if (m_ActiveNameSpace[kReadNameSpace] != -1)
    {
        VELKA_ERROR_RETURN(
            "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load "
            "objects either eg. EditorGUIUtility.TextContent should be moved to OnEnable. See stacktrace.)",
            nullptr);
    }
    Object* object = LoadObjectThreaded(instanceID);
    // Integrates the whole queue and not just this object, so that the objects it refers to are
    // registered and awakened as well.
    if (object != nullptr)
        IntegrateAllThreadedObjects();
    return object;
}

Object* PersistentManager::ReadObjectThreaded(int instanceID) { return LoadObjectThreaded(instanceID); }

// Reads one object of a batch and marks its entry completed; registration and AwakeFromLoad are
// left to integration. The caller holds both locks and has set the read namespace to fileIndex.
// Position -1 means that the object is found by local ID.
void PersistentManager::ReadAndActivateLocked(SerializedFile& file, int fileIndex, SInt64 position, SInt64 localID, int instanceID,
                                              bool persistent, LoadProgress* progress)
{
    ThreadedActivationEntry* entry = CreateEntryLocked(file, {fileIndex, localID}, position, instanceID, true);
    if (entry == nullptr)
        return;
    Object* object = entry->GetObject();
    // A script that a behaviour stored before it had read first.
    if (entry->IsCompleted())
    {
        // The script is already read, so its turn in the batch only reports progress. Its ID
        // leaves the list because that turn has now come.
        auto ahead = std::find(m_ReadAheadScripts.begin(), m_ReadAheadScripts.end(), instanceID);
        if (ahead != m_ReadAheadScripts.end())
        {
            m_ReadAheadScripts.erase(ahead);
            if (progress != nullptr)
                progress->ObjectLoaded(object);
            return;
        }
    }
    // A behaviour stored before its script would bind no class and lose its
    // fields; reading the script may queue entries, so the entry is found again.
    if (object->IsDerivedFrom(CLASS_ID(MonoBehaviour)))
    {
        if (const int script = ReadScriptOfBehaviourFirst(file, {fileIndex, localID}, *object); script != 0)
            m_ReadAheadScripts.push_back(script);
        entry = FindEntry(instanceID);
        if (entry == nullptr)
            return;
    }
    // The read may queue references; the entry stays where it is unless an
    // entry was added. Only additions rebuild the table, and one that purges
    // erased entries (the main thread takes integrated objects out one at a
    // time) rebuilds it at the same bucket count, so the count of entries
    // tells, not the bucket count. Nothing erases while this thread holds
    // the integration lock.
    const size_t buckets = m_ThreadedObjectActivationQueue.bucket_count();
    const size_t entries = m_ThreadedObjectActivationQueue.size();
    auto stillThere = [&] {
        if (m_ThreadedObjectActivationQueue.bucket_count() != buckets || m_ThreadedObjectActivationQueue.size() != entries)
            return false;
        // Steps back from the entry to the key stored beside it in the same slot. This is done
        // only after both counts matched, because a rebuilt table may have freed the memory that
        // entry points to.
        const auto* slot = reinterpret_cast<const ActivationQueue::value_type*>(reinterpret_cast<const char*>(entry) -
                                                                                offsetof(ActivationQueue::value_type, second));
        return slot->first == instanceID;
    };
    if (position >= 0)
        file.ReadObjectAt(size_t(position), 1, persistent, nullptr, nullptr, *object);
    else
        file.ReadObject(localID, 1, persistent, nullptr, nullptr, *object);
    if (!stillThere())
        entry = FindEntry(instanceID);
    if (entry != nullptr)
    {
        object->AwakeFromLoadThreaded();
        if (!stillThere())
            entry = FindEntry(instanceID);
        // Set last, after the read and the threaded awake. Once the lock is released, another
        // thread may take a completed object out and activate it.
        if (entry != nullptr)
            entry->SetCompleted();
    }
    if (progress != nullptr)
        progress->ObjectLoaded(object);
}

void PersistentManager::ListLoadableObjects(const StreamNameSpace& stream, SerializedFile::LocalIDArray& localIDs,
                                            std::vector<SInt64>& positions)
{
    const SerializedFile::ObjectTable& objects = stream.stream->GetObjects();
    std::vector<SInt64> destroyed;
    if (stream.destroyedObjects != nullptr)
    {
        // A sorted copy allows a binary search per object and leaves the order of the stream's own
        // list alone.
        destroyed.assign(stream.destroyedObjects->begin(), stream.destroyedObjects->end());
        std::sort(destroyed.begin(), destroyed.end());
    }
    localIDs.reserve(localIDs.size() + objects.size());
    positions.reserve(positions.size() + objects.size());
    int lastClassID = -1;
    bool lastProducible = false;
    SInt64 first = 0; // the first position of the current local ID
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const SerializedObjectInfo& info = objects[i];
        // Equal neighbouring local IDs share the position of the first, so each refers to the same
        // stored object. For the IDs 4, 7, 7, 9 the positions are 0, 1, 1, 3.
        if (i == 0 || objects[i - 1].localIdentifierInFile != info.localIdentifierInFile)
            first = SInt64(i);
        // The class lookup is repeated only when the class differs from that of the previous
        // object. A class that is unknown or has no factory is left out of the list, as it could
        // not be produced.
        if (info.classID != lastClassID)
        {
            const Object::RTTI* rtti = Object::ClassIDToRTTI(info.classID);
            lastClassID = info.classID;
            lastProducible = rtti != nullptr && rtti->factory != nullptr;
        }
        if (!lastProducible || std::binary_search(destroyed.begin(), destroyed.end(), info.localIdentifierInFile))
            continue;
        localIDs.push_back(info.localIdentifierInFile);
        positions.push_back(first);
    }
}

// Returns 1 if the file has no open stream and 0 otherwise, even if single objects could not be
// read. A count of -1 loads what ListLoadableObjects finds and ignores the arrays passed in;
// otherwise localIDs selects the objects and instanceIDs receives their IDs.
int PersistentManager::LoadFileCompletelyThreaded(const char* path, SInt64* localIDs, int* instanceIDs, int count, bool loadAsScene,
                                                  LoadProgress* progress)
{
    Mutex::AutoLock lock(m_Mutex);
    const int fileIndex = InsertPathName(path, true);
    StreamNameSpace& stream = LoadStream(fileIndex);
    SerializedFile* file = stream.stream;
    if (file == nullptr)
        return 1;
    // One table lookup per object: its position goes to the remapper, the
    // object's production and its read.
    SerializedFile::LocalIDArray allIDs;
    std::vector<int> allInstanceIDs;
    std::vector<SInt64> positions;
    if (count == -1)
    {
        ListLoadableObjects(stream, allIDs, positions);
        count = int(allIDs.size());
        // From here on both pointers refer to local arrays, so the IDs of a complete load do not
        // reach the caller through these parameters.
        localIDs = allIDs.data();
        allInstanceIDs.assign(size_t(count), 0);
        instanceIDs = allInstanceIDs.data();
        if (progress != nullptr)
            progress->totalItems += float(count);
    }
    else
    {
        positions.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            positions[size_t(i)] = file->FindObjectIndex(localIDs[i]);
    }
    // The scene block gives local ID n the ID first + 2n, so it is used only
    // when every local ID is small and not negative; otherwise the IDs come
    // from the remapper like any other load.
    const bool sameTable = m_Remapper->GetTableSize(fileIndex) == file->GetObjects().size();
    bool useBlock = false;
    if (loadAsScene)
    {
        SInt64 highest = 0, lowest = 0;
        for (int i = 0; i < count; ++i)
        {
            highest = std::max(highest, localIDs[i]);
            lowest = std::min(lowest, localIDs[i]);
        }
        // The largest local ID n for which twice n still fits above the highest instance ID in
        // use. With 10000 in use this is (2147483647 - 10000 - 2) / 2 = 1073736822; one larger
        // local ID and the load goes through the remapper instead.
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
        // The remapper's table of this file is the file's own (set when it
        // opened), so positions index both.
        for (int i = 0; i < count; ++i)
        {
            const SInt64 position = positions[size_t(i)];
            instanceIDs[i] = position >= 0 && sameTable ? m_Remapper->GetOrCreateInstanceIDAtPosition(fileIndex, size_t(position))
                                                        : m_Remapper->GetOrCreateInstanceID({fileIndex, localIDs[i]});
        }
        // IDs found in the activation queue are set to 0 here, and the batch loop passes over
        // zeros, so a queued object is not read a second time.
        CheckInstanceIDsLoaded(instanceIDs, count);
    }

    m_ActiveNameSpace[kReadNameSpace] = fileIndex;
    // The activation table is not sized up front: pre-allocated objects are
    // read, and all are registered, in its order, and a table grown at once
    // would lay colliding IDs out differently from one grown step by step.
    if (!useBlock && sameTable)
    {
        // Switches on the position stamps for this file. They start at 0, a value that
        // BeginLoadBatch keeps out of use, so no object counts as queued yet.
        m_BatchFile = fileIndex;
        m_PositionStamps.assign(file->GetObjects().size(), 0u);
    }
    constexpr int kBatch = 256;
    constexpr int kAhead = 16;
    // The integration lock is released after every 256 objects, so another thread can take
    // finished ones out during a long load. With 600 objects the batches are 0 to 255, 256 to 511
    // and 512 to 599.
    for (int begin = 0; begin < count; begin += kBatch)
    {
        const int end = std::min(count, begin + kBatch);
        BeginLoadBatch();
        for (int i = begin; i < end; ++i)
        {
            if (i + kAhead < count && instanceIDs[i + kAhead] != 0)
                PrefetchLoadBuckets(instanceIDs[i + kAhead]);
            if (progress != nullptr)
                progress->ItemProcessed();
            if (instanceIDs[i] == 0)
                continue;
            // Objects of a scene are read as not persistent, hence the negated flag.
            ReadAndActivateLocked(*file, fileIndex, positions[size_t(i)], localIDs[i], instanceIDs[i], !loadAsScene, progress);
        }
        EndLoadBatch();
    }
    m_BatchFile = -1;
    // Reset before the leftover references are read, because LoadObjectThreaded sets the namespace
    // for each of them and puts back what it found.
    m_ActiveNameSpace[kReadNameSpace] = -1;
    m_ReadAheadScripts.clear();
    // Must come before the mappings are dropped below: each leftover object is found in its file
    // by asking the remapper about its instance ID.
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

// Like the whole-file load, but the IDs may belong to different files. IDs that are 0, unmapped or
// unavailable are passed over; they count as processed but not as loaded.
void PersistentManager::LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress* progress)
{
    if (count == 0)
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        // CheckInstanceIDsLoaded writes zeros into its array, so it works on a copy and the
        // caller's list stays unchanged.
        std::vector<int> ids(instanceIDs, instanceIDs + count);
        CheckInstanceIDsLoaded(ids.data(), count);
        constexpr int kBatch = 256;
        constexpr int kAhead = 16;
        for (int begin = 0; begin < count; begin += kBatch)
        {
            BeginLoadBatch();
            for (int i = begin, end = std::min(count, begin + kBatch); i < end; ++i)
            {
                if (i + kAhead < count)
                    PrefetchLoadBuckets(ids[size_t(i + kAhead)]);
                const int instanceID = ids[size_t(i)];
                if (progress != nullptr)
                    progress->ItemProcessed();
                SerializedObjectIdentifier identifier;
                if (instanceID == 0 || !m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier) ||
                    identifier.serializedFileIndex == -1)
                    continue;
                SerializedFile* file = GetSerializedFileIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
                if (file == nullptr)
                    continue;
                // Set for each object, since the next ID can lie in another file and its
                // references must be resolved against that one.
                m_ActiveNameSpace[kReadNameSpace] = identifier.serializedFileIndex;
                ReadAndActivateLocked(*file, identifier.serializedFileIndex, -1, identifier.localIdentifierInFile, instanceID, true,
                                      progress);
                m_ActiveNameSpace[kReadNameSpace] = -1;
            }
            EndLoadBatch();
        }
        m_ReadAheadScripts.clear();
    }
    // Reads the references that the batches queued but did not read. The batch lock is already
    // released, and LoadObjectThreaded takes the locks it needs for each object.
    LoadRemainingPreallocatedObjects();
}

// Moves the listed objects from the activation queue to the awake queue; registering and awakening
// them is left to the caller. IDs that are not queued are skipped.
void PersistentManager::ExtractAwakeQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    queue.Reserve(size_t(count));
    // File order is not the table's: its buckets are fetched ahead, and each
    // entry is found once for both the queue and its removal.
    constexpr int kAhead = 16;
    for (int i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
            PrefetchHashBucket(m_ThreadedObjectActivationQueue, instanceIDs[i + kAhead]);
        auto found = m_ThreadedObjectActivationQueue.find(instanceIDs[i]);
        if (found == m_ThreadedObjectActivationQueue.end())
            continue;
        if (Object* object = found->second.GetObject())
            queue.Add(*object);
        EraseEntryAt(found);
    }
}

void PersistentManager::GetInstanceIDsInActivationQueue(std::set<int>& instanceIDs)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    for (const auto& entry : m_ThreadedObjectActivationQueue)
        instanceIDs.insert(entry.first);
}

void PersistentManager::GetInstanceIDsInActivationQueue(std::vector<int>& instanceIDs)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    instanceIDs.reserve(instanceIDs.size() + m_ThreadedObjectActivationQueue.size());
    for (const auto& entry : m_ThreadedObjectActivationQueue)
        instanceIDs.push_back(entry.first);
}

// Also returns objects whose data has not been read yet, which is enough to bind a pointer.
// FindLoadedInActivationQueue gives back only those that are completed.
Object* PersistentManager::FindInActivationQueue(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    ThreadedActivationEntry* entry = FindEntry(instanceID);
    return entry ? entry->GetObject() : nullptr;
}

Object* PersistentManager::FindLoadedInActivationQueue(int instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    ThreadedActivationEntry* entry = FindEntry(instanceID);
    return entry && entry->IsCompleted() ? entry->GetObject() : nullptr;
}

// Works in place: an ID that needs no load becomes 0, which the load loops skip. The queue has to
// be searched separately because its objects are not yet registered in the object map.
void PersistentManager::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        for (int i = 0; i < count && !m_ThreadedObjectActivationQueue.empty(); ++i)
            if (instanceIDs[i] != 0 && FindEntry(instanceIDs[i]) != nullptr)
                instanceIDs[i] = 0;
    }
    LockObjectCreation();
    Object::CheckInstanceIDsLoaded(instanceIDs, count);
    UnlockObjectCreation();
}

// Reads the stored data into the existing object, so pointers to it stay valid. Returns false,
// with an error, if the object has no mapping or is no longer available in its file.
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
    // Cleared before AwakeFromLoad, because ReadObject refuses to load while a read namespace is
    // set and awake code may need other objects.
    m_ActiveNameSpace[kReadNameSpace] = -1;
    object.AwakeFromLoad(kAwakeFromLoadFromFile);
    // The read may have queued references to objects not loaded before; they are read, registered
    // and awakened here.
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
    // An object stored with an unknown or abstract class counts as unavailable although the file
    // contains it.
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
    std::vector<SInt64> positions;
    // Appends to localIDs without clearing it; the positions are of use only to the load path and
    // are dropped.
    ListLoadableObjects(stream, localIDs, positions);
}

void PersistentManager::GetAllFileIDsAndClassIDs(const char* path, SerializedFile::LocalIDArray& localIDs, std::vector<int>& classIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t first = localIDs.size();
    GetAllFileIDs(path, localIDs);
    SerializedFile* file = LoadStream(InsertPathName(path, true)).stream;
    // Covers only the IDs just appended: with 3 IDs present before and 2 added, the class IDs of
    // entries 3 and 4 are appended. If the file did not open, nothing was added, so the loop does
    // not touch the null file.
    for (size_t i = first; i < localIDs.size(); ++i)
        classIDs.push_back(file->ClassIDOfObject(localIDs[i]));
}

int PersistentManager::GetClassIDFromPathAndFileID(const char* path, SInt64 localID)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = InsertPathName(path, true);
    SerializedFile* file = GetSerializedFileIfObjectAvailable(index, localID);
    // The class ID is -1 when the object is missing from the file, was destroyed, or the file
    // could not be opened.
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

// Returns the index of a path, ignoring case, and adds the path if create is set; otherwise an
// unknown path gives -1. Indexes are handed out in order and no path is removed here, so an index
// keeps its meaning.
int PathTablePersistentManager::InsertPathName(const char* path, bool create)
{
    VelkaStr key = ToLower(path);
    auto found = m_IndexByPath.find(key);
    if (found != m_IndexByPath.end())
        return found->second;
    if (!create)
        return -1;
    int index = int(m_Paths.size());
    m_IndexByPath.emplace(std::move(key), index);
    // Keeps the spelling of the first registration, which is the one later used to open the file.
    // If "Level0" came first, "level0" gets the same index and the stored path stays "Level0".
    m_Paths.emplace_back(path);
    // Adds the matching stream and namespace entries, so the new index is valid in m_Streams at
    // once. Without this step LoadStream would index past the end.
    AddStreamEntry();
    return index;
}

// An index out of range gives an empty path, which LoadStream takes to mean that there is no file
// to open.
VelkaStr PathTablePersistentManager::PathIDToPathName(int index)
{
    return index >= 0 && size_t(index) < m_Paths.size() ? m_Paths[size_t(index)] : VelkaStr();
}

// Sets only the path name and leaves the other members as constructed. InsertFileIdentifier looks
// at nothing but the path name, so the index survives the round trip.
ExternalFileReference PathTablePersistentManager::PathIDToFileIdentifier(int index)
{
    ExternalFileReference reference;
    reference.pathName = PathIDToPathName(index);
    return reference;
}
