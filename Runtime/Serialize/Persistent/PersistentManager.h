#pragma once
// The persistent manager: owns every open serialized file, gives each file
// path an index for the life of the process, maps objects between instance
// IDs and (file index, local ID) through the remapper and each file's
// external-reference name spaces, and loads objects on demand or in bulk
// through the threaded activation queue.
// Threading: three recursive locks, always nested main -> integration ->
// path registry, all before the global object lock. The main thread runs
// ReadObject, LoadFromActivationQueue and integration; a loading thread runs
// the bulk loads, holding the integration lock per batch of objects rather
// than per object. Errors: missing files and objects answer null/-1/false;
// a file opened by path that cannot be read (a folder in its place
// included) is logged as corrupted, once while it stays so.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Persistent/LoadProgress.h"
#include "Runtime/Serialize/Persistent/Remapper.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

class AwakeFromLoadQueue;
enum ObjectCreationMode : int;

struct StreamNameSpace
{
    SerializedFile* stream = nullptr;
    SInt64 highestLocalID = 0;
    SerializedFile::LocalIDArray* destroyedObjects = nullptr; // local IDs made unpersistent while open
    int loadError = 0;                                        // 0 success, 1 newer format, -1 other failure
};

// An object of the activation queue and how far it got. The two flags sit in
// the low bits of the object's address (an Object is at least 8-byte
// aligned), which keeps the queue's slots at 16 bytes with their key.
class ThreadedActivationEntry
{
public:
    ThreadedActivationEntry() = default;
    ThreadedActivationEntry(Object* object, bool loadStarted)
        : m_Bits(reinterpret_cast<uintptr_t>(object) | (loadStarted ? kLoadStarted : 0))
    {
    }

    Object* GetObject() const { return reinterpret_cast<Object*>(m_Bits & ~kFlags); }
    bool IsCompleted() const { return (m_Bits & kCompleted) != 0; }     // read and AwakeFromLoadThreaded done
    bool IsLoadStarted() const { return (m_Bits & kLoadStarted) != 0; } // false while only pre-allocated
    void SetCompleted() { m_Bits |= kCompleted; }
    void SetLoadStarted() { m_Bits |= kLoadStarted; }

private:
    static constexpr uintptr_t kCompleted = 1, kLoadStarted = 2, kFlags = 3;
    uintptr_t m_Bits = 0;
};

class PersistentManager : public IPersistentManager
{
public:
    static constexpr size_t kCacheBlockSize = 7168;

    explicit PersistentManager(int cacheBlockCount);
    ~PersistentManager() override;

    // Path name space, in the order of the class's slots.
    virtual int InsertFileIdentifier(const ExternalFileReference& identifier, bool create) = 0;
    virtual int InsertPathName(const char* path, bool create) = 0;
    virtual VelkaStr PathIDToPathName(int index) = 0;
    virtual ExternalFileReference PathIDToFileIdentifier(int index) = 0;

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    // Files.
    StreamNameSpace& LoadStream(int index);
    SerializedFile* GetSerializedFile(const char* path);
    bool IsStreamLoaded(const char* path);
    bool LoadExternalStream(const char* pathName, const char* absolutePath, UInt32 flags, UInt32 offset = 0, UInt32 size = UInt32(-1));
    void UnloadStream(const char* path, bool freeDestroyedList = true);
    void UnloadNonDirtyStreams();
    bool IsPathRegistered(const char* path);
    VelkaStr GetStreamLoadError(const char* path);
    void SetPathRemap(const char* path, const char* target);
    VelkaStr RemapToAbsolutePath(const char* path);
    static bool IsBuiltinResourcesFile(const char* path);
    size_t GetStreamCount() const { return m_Streams.size(); }
    size_t GetNameSpaceCount() const { return m_GlobalToLocalNameSpace.size(); }
    // Installs the two built-in resource remaps under the data folder.
    void InstallBuiltinResourceRemaps(const char* dataFolder);

