#include "Runtime/Mono/WWWBindings.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Core/Events/EventQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/WWWCached.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptTextureCreation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingPointerField.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/MovieTexture.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace wwwbindings
{
const char kDisposed[] = "WWW class has already been disposed.";
const char kNoPolicy[] = "No valid crossdomain policy available to allow access";

// VelkaEngine.Hash128 as the runtime passes it: four words.
struct ScriptingHash128
{
    uint32_t u32[4];
};
static_assert(sizeof(ScriptingHash128) == 16);

Hash128 FromScripting(const ScriptingHash128* hash)
{
    return hash != nullptr ? Hash128(hash->u32[0], hash->u32[1], hash->u32[2], hash->u32[3]) : Hash128();
}

// The request behind WWW.LoadFromCacheOrDownload: the polled operations of
// a WWW over a WWWCached, whose only result is its bundle. Main thread, like
// the WWWCached it holds.
class CachedScriptRequest final : public WWW
{
public:
    CachedScriptRequest(const char* url, const Hash128& version, uint32_t crc)
        : WWW(true, version, crc), m_URL(url != nullptr ? url : ""), m_Cached(new WWWCached(m_URL.c_str(), version, crc))
    {
    }

    const uint8_t* GetData() override { return static_cast<const uint8_t*>(m_Cached->GetData()); }
    const uint8_t* PeekData() const override { return nullptr; }
    size_t GetSize() override { return size_t(m_Cached->GetSize()); }
    size_t PeekSize() const override { return 0; }
    double GetTimeRemaining() const override { return IsDone() ? 0.0 : std::numeric_limits<double>::infinity(); }
    void LockBuffer() override {}
    void UnlockBuffer() override {}
    void Cancel() override { SetError("WWW request was cancelled"); }
    bool IsDone() const override { return m_Cached->IsDone(); }
    float GetProgress() const override { return m_Cached->GetProgress(); }
    float GetUploadProgress() const override { return 0.0f; }
    std::string GetError() const override
    {
        const std::string own = WWW::GetError();
        return !own.empty() ? own : m_Cached->GetError();
    }
    const char* GetUrl() const override { return m_URL.c_str(); }
    bool CheckReadable() const override { return m_Cached->HasDownloadedOK(); }
    void WaitUntilDone() override { m_Cached->BlockUntilDone(); }
    int GetKind() const override { return kKindCached; }
    void SetThreadPriority(ThreadPriority priority) override
    {
        WWW::SetThreadPriority(priority);
        m_Cached->SetThreadPriority(priority);
    }
    bool IsThreadFinished() const override { return IsDone(); }

    AssetBundle* GetAssetBundle() { return m_Cached->GetAssetBundle(); }

private:
    ~CachedScriptRequest() override
    {
        m_Cached->Dispose();
        m_Cached->Release();
    }

    std::string m_URL;
    // WWWCached's queries are not const; the request's are.
    WWWCached* m_Cached;
};

// The managed request's native pointer field (its first, m_Ptr).
WWW*& PointerField(MonoObject* self) { return ScriptingPointerField<WWW>(self); }

WWW& Checked(MonoObject* self)
{
    WWW* www = self != nullptr ? PointerField(self) : nullptr;
    if (www == nullptr)
        Scripting::RaiseNullException(kDisposed);
    return *www;
}

bool IsCacheServed(const WWW& www) { return www.GetKind() == WWW::kKindCached; }

void LogCacheServed() { ErrorString("WWWCached data can only be accessed using the assetBundle property!"); }

MonoArray* ByteArray(const uint8_t* bytes, size_t count)
{
    MonoArray* array = scripting_array_new(monoapi::mono_get_byte_class(), 1, int(count));
    if (count > 0 && bytes != nullptr)
        std::memcpy(scripting_array_element_ptr(array, 0, 1), bytes, count);
    return array;
}

MonoString* StringOrNull(const std::string& text) { return text.empty() ? nullptr : scripting_string_new(text.c_str()); }

// VelkaEngine.Hash128
ScriptingHash128 Hash128_Parse(MonoString* text)
{
    const VelkaStr digits = text != nullptr ? scripting_cpp_string_for(text) : VelkaStr();
    const Hash128 hash = StringToHash128(std::string_view(digits.c_str(), digits.size()));
    ScriptingHash128 result;
    std::memcpy(result.u32, hash.hashData.u32, sizeof(result.u32));
    return result;
}

MonoString* Hash128_Internal_Hash128ToString(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return scripting_string_new(Hash128ToString(Hash128(a, b, c, d)).c_str());
}

// VelkaEngine.WWW
void WWW_DestroyWWW(MonoObject* self, bool cancel)
{
    if (self == nullptr)
        return;
    WWW*& field = PointerField(self);
    WWW* www = field;
    field = nullptr;
    if (www == nullptr)
        return;
    if (cancel)
        www->Cancel();
    www->Release();
}

void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headers)
{
    Scripting::RaiseIfNull(self);
    WWWHeaders map;
    const int headerCount = headers != nullptr ? int(scripting_array_length(headers)) : 0;
    MonoString** headerStrings =
        headers != nullptr ? reinterpret_cast<MonoString**>(scripting_array_element_ptr(headers, 0, sizeof(MonoString*))) : nullptr;
    for (int i = 0; i + 1 < headerCount; i += 2)
    {
        const VelkaStr name = headerStrings[i] != nullptr ? scripting_cpp_string_for(headerStrings[i]) : VelkaStr();
        const VelkaStr value = headerStrings[i + 1] != nullptr ? scripting_cpp_string_for(headerStrings[i + 1]) : VelkaStr();
        map[std::string(name.c_str(), name.size())] = std::string(value.c_str(), value.size());
    }
    const void* post = postData != nullptr ? scripting_array_element_ptr(postData, 0, 1) : nullptr;
    const int postLength = postData != nullptr ? int(scripting_array_length(postData)) : -1;
    const VelkaStr address = url != nullptr ? scripting_cpp_string_for(url) : VelkaStr();
    PointerField(self) = WWW::Create(address.c_str(), post, postLength, map, true, false, Hash128(), 0);
}

