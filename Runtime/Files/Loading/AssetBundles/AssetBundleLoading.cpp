/*
 * Opens asset bundles from an uncompressed archive file, from bytes in memory or from a finished
 * download. Both the archive and the web stream path list the bundle's files, refuse paths that
 * are already loaded, open the serialized files in the persistent manager under its lock and
 * compare type hashes. They then meet in FinishLoadingAssetBundle, which finds or makes the bundle
 * object, attaches its source and registers it. Until that call a failing step has to undo the
 * earlier ones itself: release the lock, unload the opened streams, then drop the reader.
 */
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"

#include <set>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/Loading/AssetBundles/WebStream.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
constexpr const char* kHeaderParseError = "The AssetBundle is incomplete and error happens when parsing the AssetBundle header.";
constexpr const char* kNotValidBundle = "The velka3d file is not a valid AssetBundle.";
constexpr const char* kBuiltForOtherTarget =
    "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.";
// Streams are opened with the flag every serialized file of a bundle gets.
constexpr UInt32 kBundleStreamFlags = kReadWriteFromSerializedFile;

bool Contains(const VelkaStr& text, const char* part) { return text.find(part) != VelkaStr::npos; }

Hash128 HashOfWords(const UInt32 (&words)[4]) { return Hash128(words[0], words[1], words[2], words[3]); }

void DeleteReader(ArchiveStorageReader* reader) { VELKA_DELETE(reader, kMemFile); }

// For readers that are already mounted; one that fails before AddArchive goes straight to
// DeleteReader. Streams that read from it have to be unloaded first.
void UnmountAndDeleteReader(ArchiveStorageReader* reader)
{
    GetArchiveRedirect()->RemoveArchive(reader);
    DeleteReader(reader);
}
} // namespace

bool IsAssetBundleFileName(const char* name)
{
    return BeginsWith(name, "BuildPlayer-") || BeginsWith(name, "CustomAssetBundle") || BeginsWith(name, "CAB");
}

// Looks for the mark anywhere in the last path component of the first or the second file; later
// files are not considered. An empty list is no scene archive.
bool IsStreamedSceneArchive(const std::vector<VelkaStr>& fileNames)
{
    if (!fileNames.empty() && Contains(GetLastPathNameComponent(fileNames[0]), "BuildPlayer-"))
        return true;
    return fileNames.size() >= 2 && Contains(GetLastPathNameComponent(fileNames[1]), "BuildPlayer-");
}

bool IsCustomAssetBundleArchive(const std::vector<VelkaStr>& fileNames)
{
    if (fileNames.empty())
        return false;
    const VelkaStr last = GetLastPathNameComponent(fileNames[0]);
    return Contains(last, "CustomAssetBundle") || Contains(last, "CAB");
}

// "archive:/CAB-1/CAB-1" has no extension and counts as serialized, while
// "archive:/CAB-1/CAB-1.resource" does not. Files that fail this test are still mounted with the
// archive, but loading opens no stream for them.
bool IsSerializedFilePath(const char* path)
{
    const VelkaStr extension = GetPathNameExtension(path);
    return extension.empty() || extension == "assets" || extension == "sharedAssets";
}

// "CAB-1" gives "CAB-1/", and "BuildPlayer-Boss.sharedAssets" gives "BuildPlayer-Boss/". For any
// other name the folder is empty and the files sit directly under "archive:/".
VelkaStr GetArchiveFolderName(const VelkaStr& firstFileName)
{
    const char* name = firstFileName.c_str();
    if (BeginsWith(name, "CustomAssetBundle") || BeginsWith(name, "CAB"))
        return firstFileName + "/";
    if (BeginsWith(name, "BuildPlayer"))
        return DeletePathNameExtension(GetLastPathNameComponent(firstFileName)) + "/";
    return VelkaStr();
}

// Opening and unloading both derive their paths from this, given the same first file name. A
// change that made the two differ would leave streams loaded after their bundle is gone.
VelkaStr GetArchivePathPrefix(const VelkaStr& firstFileName) { return "archive:/" + GetArchiveFolderName(firstFileName); }