    // Remapper and name spaces.
    Remapper& GetRemapper() { return *m_Remapper; }
    int GetInstanceIDFromPathAndFileID(const char* path, SInt64 localID);
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier);
    bool RemoveInstanceIDsOfPath(const char* path);
    void GetLoadedInstanceIDsAtPath(const char* path, std::set<int>& instanceIDs);
    void PostLoadStream(StreamNameSpace& stream, int index);
    void DoneLoadingManagers();
    void SetActiveNameSpaceForReading(int index) { m_ActiveNameSpace[kReadNameSpace] = index; }
    void SetActiveNameSpaceForWriting(int index) { m_ActiveNameSpace[kWriteNameSpace] = index; }

    // IPersistentManager.
    Object* ReadObject(int instanceID) override;
    Object* ReadObjectThreaded(int instanceID) override;
    Object* FindCompletedQueuedObject(int instanceID) override { return FindLoadedInActivationQueue(instanceID); }
    bool IsObjectAvailable(int instanceID) override;
    void MakeObjectUnpersistent(int instanceID, UnpersistMode mode) override;
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier) override;
    int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) override;

    // Loading.
    Object* ProduceObject(SerializedFile& file, const SerializedObjectIdentifier& identifier, int instanceID, ObjectCreationMode mode);
    Object* LoadObjectThreaded(int instanceID);
    Object* PreallocateObjectThreaded(int instanceID);
    void LoadRemainingPreallocatedObjects();
    void IntegrateAllThreadedObjects();
    // The caller holds the integration lock; it is released exactly once.
    Object* LoadFromActivationQueue(int instanceID);
    // Fetches what LoadFromActivationQueue of the ID will touch first: the
    // object, written by the loading thread, and its bucket in the object
    // map. Main thread, which searches the map without the object lock; the
    // caller holds the integration lock.
    void PrefetchQueuedObject(int instanceID);
    int LoadFileCompletelyThreaded(const char* path, SInt64* localIDs, int* instanceIDs, int count, bool loadAsScene,
                                   LoadProgress* progress);
    void LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress* progress);
    void ExtractAwakeQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue);
    void GetInstanceIDsInActivationQueue(std::set<int>& instanceIDs);
    // The same in the table's order, appended.
    void GetInstanceIDsInActivationQueue(std::vector<int>& instanceIDs);
    Object* FindInActivationQueue(int instanceID);
    Object* FindLoadedInActivationQueue(int instanceID);
    void CheckInstanceIDsLoaded(int* instanceIDs, int count);
    bool ReloadFromDisk(Object& object);
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }

    // Queries.
    SerializedFile* GetSerializedFileIfObjectAvailable(int fileIndex, SInt64 localID);
    void GetAllFileIDs(const char* path, SerializedFile::LocalIDArray& localIDs);
    void GetAllFileIDsAndClassIDs(const char* path, SerializedFile::LocalIDArray& localIDs, std::vector<int>& classIDs);
    int GetClassIDFromPathAndFileID(const char* path, SInt64 localID);
    int GetSerializedClassID(int instanceID);

    static void CheckLoadedObjects(AwakeFromLoadQueue& loaded);