void WWW_INTERNAL_CALL_WWW(MonoObject* self, MonoString* url, ScriptingHash128* version, uint32_t crc)
{
    Scripting::RaiseIfNull(self);
    const VelkaStr address = url != nullptr ? scripting_cpp_string_for(url) : VelkaStr();
    PointerField(self) = new CachedScriptRequest(address.c_str(), FromScripting(version), crc);
}

MonoString* WWW_get_responseHeadersString(MonoObject* self) { return scripting_string_new(Checked(self).GetResponseHeaders().c_str()); }

MonoArray* WWW_get_bytes(MonoObject* self)
{
    WWW& www = Checked(self);
    if (IsCacheServed(www))
    {
        LogCacheServed();
        return nullptr;
    }
    if (www.GetAccessPolicy() != 1)
        Scripting::RaiseSecurityException(kNoPolicy);
    if (!www.GetError().empty() || www.CheckReadable())
    {
        WWWLock lock(&www);
        return ByteArray(www.PeekData(), www.PeekSize());
    }
    return ByteArray(nullptr, 0);
}

int WWW_get_size(MonoObject* self)
{
    WWW& www = Checked(self);
    return www.CheckReadable() ? int(www.GetSize()) : 0;
}

MonoString* WWW_get_error(MonoObject* self) { return StringOrNull(Checked(self).GetError()); }

bool WWW_get_isDone(MonoObject* self) { return Checked(self).IsDone(); }

float WWW_get_progress(MonoObject* self) { return Checked(self).GetProgress(); }

float WWW_get_uploadProgress(MonoObject* self) { return Checked(self).GetUploadProgress(); }

int WWW_get_bytesDownloaded(MonoObject* self)
{
    WWW& www = Checked(self);
    WWWLock lock(&www);
    return int(www.PeekSize());
}

MonoString* WWW_get_url(MonoObject* self) { return scripting_string_new(Checked(self).GetUrl()); }