// The failure paths in this code call it after releasing the persistent manager's lock, with just
// the paths they managed to open.
void UnloadStreams(const std::vector<VelkaStr>& paths)
{
    PersistentManager* persistent = GetPersistentManagerPtr();
    if (persistent == nullptr)
        return;
    for (const VelkaStr& path : paths)
        persistent->UnloadStream(path.c_str());
}

bool CheckRuntimeCompatibility(AssetBundle& bundle, const char* displayName, VelkaStr& message)
{
    // Transfer sets the field to 0 before reading, so 0 means the data did not hold it, as with
    // version-1 bundles. Any other value passes.
    if (bundle.m_RuntimeCompatibility != 0)
        return true;
    message = Format("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Velka "
                     "runtime. Rebuild the AssetBundle to fix this error.",
                     displayName);
    return false;
}

// Compares the type hashes stored in the file with those of the running build. A file that is not
// loaded passes, as there is nothing to compare.
bool CheckTypeHashCompatibility(const char* path, const char* displayName, VelkaStr& message)
{
    PersistentManager& persistent = GetPersistentManager();
    // The file belongs to the persistent manager, so the lock is held for as long as the file and
    // its types are used. The message is put together after the release.
    persistent.Lock();
    SerializedFile* file = persistent.GetSerializedFile(path);
    // Type trees let the data be converted whatever the types.
    if (file == nullptr || file->HasTypeTrees())
    {
        persistent.Unlock();
        return true;
    }
    // The types the file stores, by persistent type ID, as its objects use them.
    std::set<SInt32> typeIDs;
    // Gathered in a set, so a type used by thousands of objects is checked once.
    for (const SerializedObjectInfo& object : file->GetObjects())
        typeIDs.insert(object.typeID);
    const BuildSettings* settings = GetBuildSettingsPtr();
    bool script = false;
    bool compatible = true;
    for (SInt32 typeID : typeIDs)
    {
        const SerializedType* type = file->FindType(typeID);
        if (type == nullptr)
            continue;
        Hash128 expected;
        // A negative type ID is a script, looked up by its script ID hash; the others are run-time
        // classes, looked up by class ID. The loop ends at the first mismatch, so the flag still
        // describes the offending type when the message is chosen.
        script = typeID < 0;
        if (settings != nullptr)
            expected = script ? settings->GetScriptHash(HashOfWords(type->scriptID)) : settings->GetClassHash(typeID);
        if (expected != HashOfWords(type->oldTypeHash))
        {
            compatible = false;
            break;
        }
    }
    persistent.Unlock();
    if (compatible)
        return true;
    if (script)
        message = Format("The AssetBundle '%s' could not be loaded because it references scripts that are not compatible with the "
                         "currently loaded ones. Rebuild the AssetBundle to fix this error.",
                         displayName);
    else
        message = Format("The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. "
                         "Rebuild the AssetBundle to fix this error.",
                         displayName);
    return false;
}