private:
    enum
    {
        kReadNameSpace = 0,
        kWriteNameSpace = 1
    };
    // The object map's hash, inlined here; the same values keep the table
    // laid out, and so iterated, exactly as with that functor.
    struct ActivationHash
    {
        size_t operator()(int key) const
        {
            UInt32 h = UInt32(key);
            h = (h + 0x7ED55D16u) + (h << 12);
            h = (h ^ 0xC761C23Cu) ^ (h >> 19);
            h = (h + 0x165667B1u) + (h << 5);
            h = (h + 0xD3A2646Cu) ^ (h << 9);
            h = (h + 0xFD7046C5u) + (h << 3);
            h = (h ^ 0xB55A4F09u) ^ (h >> 16);
            return h;
        }
    };
    using ActivationQueue = dense_hash_map<int, ThreadedActivationEntry, ActivationHash>;

    // The open file holding the stored object of the instance, or null when
    // the instance is not stored or its object is absent. Main lock held.
    SerializedFile* StoredFileOfInstance(int instanceID, SerializedObjectIdentifier& identifier);
    ThreadedActivationEntry* CreateThreadActivationQueueEntry(SerializedFile& file, const SerializedObjectIdentifier& identifier,
                                                              int instanceID, bool loadStarted);
    void SetActivationQueueEntryLoaded(int instanceID);
    // The same with the integration lock already held; position is the
    // object's place in the file's table, or -1 to look it up.
    ThreadedActivationEntry* CreateEntryLocked(SerializedFile& file, const SerializedObjectIdentifier& identifier, SInt64 position,
                                               int instanceID, bool loadStarted);
    void SetEntryLoadedLocked(int instanceID);
    Object* ProduceObjectAt(SerializedFile& file, const SerializedObjectIdentifier& identifier, SInt64 position, int instanceID,
                            ObjectCreationMode mode);
    // The instance ID of the script an object table entry names (0: none known).
    int ScriptInstanceIDOf(const SerializedObjectIdentifier& identifier, const LocalSerializedObjectIdentifier& script);
    // A script component binds its class from its script, so the script is
    // read first when the load has not read it yet. Answers the script's
    // instance ID when it read it, else 0.
    int ReadScriptOfBehaviourFirst(SerializedFile& file, const SerializedObjectIdentifier& identifier, Object& object);
    void ExtractAllIntoAwakeQueue(AwakeFromLoadQueue& queue);
    ThreadedActivationEntry* FindEntry(int instanceID);
    // Bulk loads run a few objects ahead of their searches of the activation
    // table: at a million objects it is far larger than the caches and
    // hashed, so every search would miss.
    void PrefetchLoadBuckets(int instanceID) const;
    void EraseEntry(int instanceID);
    void EraseEntryAt(ActivationQueue::iterator found);
    void ReadAndActivateLocked(SerializedFile& file, int fileIndex, SInt64 position, SInt64 localID, int instanceID, bool persistent,
                               LoadProgress* progress);
    void ReleaseStream(int index, bool freeDestroyedList);
    // The integration lock, held across a batch of objects instead of per
    // object; PPtr reads inside the batch see the flag and do not take it
    // again. Main lock held.
    void BeginLoadBatch();
    void EndLoadBatch();
    bool InLoadBatchOnThisThread() const;
    // Producible objects of an open file minus the destroyed ones, in table
    // order, with their table positions.
    void ListLoadableObjects(const StreamNameSpace& stream, SerializedFile::LocalIDArray& localIDs, std::vector<SInt64>& positions);

    // Deques: opening a file inserts the paths of its externals, and entries
    // of the file being opened must not move meanwhile.
    std::deque<StreamNameSpace> m_Streams;
    std::deque<std::map<int, int>> m_GlobalToLocalNameSpace;
    std::deque<std::map<int, int>> m_LocalToGlobalNameSpace;
    Remapper* m_Remapper;
    std::vector<std::pair<VelkaStr, VelkaStr>> m_PathRemap; // ordered by StrICmp of the first
    int m_CacheBlockCount;
    int m_ActiveNameSpace[2] = {-1, -1};
    std::set<VelkaStr> m_RegisteredPaths;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_PathRegistryMutex;
    ActivationQueue m_ThreadedObjectActivationQueue;
    // Read by any thread that reaches a pre-allocation; only the batch's own
    // thread finds both set to itself.
    std::atomic<bool> m_InLoadBatch{false};
    std::atomic<pthread_t> m_LoadBatchThread{};
    // The file of the whole-file load under way and, by table position, the
    // batch in which each object got its entry.
    int m_BatchFile = -1;
    UInt32 m_BatchStamp = 0;
    std::vector<UInt32> m_PositionStamps;
    // Scripts a bulk load read ahead of their behaviours, not to be read
    // again when the load reaches them (main lock).
    std::vector<int> m_ReadAheadScripts;
    size_t m_NotStartedCount = 0; // entries not load-started (pre-allocated)

protected:
    // Appends the stream entry and both name-space maps of a new index.
    void AddStreamEntry();
};

// Keeps the path of each index as first spelled; paths differing only in
// ASCII letter case share one index.
class PathTablePersistentManager : public PersistentManager
{
public:
    explicit PathTablePersistentManager(int cacheBlockCount);
    ~PathTablePersistentManager() override;

    int InsertFileIdentifier(const ExternalFileReference& identifier, bool create) override;
    int InsertPathName(const char* path, bool create) override;
    VelkaStr PathIDToPathName(int index) override;
    ExternalFileReference PathIDToFileIdentifier(int index) override;

private:
    std::map<VelkaStr, int> m_IndexByPath;
    std::vector<VelkaStr> m_Paths;
};

// Start-up creates the player's one manager under kMemManager (it becomes the
// global and the IPersistentManager); shutdown destroys it and clears both.
PersistentManager* CreatePersistentManager(int cacheBlockCount = 2);
void DestroyPersistentManager();

PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();