MonoObject* WWW_get_assetBundle(MonoObject* self)
{
    WWW& www = Checked(self);
    AssetBundle* bundle = nullptr;
    if (IsCacheServed(www))
        bundle = static_cast<CachedScriptRequest&>(www).GetAssetBundle();
    else if (www.IsDone() && www.GetError().empty())
        bundle = ExtractAssetBundleFromWebStream(www.GetWebStream(), www.GetUrl(), true);
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

// A new texture every time; it holds the image only once the download can be read.
MonoObject* WWW_GetTexture(MonoObject* self, bool markNonReadable)
{
    WWW& www = Checked(self);
    Texture2D* texture = ProduceTextureFromScript<Texture2D>(CLASS_ID(Texture2D));
    texture->Reset();
    if (IsCacheServed(www))
        LogCacheServed();
    else if (www.CheckReadable())
        LoadImageIntoTextureAndUpload(www.GetData(), www.GetSize(), *texture, markNonReadable);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return Scripting::ScriptingWrapperFor(texture);
}

void WWW_LoadImageIntoTexture(MonoObject* self, MonoObject* target)
{
    WWW& www = Checked(self);
    Texture2D* texture = Scripting::GetNativeOrRaise<Texture2D>(target);
    if (IsCacheServed(www))
    {
        LogCacheServed();
        return;
    }
    if (www.CheckReadable())
        LoadImageIntoTextureAndUpload(www.GetData(), www.GetSize(), *texture);
}

// The audio module makes clips and movies that stream from the download;
// without it there is neither.
MonoObject* WWW_GetAudioClipInternal(MonoObject* self, bool /*threeD*/, bool stream, bool compressed, int audioType)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    WWW& www = Checked(self);
    AudioClip* clip = audio->CreateAudioClipFromStream(&www, stream, compressed, audioType);
    return clip != nullptr ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}

MonoObject* WWW_get_movie(MonoObject* self)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    WWW& www = Checked(self);
    MovieTexture* movie = audio->CreateMovieTextureFromStream(&www);
    return movie != nullptr ? Scripting::ScriptingWrapperFor(movie) : nullptr;
}

int WWW_get_threadPriority(MonoObject* self) { return int(Checked(self).GetThreadPriority()); }

void WWW_set_threadPriority(MonoObject* self, int priority) { Checked(self).SetThreadPriority(ThreadPriority(priority)); }

MonoString* WWW_GetURL(MonoString* url)
{
    const VelkaStr address = url != nullptr ? scripting_cpp_string_for(url) : VelkaStr();
    WWW* www = WWW::Create(address.c_str(), nullptr, -1, WWWHeaders(), true, false, Hash128(), 0);
    if (www->GetAccessPolicy() != 1)
    {
        www->Release();
        Scripting::RaiseSecurityException(kNoPolicy);
    }
    MonoString* result = nullptr;
    if (www->CheckReadable())
    {
        const uint8_t* data = www->GetData();
        result = scripting_string_new_len(reinterpret_cast<const char*>(data), int(www->GetSize()));
    }
    else
        result = scripting_string_new("");
    www->Release();
    return result;
}

// VelkaEngine.Caching, on the current cache.
AssetBundleCache* CurrentCache() { return GetCachingManager().GetCurrentCache(); }

bool Caching_CleanCache() { return GetCachingManager().CleanCache(); }

bool Caching_CleanNamedCache(MonoString* name)
{
    return name != nullptr && GetCachingManager().CleanNamedCache(scripting_cpp_string_for(name));
}

int Caching_GetVersionFromCache() { return -1; }

bool Caching_IsVersionCached(MonoString* url, ScriptingHash128* version)
{
    const VelkaStr address = url != nullptr ? scripting_cpp_string_for(url) : VelkaStr();
    return GetCachingManager().IsVersionCached(address, FromScripting(version));
}

bool Caching_MarkAsUsed(MonoString* url, ScriptingHash128* version)
{
    const VelkaStr address = url != nullptr ? scripting_cpp_string_for(url) : VelkaStr();
    return GetCachingManager().MarkAsUsed(address, FromScripting(version));
}

// VelkaEngine.CacheIndex in its managed layout: the name's reference, then
// the two words.
struct ScriptingCacheIndex
{
    MonoString* name;
    int32_t bytesUsed;
    int32_t expires;
};

MonoArray* Caching_get_index()
{
    const std::vector<AssetBundleCache*>& caches = GetCachingManager().GetCacheList();
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* klass = common != nullptr ? common->CacheIndex : nullptr;
    if (klass == nullptr)
        return nullptr;
    const int elementSize = scripting_class_array_element_size(klass);
    AssertMsg(elementSize == int(sizeof(ScriptingCacheIndex)), "CacheIndex has its natural 64-bit layout");
    MonoArray* array = scripting_array_new(klass, elementSize, int(caches.size()));
    for (size_t i = 0; i < caches.size(); ++i)
    {
        auto* element = reinterpret_cast<ScriptingCacheIndex*>(scripting_array_element_ptr(array, int(i), elementSize));
        element->bytesUsed = int32_t(uint32_t(caches[i]->GetSpaceOccupied()));
        element->expires = int32_t(caches[i]->GetExpiry());
        monoapi::mono_gc_wbarrier_generic_store(&element->name,
                                                reinterpret_cast<MonoObject*>(scripting_string_new(caches[i]->GetName().c_str())));
    }
    return array;
}