// The reader belongs to this function until FinishLoadingAssetBundle attaches it to the bundle, so
// each earlier exit has to delete it.
AssetBundle* LoadAssetBundleFromArchiveFile(const char* path)
{
    ArchiveStorageReader* reader = VELKA_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Open(path) != 0)
    {
        DeleteReader(reader);
        VELKA_ERROR_RETURN(
            "Error while reading AssetBundle header, only uncompressed AssetBundles with 'VelkaRaw' signature are supported!", nullptr);
    }
    if (reader->GetHeader().signature != kArchiveSignatureRaw)
    {
        // Copied out because the error is formatted after the reader, which holds the header, has
        // been deleted.
        const VelkaStr signature = reader->GetHeader().signature;
        DeleteReader(reader);
        VELKA_ERROR_FORMAT_RETURN(nullptr,
                                  "This AssetBundle was not created with UncompressedAssetBundle flag, expected id 'VelkaRaw', got '%s'",
                                  signature.c_str());
    }
    std::vector<VelkaStr> files;
    for (const ArchiveNode& node : reader->GetNodes())
        if (!node.IsDirectory())
            files.push_back(node.path);
    if (files.empty() || !IsAssetBundleFileName(files[0].c_str()))
    {
        DeleteReader(reader);
        VELKA_ERROR_RETURN(kNotValidBundle, nullptr);
    }
    // Name and prefix come from the same first file, so the paths built below fall inside the
    // folder the reader is mounted as.
    reader->SetName(GetArchiveFolderName(files[0]).c_str());

    PersistentManager& persistent = GetPersistentManager();
    // Held from the duplicate test until the last stream is checked, so no other thread can load a
    // file under one of these paths in between.
    persistent.Lock();
    const VelkaStr prefix = GetArchivePathPrefix(files[0]);
    for (const VelkaStr& name : files)
    {
        const VelkaStr filePath = prefix + name;
        // Tested for every file before the archive is mounted, so a refusal only has to delete the
        // reader and leaves the bundle already loaded undisturbed.
        if (persistent.IsStreamLoaded(filePath.c_str()))
        {
            persistent.Unlock();
            DeleteReader(reader);
            VELKA_ERROR_FORMAT_RETURN(
                nullptr, "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files are already loaded.", path);
        }
    }
    // Mounted before the streams are opened, because their "archive:/" paths are resolved through
    // the redirect.
    GetArchiveRedirect()->AddArchive(reader);

    std::vector<VelkaStr> loaded;
    for (const VelkaStr& name : files)
    {
        const VelkaStr filePath = prefix + name;
        if (!IsSerializedFilePath(filePath.c_str()))
            continue;
        if (!persistent.LoadExternalStream(filePath.c_str(), filePath.c_str(), kBundleStreamFlags))
        {
            persistent.Unlock();
            ErrorString(Format(kBuiltForOtherTarget, path).c_str());
            // Just the streams opened so far are unloaded, and they go before the reader because
            // they read from it.
            UnloadStreams(loaded);
            UnmountAndDeleteReader(reader);
            return nullptr;
        }
        loaded.push_back(filePath);
    }
    for (const VelkaStr& filePath : loaded)
    {
        VelkaStr message;
        if (!CheckTypeHashCompatibility(filePath.c_str(), path, message))
        {
            persistent.Unlock();
            ErrorString(message.c_str());
            UnloadStreams(loaded);
            UnmountAndDeleteReader(reader);
            return nullptr;
        }
    }
    persistent.Unlock();
    return FinishLoadingAssetBundle(path, prefix + files[0], reader, nullptr, true);
}

// May be called again for the same stream: once a bundle has been made and is still alive, that
// bundle is returned. With checks off, both the type hash test and the runtime compatibility test
// are left out.
AssetBundle* ExtractAssetBundleFromWebStream(WebStream* stream, const char* displayName, bool checks)
{
    if (stream == nullptr || stream->GetHandler() == nullptr)
        return nullptr;
    const std::vector<WebStreamFileEntry>& table = stream->GetHandler()->GetFileTable();
    if (!table.empty())
    {
        // The stream keeps an instance ID rather than a pointer, so a bundle destroyed in the
        // meantime is simply not found, and the files are opened anew.
        Object* made = Object::IDToPointer(stream->GetAssetBundleInstanceID());
        if (made != nullptr && made->IsDerivedFrom(CLASS_ID(AssetBundle)))
            return static_cast<AssetBundle*>(made);
    }
    std::vector<VelkaStr> names;
    for (const WebStreamFileEntry& entry : table)
        names.push_back(entry.name);
    // Both tests fail for an empty list, so names[0] below exists.
    if (!IsStreamedSceneArchive(names) && !IsCustomAssetBundleArchive(names))
    {
        VELKA_ERROR_RETURN(kNotValidBundle, nullptr);
    }

    PersistentManager& persistent = GetPersistentManager();
    persistent.Lock();
    const VelkaStr prefix = GetArchivePathPrefix(names[0]);
    for (const VelkaStr& name : names)
    {
        if (persistent.IsStreamLoaded((prefix + name).c_str()))
        {
            persistent.Unlock();
            VELKA_ERROR_FORMAT_RETURN(
                nullptr, "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files are already loaded",
                displayName);
        }
    }
    std::vector<VelkaStr> loaded;
    for (const WebStreamFileEntry& entry : table)
    {
        const VelkaStr filePath = prefix + entry.name;
        if (!IsSerializedFilePath(filePath.c_str()))
            continue;
        // The file is registered under its archive path, by which objects refer to it, while its
        // data is read from where the stream wrote it.
        if (!persistent.LoadExternalStream(filePath.c_str(), entry.writtenPath.c_str(), kBundleStreamFlags))
        {
            persistent.Unlock();
            ErrorString(Format(kBuiltForOtherTarget, displayName).c_str());
            UnloadStreams(loaded);
            return nullptr;
        }
        loaded.push_back(filePath);
    }
    if (checks)
    {
        for (const VelkaStr& filePath : loaded)
        {
            VelkaStr message;
            if (!CheckTypeHashCompatibility(filePath.c_str(), displayName, message))
            {
                persistent.Unlock();
                ErrorString(message.c_str());
                UnloadStreams(loaded);
                return nullptr;
            }
        }
    }
    persistent.Unlock();
    return FinishLoadingAssetBundle(displayName, prefix + names[0], nullptr, stream, checks);
}