int64_t Caching_get_spaceFree() { return GetCachingManager().GetSpaceFree(); }

int64_t Caching_get_spaceOccupied() { return int64_t(GetCachingManager().GetSpaceOccupied()); }

// The older int forms of the two.
int Caching_get_spaceAvailable() { return int(GetCachingManager().GetSpaceFree()); }

int Caching_get_spaceUsed() { return int(GetCachingManager().GetSpaceOccupied()); }

int64_t Caching_get_maximumAvailableDiskSpace()
{
    AssetBundleCache* cache = CurrentCache();
    return cache != nullptr ? int64_t(cache->GetMaximumDiskSpaceAvailable()) : 0;
}

void Caching_set_maximumAvailableDiskSpace(int64_t bytes)
{
    if (AssetBundleCache* cache = CurrentCache())
        cache->SetMaximumDiskSpaceAvailable(uint64_t(bytes));
}

int Caching_get_expirationDelay()
{
    AssetBundleCache* cache = CurrentCache();
    return cache != nullptr ? cache->GetExpirationDelay() : 0;
}

void Caching_set_expirationDelay(int seconds)
{
    if (AssetBundleCache* cache = CurrentCache())
        cache->SetExpirationDelay(seconds);
}

bool Caching_get_enabled() { return GetCachingManager().GetEnabled(); }

void Caching_set_enabled(bool enabled) { GetCachingManager().SetEnabled(enabled); }

bool Caching_get_ready()
{
    AssetBundleCache* cache = CurrentCache();
    return cache != nullptr && cache->IsReady();
}

// VelkaEngine.VelkaLogWriter
void LogWriter_WriteStringToVelkaLog(MonoString* text)
{
    if (text != nullptr)
        printf_console("%s", scripting_cpp_string_for(text).c_str());
}

// VelkaEngine.VelkaEventQueueSystem
intptr_t EventQueue_GetGlobalEventQueue() { return reinterpret_cast<intptr_t>(GetGlobalEventQueue()); }
} // namespace wwwbindings

// clang-format off
#define VELKA_HASH128_BINDINGS_LIST(X)                                                                   \
    X("VelkaEngine.Hash128::Parse", wwwbindings::Hash128_Parse)                                          \
    X("VelkaEngine.Hash128::Internal_Hash128ToString", wwwbindings::Hash128_Internal_Hash128ToString)
// clang-format on
VELKA_INTERNAL_CALL_TABLE(kHash128Bindings, VELKA_HASH128_BINDINGS_LIST)
#undef VELKA_HASH128_BINDINGS_LIST

// clang-format off
#define VELKA_WWW_BINDINGS_LIST(X)                                                                       \
    X("VelkaEngine.WWW::DestroyWWW", wwwbindings::WWW_DestroyWWW)                                        \
    X("VelkaEngine.WWW::InitWWW", wwwbindings::WWW_InitWWW)                                              \
    X("VelkaEngine.WWW::enforceWebSecurityRestrictions", SharedInternalCall::ReturnFalse)                \
    X("VelkaEngine.WWW::get_responseHeadersString", wwwbindings::WWW_get_responseHeadersString)          \
    X("VelkaEngine.WWW::get_bytes", wwwbindings::WWW_get_bytes)                                          \
    X("VelkaEngine.WWW::get_size", wwwbindings::WWW_get_size)                                            \
    X("VelkaEngine.WWW::get_error", wwwbindings::WWW_get_error)                                          \
    X("VelkaEngine.WWW::get_isDone", wwwbindings::WWW_get_isDone)                                        \
    X("VelkaEngine.WWW::GetURL", wwwbindings::WWW_GetURL)                                                \
    X("VelkaEngine.WWW::get_progress", wwwbindings::WWW_get_progress)                                    \
    X("VelkaEngine.WWW::get_uploadProgress", wwwbindings::WWW_get_uploadProgress)                        \
    X("VelkaEngine.WWW::get_bytesDownloaded", wwwbindings::WWW_get_bytesDownloaded)                      \
    X("VelkaEngine.WWW::get_url", wwwbindings::WWW_get_url)                                              \
    X("VelkaEngine.WWW::GetTexture", wwwbindings::WWW_GetTexture)                                        \
    X("VelkaEngine.WWW::LoadImageIntoTexture", wwwbindings::WWW_LoadImageIntoTexture)                    \
    X("VelkaEngine.WWW::GetAudioClipInternal", wwwbindings::WWW_GetAudioClipInternal)                    \
    X("VelkaEngine.WWW::get_movie", wwwbindings::WWW_get_movie)                                          \
    X("VelkaEngine.WWW::get_assetBundle", wwwbindings::WWW_get_assetBundle)                              \
    X("VelkaEngine.WWW::get_threadPriority", wwwbindings::WWW_get_threadPriority)                        \
    X("VelkaEngine.WWW::set_threadPriority", wwwbindings::WWW_set_threadPriority)                        \
    X("VelkaEngine.WWW::INTERNAL_CALL_WWW", wwwbindings::WWW_INTERNAL_CALL_WWW)