AssetBundle* FindAssetBundleObjectInFile(const char* path)
{
    PersistentManager& persistent = GetPersistentManager();
    // Only a main file that opening loaded can hold the bundle; asking for
    // objects of any other would make the persistent manager open it on
    // demand, and nothing would unload it again.
    if (!persistent.IsStreamLoaded(path))
        return nullptr;
    SInt64 localID;
    // The bundle object is looked for under local ID 1, then 2. The class is asked first, so no
    // object of another class is fetched by mistake.
    if (persistent.GetClassIDFromPathAndFileID(path, 1) == CLASS_ID(AssetBundle))
        localID = 1;
    else if (persistent.GetClassIDFromPathAndFileID(path, 2) == CLASS_ID(AssetBundle))
        localID = 2;
    else
        return nullptr;
    Object* object = InstanceIDToObjectUnchecked(persistent.GetInstanceIDFromPathAndFileID(path, localID));
    if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(AssetBundle)))
        return nullptr;
    return static_cast<AssetBundle*>(object);
}

// Takes over the reader or the stream for the bundle; the archive path passes only the first, the
// web stream path only the second. Returns null when the compatibility test fails, and by then the
// bundle and its files have been unloaded.
AssetBundle* FinishLoadingAssetBundle(const char* displayName, const VelkaStr& mainPath, ArchiveStorageReader* reader, WebStream* stream,
                                      bool checks)
{
    AssetBundle* bundle = FindAssetBundleObjectInFile(mainPath.c_str());
    if (bundle == nullptr)
    {
        // The main file holds no bundle object, so an empty one is made to carry the source. Its
        // compatibility value of 0 makes the test below fail, which unloads the files again; with
        // checks off it is registered with an empty container.
        bundle = static_cast<AssetBundle*>(ObjectProducer<AssetBundle>::Produce(kMemBaseObject, kObjectCreationLocked));
        Object::AllocateAndAssignInstanceID(bundle);
        bundle->Reset();
        bundle->AwakeFromLoad(AwakeFromLoadMode(4));
        bundle->m_RuntimeCompatibility = 0;
    }
    // A bundle object that already has a reader gives it up here, since the member holds one
    // reader and the old one would otherwise stay mounted with no owner.
    if (ArchiveStorageReader* previous = bundle->GetArchiveReader())
    {
        bundle->SetArchiveReader(nullptr);
        UnmountAndDeleteReader(previous);
    }
    if (reader != nullptr)
        bundle->SetArchiveReader(reader);
    if (stream != nullptr)
    {
        bundle->SetWebStream(stream);
        // Lets a later ExtractAssetBundleFromWebStream on this stream return the same bundle.
        stream->SetAssetBundleInstanceID(bundle->GetInstanceID());
    }
    VelkaStr message;
    // Runs only after the source is attached: UnloadAssetBundle learns the files from it, and
    // without one would stop with an error and leave the streams loaded.
    if (checks && !CheckRuntimeCompatibility(*bundle, displayName, message))
    {
        ErrorString(message.c_str());
        UnloadAssetBundle(*bundle, true);
        return nullptr;
    }
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    return bundle;
}

namespace
{
WebStream* CreateStreamForMemory()
{
    WebStreamCreateInfo info;
    info.label = MemLabelId(MemLabelIdentifier::kMemFile);
    // Decompression takes the preload manager's current thread priority, read once when the stream
    // is made.
    info.decompressionPriority = GetPreloadManager().GetThreadPriority();
    return CreateWebStream(info);
}
} // namespace

AssetBundle* CreateAssetBundleFromMemoryImmediate(const void* bytes, size_t length, bool checks)
{
    if (bytes == nullptr || length == 0)
        return nullptr;
    WebStream* stream = nullptr;
    // The stream is created only once the header has parsed, so a bad header leaves nothing to
    // release.
    if (ParseWebStreamHeader(bytes, length) != WebStream::kParsed || (stream = CreateStreamForMemory()) == nullptr)
    {
        VELKA_ERROR_RETURN(kHeaderParseError, nullptr);
    }
    stream->Feed(bytes, length, true);
    // Blocks until the data is processed, because extraction needs the complete file table.
    stream->WaitAndUpdate();
    AssetBundle* bundle = ExtractAssetBundleFromWebStream(stream, "<unknown>", checks);
    // The bundle holds its own reference.
    stream->Release();
    return bundle;
}

// Bad input completes the operation right here, with an error and full progress; it is not queued,
// so callers waiting for completion do not hang.
AssetBundleCreateFromMemoryOperation::AssetBundleCreateFromMemoryOperation(const void* bytes, size_t length)
{
    if (bytes == nullptr || length == 0 || ParseWebStreamHeader(bytes, length) != WebStream::kParsed ||
        (m_WebStream = CreateStreamForMemory()) == nullptr)
    {
        ErrorString(kHeaderParseError);
        SetProgress(1.0f);
        SetStatus(kStatusComplete);
        return;
    }
    // Fed before queuing, because Perform only waits for the stream and supplies no data itself.
    m_WebStream->Feed(bytes, length, true);
    GetPreloadManager().AddToQueue(this);
}

AssetBundleCreateFromMemoryOperation::~AssetBundleCreateFromMemoryOperation()
{
    if (m_WebStream != nullptr)
        m_WebStream->Release();
}

float AssetBundleCreateFromMemoryOperation::GetProgress() const
{
    if (m_WebStream == nullptr)
        return 1.0f;
    // Progress is pulled from the stream on request and also stored in the base operation, hence
    // the cast in a const method.
    m_WebStream->UpdateProgress();
    const float progress = m_WebStream->GetProgressOfRequiredLevels();
    const_cast<AssetBundleCreateFromMemoryOperation*>(this)->SetProgress(progress);
    return progress;
}

// Does only the waiting. Making the bundle object is left to IntegrateMainThread, as bundles are
// main-thread objects.
void AssetBundleCreateFromMemoryOperation::Perform()
{
    if (m_WebStream != nullptr)
        m_WebStream->WaitAndUpdate();
}

void AssetBundleCreateFromMemoryOperation::IntegrateMainThread()
{
    AssetBundle* bundle = ExtractAssetBundleFromWebStream(m_WebStream, "<unknown>", m_Checks);
    // The ID is 0 when extraction failed, and GetAssetBundle then finds no object and returns
    // null.
    m_AssetBundleInstanceID = bundle != nullptr ? bundle->GetInstanceID() : 0;
}

// Looked up by ID on each call, so a bundle unloaded since then gives null and not a stale
// pointer.
AssetBundle* AssetBundleCreateFromMemoryOperation::GetAssetBundle() const
{
    Object* object = Object::IDToPointer(m_AssetBundleInstanceID);
    if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(AssetBundle)))
        return nullptr;
    return static_cast<AssetBundle*>(object);
}

AssetBundle* GetAssetBundleFromWWW(AssetBundleDownload& download)
{
    // Returns null without blocking while data is still missing, so it can be polled. Wait is
    // reached only once the data is ready.
    if (!download.IsDataReady())
        return nullptr;
    download.Wait();
    // A cached download supplies its bundle itself; otherwise it is extracted from the stream with
    // all checks on, and repeated calls return the same bundle while it lives.
    if (download.GetKind() == AssetBundleDownload::kCached)
        return download.GetCachedAssetBundle();
    return ExtractAssetBundleFromWebStream(download.GetWebStream(), download.GetURL(), true);
}