// clang-format on
VELKA_INTERNAL_CALL_TABLE(kWWWBindings, VELKA_WWW_BINDINGS_LIST)
#undef VELKA_WWW_BINDINGS_LIST

// clang-format off
#define VELKA_CACHING_BINDINGS_LIST(X)                                                                   \
    X("VelkaEngine.Caching::CleanCache", wwwbindings::Caching_CleanCache)                                \
    X("VelkaEngine.Caching::CleanNamedCache", wwwbindings::Caching_CleanNamedCache)                      \
    X("VelkaEngine.Caching::DeleteFromCache", SharedInternalCall::ReturnFalseAgain)                      \
    X("VelkaEngine.Caching::GetVersionFromCache", wwwbindings::Caching_GetVersionFromCache)              \
    X("VelkaEngine.Caching::INTERNAL_CALL_IsVersionCached", wwwbindings::Caching_IsVersionCached)        \
    X("VelkaEngine.Caching::INTERNAL_CALL_MarkAsUsed", wwwbindings::Caching_MarkAsUsed)                  \
    X("VelkaEngine.Caching::get_index", wwwbindings::Caching_get_index)                                  \
    X("VelkaEngine.Caching::get_spaceFree", wwwbindings::Caching_get_spaceFree)                          \
    X("VelkaEngine.Caching::get_maximumAvailableDiskSpace", wwwbindings::Caching_get_maximumAvailableDiskSpace) \
    X("VelkaEngine.Caching::set_maximumAvailableDiskSpace", wwwbindings::Caching_set_maximumAvailableDiskSpace) \
    X("VelkaEngine.Caching::get_spaceOccupied", wwwbindings::Caching_get_spaceOccupied)                  \
    X("VelkaEngine.Caching::get_spaceAvailable", wwwbindings::Caching_get_spaceAvailable)                     \
    X("VelkaEngine.Caching::get_spaceUsed", wwwbindings::Caching_get_spaceUsed)                      \
    X("VelkaEngine.Caching::get_expirationDelay", wwwbindings::Caching_get_expirationDelay)              \
    X("VelkaEngine.Caching::set_expirationDelay", wwwbindings::Caching_set_expirationDelay)              \
    X("VelkaEngine.Caching::get_enabled", wwwbindings::Caching_get_enabled)                              \
    X("VelkaEngine.Caching::set_enabled", wwwbindings::Caching_set_enabled)                              \
    X("VelkaEngine.Caching::get_ready", wwwbindings::Caching_get_ready)
// clang-format on
VELKA_INTERNAL_CALL_TABLE(kCachingBindings, VELKA_CACHING_BINDINGS_LIST)
#undef VELKA_CACHING_BINDINGS_LIST

#define VELKA_LOG_WRITER_BINDINGS_LIST(X) \
    X("VelkaEngine.VelkaLogWriter::WriteStringToVelkaLog", wwwbindings::LogWriter_WriteStringToVelkaLog)
VELKA_INTERNAL_CALL_TABLE(kLogWriterBindings, VELKA_LOG_WRITER_BINDINGS_LIST)
#undef VELKA_LOG_WRITER_BINDINGS_LIST

#define VELKA_EVENT_QUEUE_BINDINGS_LIST(X) \
    X("VelkaEngine.VelkaEventQueueSystem::GetGlobalEventQueue", wwwbindings::EventQueue_GetGlobalEventQueue)
VELKA_INTERNAL_CALL_TABLE(kEventQueueBindings, VELKA_EVENT_QUEUE_BINDINGS_LIST)
#undef VELKA_EVENT_QUEUE_BINDINGS_LIST
