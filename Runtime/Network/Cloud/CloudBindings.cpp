/*
 * Lets managed scripts drive the native cloud service, the analytics manager and the ads settings.
 * A managed service object carries a handler pointer in its own memory: InternalCreate stores and
 * retains it, the other service calls fetch it through Self, and InternalDestroy clears and
 * releases it. Service calls test their arguments, then the handler, and only then copy managed
 * strings, arrays and configuration into native values. The analytics and ads calls keep no state
 * here; they look up a global object on each call and fall back to a plain default when there is
 * none. Macro lists pair managed names with these functions, and the Register functions hand the
 * resulting tables to the runtime.
 */
#include "Runtime/Network/Cloud/CloudBindings.h"

#include <memory>
#include <string>

#include "Platform/Windows/PlatformServices/DeviceIdentifier.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Network/Cloud/CloudServiceHandler.h"
#include "Runtime/Network/Cloud/VelkaAdsSettings.h"
#include "Runtime/Network/Cloud/VelkaAnalyticsManager.h"

// A named namespace: a unity build may join this file with other bindings.
namespace cloudbindings
{
const char kDestroyed[] = "CloudServiceHandler has already been destroyed";

// The pointer lives in the managed object itself, directly behind the object header, so the
// managed class must keep its pointer-sized handler field first. Returning a reference lets
// InternalCreate and InternalDestroy write the same slot that Self reads.
CloudServiceHandler*& Field(MonoObject* self)
{
    return *reinterpret_cast<CloudServiceHandler**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

// Raising skips destructors: every call checks its arguments and resolves
// its handler before it makes anything that owns memory.
void RequireArgument(const void* argument, const char* message)
{
    // The raise does not come back, so callers go on to use the argument without testing it again.
    // Passing the message through "%s" keeps a percent sign in it from being read as a format.
    if (argument == nullptr) [[unlikely]]
        Scripting::RaiseNullException("%s", message);
}

// A null object and an empty handler slot raise the same exception, so callers can use the result
// at once. An object whose InternalCreate failed ends up here too, since its slot was never
// filled.
CloudServiceHandler* Self(MonoObject* self)
{
    CloudServiceHandler* handler = self != nullptr ? Field(self) : nullptr;
    if (handler == nullptr) [[unlikely]]
        Scripting::RaiseNullException("%s", kDestroyed);
    return handler;
}

// The result is a native copy that can outlive the managed string. It is built from c_str(), so it
// ends at the first zero character.
std::string Text(MonoString* string) { return std::string(scripting_cpp_string_for(string).c_str()); }

// [name, value, name, value, ...]; a trailing odd element is left out.
CloudServiceHandler::Headers HeaderPairs(MonoArray* array)
{
    CloudServiceHandler::Headers headers;
    // A null array counts as length 0 and gives an empty set, which makes the headers argument
    // optional for the callers.
    const int length = array != nullptr ? scripting_array_length_safe(array) : 0;
    // Testing i + 1 keeps the value's index in range: with length 5 the pairs (0,1) and (2,3) are
    // read, and element 4 is not.
    for (int i = 0; i + 1 < length; i += 2)
    {
        MonoString* name = reinterpret_cast<MonoString*>(scripting_array_get_object(array, i));
        MonoString* value = reinterpret_cast<MonoString*>(scripting_array_get_object(array, i + 1));
        // The subscript assigns over an existing entry, so a name given twice keeps its later
        // value.
        headers[Text(name)] = Text(value);
    }
    return headers;
}

// Reads the field's bytes straight from the object, so T must have the size and layout of the
// managed field: int for an int, a MonoString* for a string. A name the class lacks gives T(),
// which is 0 or null. The object must not be null; CloudService_InternalStartEventDispatcher
// checks that before the configuration is read.
template<class T>
T FieldValue(MonoObject* object, const char* name)
{
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(object), name);
    if (field == nullptr)
        return T();
    // This offset counts from the start of the object, so no header size is added here, unlike in
    // Field.
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + scripting_field_get_offset(field));
}

// The managed configuration's five fields, read by name.
CloudServiceConfig ManagedConfig(MonoObject* config)
{
    CloudServiceConfig native;
    // The names must match the managed class letter for letter: a renamed field gives 0 here
    // without an error. CloudEventDispatcher::SendBlock posts nothing for a value of zero or less.
    native.eventsPerRequest = FieldValue<int>(config, "m_MaxNumberOfEventInGroup");
    // Only a non-null name replaces the key, so a configuration that leaves it unset keeps the
    // default of CloudServiceConfig. The events key below follows the same rule.
    if (MonoString* key = FieldValue<MonoString*>(config, "m_SessionHeaderName"))
        native.headerKey = Text(key);
    if (MonoString* key = FieldValue<MonoString*>(config, "m_EventsHeaderName"))
        native.eventsKey = Text(key);
    native.url = Text(FieldValue<MonoString*>(config, "m_ArchivedSessionURL"));
    // A null array adds no intervals. With an empty list, CloudRetryDelay falls back to 60
    // seconds. The order is kept because the retry index moves forward through the list and stays
    // on its last entry.
    if (MonoArray* intervals = FieldValue<MonoArray*>(config, "m_NetworkFailureRetryTimeoutInSec"))
    {
        const int count = scripting_array_length_safe(intervals);
        for (int i = 0; i < count; ++i)
            native.retryIntervals.push_back(*reinterpret_cast<int*>(scripting_array_element_ptr(intervals, i, sizeof(int))));
    }
    return native;
}

// ---- VelkaEngine.Cloud.Service.CloudService

void CloudService_InternalCreate(MonoObject* self, int type)
{
    // Asks by type for a handler that may already exist, so one handler can serve several managed
    // objects. That is why the objects count references instead of owning it outright.
    CloudServiceHandler* handler = cloudservices::GetOrCreateHandler(type);
    if (handler == nullptr)
    {
        // Failure is logged and not raised, so the script's constructor call returns normally and
        // the first later call through Self raises instead.
        ErrorString("Unable to initialize CloudServiceHandler");
        return;
    }
    // This reference belongs to the slot filled below; InternalDestroy gives it back.
    handler->Retain();
    Field(self) = handler;
}

// Goes through Field and not Self, so destroying twice, or after a failed create, does nothing
// instead of raising.
void CloudService_InternalDestroy(MonoObject* self)
{
    CloudServiceHandler*& handler = Field(self);
    if (handler == nullptr)
        return;
    // The slot is emptied before the release, so anything that reaches this object while Release
    // runs finds it destroyed and not a pointer that may be going away.
    CloudServiceHandler* released = handler;
    handler = nullptr;
    released->Release();
}

bool CloudService_Initialize(MonoObject* self, MonoString* projectId)
{
    RequireArgument(projectId, "ProjectId is null");
    // The handler expression is evaluated before the argument, so a raise from Self happens before
    // Text has made a string that would leak.
    return Self(self)->Initialize(Text(projectId));
}

bool CloudService_StartEventHandler(MonoObject* self, MonoString* sessionInfo, int threshold, int interval)
{
    RequireArgument(sessionInfo, "sessionInfo is null");
    // The casts keep the bits of a negative number: -1 arrives as 4294967295.
    return Self(self)->StartEventHandler(Text(sessionInfo), uint32_t(threshold), uint32_t(interval));
}

bool CloudService_PauseEventHandler(MonoObject* self, bool flush) { return Self(self)->PauseEventHandler(flush); }
bool CloudService_StopEventHandler(MonoObject* self) { return Self(self)->StopEventHandler(); }

bool CloudService_InternalStartEventDispatcher(MonoObject* self, MonoObject* serviceConfig, MonoArray* headers)
{
    RequireArgument(serviceConfig, "serviceConfig is null");
    // Resolved on its own line ahead of the conversions below, which build strings, a vector and a
    // header set that a raise would leave behind.
    CloudServiceHandler* handler = Self(self);
    return handler->StartEventDispatcher(ManagedConfig(serviceConfig), HeaderPairs(headers));
}

bool CloudService_PauseEventDispatcher(MonoObject* self) { return Self(self)->PauseEventDispatcher(); }
bool CloudService_StopEventDispatcher(MonoObject* self) { return Self(self)->StopEventDispatcher(); }
void CloudService_ResetNetworkRetryIndex(MonoObject* self) { Self(self)->ResetNetworkRetryIndex(); }

bool CloudService_QueueEvent(MonoObject* self, MonoString* eventData, int flags)
{
    RequireArgument(eventData, "eventData is null");
    CloudServiceHandler* handler = Self(self);
    // The event is shared and const, so it can be held in several places without copying its text
    // again, and none of them can change it through this reference.
    return handler->QueueEvent(std::make_shared<const CloudEvent>(CloudEvent{Text(eventData), uint32_t(flags)}));
}

bool CloudService_InternalSaveFileFromServer(MonoObject* self, MonoString* fileName, MonoString* url, MonoArray* headers,
                                             MonoObject* target, MonoString* methodName)
{
    RequireArgument(fileName, "fileName is null");
    RequireArgument(url, "url is null");
    CloudServiceHandler* handler = Self(self);
    CloudServiceHandler::DownloadCallback callback;
    // The callback needs both a target and a method name. If either is null it stays empty and the
    // download is still requested, with nobody told of the result.
    if (target != nullptr && methodName != nullptr)
    {
        // The target is held until its callback has run, or until its
        // download is dropped unheard (a close).
        std::shared_ptr<const uint32_t> keep(new uint32_t(scripting_gchandle_new(target)), [](const uint32_t* handle) {
            // Copies of the callback share one handle through the shared pointer, so it is freed
            // exactly once, when the last copy goes. A handle held by value would have no such
            // owner.
            scripting_gchandle_free(*handle);
            delete handle;
        });
        // Copied because the callback can run long after this call has returned and the managed
        // string may be gone.
        const std::string method = Text(methodName);
        callback = [keep, method](const CloudDownloadResult& result) {
            // The object is looked up through the handle each time, since the collector does not
            // count a bare pointer kept in native memory as a reference.
            MonoObject* callbackTarget = scripting_gchandle_get_target(*keep);
            if (callbackTarget == nullptr)
                return;
            // The managed method must take these four values in this order: file name, etag,
            // modified flag, response code.
            ScriptingInvocation invocation(callbackTarget, method.c_str());
            invocation.AddString(result.fileName.c_str());
            invocation.AddString(result.etag.c_str());
            invocation.AddBoolean(result.modified);
            invocation.AddInt(result.responseCode);
            // An exception thrown by the script lands in this local and goes no further, so the
            // native code that ran the callback carries on.
            MonoObject* exception = nullptr;
            invocation.Invoke(&exception);
        };
    }
    const bool queued = handler->SaveFileFromServer(Text(fileName), Text(url), HeaderPairs(headers), callback);
    return queued;
}

bool CloudService_SaveFile(MonoObject* self, MonoString* fileName, MonoString* data)
{
    RequireArgument(fileName, "fileName is null");
    RequireArgument(data, "data is null");
    CloudServiceHandler* handler = Self(self);
    return handler->SaveFile(Text(fileName), Text(data));
}

MonoString* CloudService_RestoreFile(MonoObject* self, MonoString* fileName)
{
    RequireArgument(fileName, "fileName is null");
    CloudServiceHandler* handler = Self(self);
    std::string text;
    // A failed restore gives the script null, while a file that exists but is empty gives an empty
    // string, so a script can tell the two apart.
    if (!handler->RestoreFile(Text(fileName), text))
        return nullptr;
    // The length is passed explicitly, so a zero character in the file does not end the string
    // early.
    return scripting_string_new_len(text.data(), int(text.size()));
}

MonoString* CloudService_get_serviceFolderName(MonoObject* self)
{
    CloudServiceHandler* handler = Self(self);
    return scripting_string_new(handler->GetServiceFolder().c_str());
}

// ---- VelkaEngine.Analytics.VelkaAnalyticsManager

template<bool (VelkaAnalyticsManager::*Get)() const>
bool AnalyticsFlag()
{
    // The getter is a template argument, so each property becomes a plain function with no state,
    // which is what a binding table can hold. Without a manager the flag reads false.
    VelkaAnalyticsManager* manager = GetVelkaAnalyticsManagerPtr();
    return manager != nullptr && (manager->*Get)();
}
template<void (VelkaAnalyticsManager::*Set)(bool)>
void SetAnalyticsFlag(bool value)
{
    // Without a manager the value is dropped silently; it is not kept for a manager created later.
    if (VelkaAnalyticsManager* manager = GetVelkaAnalyticsManagerPtr())
        (manager->*Set)(value);
}
template<const VelkaStr& (VelkaAnalyticsManager::*Get)() const>
MonoString* AnalyticsUrl()
{
    VelkaAnalyticsManager* manager = GetVelkaAnalyticsManagerPtr();
    // A missing manager gives an empty managed string and not null, so scripts can use the result
    // without a null test.
    return scripting_string_new(manager != nullptr ? (manager->*Get)().c_str() : "");
}
template<void (VelkaAnalyticsManager::*Set)(const VelkaStr&)>
void SetAnalyticsUrl(MonoString* value)
{
    if (VelkaAnalyticsManager* manager = GetVelkaAnalyticsManagerPtr())
        (manager->*Set)(scripting_cpp_string_for(value));
}

// This getter and the next are constants: they consult neither the manager nor the ads settings.
MonoString* Analytics_get_velkaAdsId() { return scripting_string_new(""); }
bool Analytics_get_velkaAdsTrackingEnabled() { return false; }
MonoString* Analytics_get_deviceUniqueIdentifier() { return scripting_string_from_engine_string(systeminfo::GetDeviceUniqueIdentifier()); }

// ---- VelkaEngine.Advertisements.VelkaAdsManager

template<bool (VelkaAdsSettings::*Get)() const>
bool AdsFlag()
{
    // Looked up on every call and not cached, so a settings object that appears or goes away is
    // noticed at the next call.
    VelkaAdsSettings* settings = GetVelkaAdsSettingsPtr();
    return settings != nullptr && (settings->*Get)();
}
template<void (VelkaAdsSettings::*Set)(bool)>
void SetAdsFlag(bool value)
{
    if (VelkaAdsSettings* settings = GetVelkaAdsSettingsPtr())
        (settings->*Set)(value);
}

bool Ads_IsPlatformEnabled(int platform)
{
    VelkaAdsSettings* settings = GetVelkaAdsSettingsPtr();
    // The platform number is passed on as it came; any range rule belongs to the settings object.
    // Missing settings report every platform as disabled.
    return settings != nullptr && settings->IsPlatformEnabled(platform);
}
void Ads_SetPlatformEnabled(int platform, bool value)
{
    if (VelkaAdsSettings* settings = GetVelkaAdsSettingsPtr())
        settings->SetPlatformEnabled(platform, value);
}
MonoString* Ads_GetGameId(int platform)
{
    VelkaAdsSettings* settings = GetVelkaAdsSettingsPtr();
    // Both branches must have the engine string type, hence the explicit empty VelkaStr for
    // missing settings.
    return scripting_string_from_engine_string(settings != nullptr ? settings->GetGameId(platform) : VelkaStr());
}
void Ads_SetGameId(int platform, MonoString* id)
{
    if (VelkaAdsSettings* settings = GetVelkaAdsSettingsPtr())
        settings->SetGameId(platform, scripting_cpp_string_for(id));
}
} // namespace cloudbindings

// clang-format off
#define VELKA_CLOUD_SERVICE "VelkaEngine.Cloud.Service.CloudService::"
// Adjacent literals join, so the "QueueEvent" row is registered as
// "VelkaEngine.Cloud.Service.CloudService::QueueEvent". That text must match the managed
// declaration exactly, so a rename there needs one here too.
#define VELKA_CLOUD_SERVICE_BINDINGS_LIST(X) \
    X(VELKA_CLOUD_SERVICE "InternalCreate", cloudbindings::CloudService_InternalCreate) \
    X(VELKA_CLOUD_SERVICE "InternalDestroy", cloudbindings::CloudService_InternalDestroy) \
    X(VELKA_CLOUD_SERVICE "Initialize", cloudbindings::CloudService_Initialize) \
    X(VELKA_CLOUD_SERVICE "StartEventHandler", cloudbindings::CloudService_StartEventHandler) \
    X(VELKA_CLOUD_SERVICE "PauseEventHandler", cloudbindings::CloudService_PauseEventHandler) \
    X(VELKA_CLOUD_SERVICE "StopEventHandler", cloudbindings::CloudService_StopEventHandler) \
    X(VELKA_CLOUD_SERVICE "InternalStartEventDispatcher", cloudbindings::CloudService_InternalStartEventDispatcher) \
    X(VELKA_CLOUD_SERVICE "PauseEventDispatcher", cloudbindings::CloudService_PauseEventDispatcher) \
    X(VELKA_CLOUD_SERVICE "StopEventDispatcher", cloudbindings::CloudService_StopEventDispatcher) \
    X(VELKA_CLOUD_SERVICE "ResetNetworkRetryIndex", cloudbindings::CloudService_ResetNetworkRetryIndex) \
    X(VELKA_CLOUD_SERVICE "QueueEvent", cloudbindings::CloudService_QueueEvent) \
    X(VELKA_CLOUD_SERVICE "InternalSaveFileFromServer", cloudbindings::CloudService_InternalSaveFileFromServer) \
    X(VELKA_CLOUD_SERVICE "SaveFile", cloudbindings::CloudService_SaveFile) \
    X(VELKA_CLOUD_SERVICE "RestoreFile", cloudbindings::CloudService_RestoreFile) \
    X(VELKA_CLOUD_SERVICE "get_serviceFolderName", cloudbindings::CloudService_get_serviceFolderName)
// The list is expanded here, so its macros must stay defined down to this line; the #undefs
// therefore come after the last table.
VELKA_INTERNAL_CALL_TABLE(kCloudServiceBindings, VELKA_CLOUD_SERVICE_BINDINGS_LIST)

#define VELKA_ANALYTICS "VelkaEngine.Analytics.VelkaAnalyticsManager::"
#define VELKA_ANALYTICS_BINDINGS_LIST(X) \
    X(VELKA_ANALYTICS "get_enabled", cloudbindings::AnalyticsFlag<&VelkaAnalyticsManager::GetEnabled>) \
    X(VELKA_ANALYTICS "set_enabled", cloudbindings::SetAnalyticsFlag<&VelkaAnalyticsManager::SetEnabled>) \
    X(VELKA_ANALYTICS "get_initializeOnStartup", cloudbindings::AnalyticsFlag<&VelkaAnalyticsManager::GetInitializeOnStartup>) \
    X(VELKA_ANALYTICS "set_initializeOnStartup", cloudbindings::SetAnalyticsFlag<&VelkaAnalyticsManager::SetInitializeOnStartup>) \
    X(VELKA_ANALYTICS "get_testMode", cloudbindings::AnalyticsFlag<&VelkaAnalyticsManager::GetTestMode>) \
    X(VELKA_ANALYTICS "set_testMode", cloudbindings::SetAnalyticsFlag<&VelkaAnalyticsManager::SetTestMode>) \
    X(VELKA_ANALYTICS "get_testEventUrl", cloudbindings::AnalyticsUrl<&VelkaAnalyticsManager::GetTestEventUrl>) \
    X(VELKA_ANALYTICS "set_testEventUrl", cloudbindings::SetAnalyticsUrl<&VelkaAnalyticsManager::SetTestEventUrl>) \
    X(VELKA_ANALYTICS "get_testConfigUrl", cloudbindings::AnalyticsUrl<&VelkaAnalyticsManager::GetTestConfigUrl>) \
    X(VELKA_ANALYTICS "set_testConfigUrl", cloudbindings::SetAnalyticsUrl<&VelkaAnalyticsManager::SetTestConfigUrl>) \
    X(VELKA_ANALYTICS "get_velkaAdsId", cloudbindings::Analytics_get_velkaAdsId) \
    X(VELKA_ANALYTICS "get_velkaAdsTrackingEnabled", cloudbindings::Analytics_get_velkaAdsTrackingEnabled) \
    X(VELKA_ANALYTICS "get_deviceUniqueIdentifier", cloudbindings::Analytics_get_deviceUniqueIdentifier)
VELKA_INTERNAL_CALL_TABLE(kVelkaAnalyticsBindings, VELKA_ANALYTICS_BINDINGS_LIST)

#define VELKA_ADS_INTERNAL "VelkaEngine.Advertisements.VelkaAdsInternal::"
#define VELKA_ADS_INTERNAL_BINDINGS_LIST(X) \
    X(VELKA_ADS_INTERNAL "RegisterNative", SharedInternalCall::DoNothing) \
    X(VELKA_ADS_INTERNAL "Init", SharedInternalCall::DoNothing) \
    X(VELKA_ADS_INTERNAL "Show", SharedInternalCall::ReturnFalse) \
    X(VELKA_ADS_INTERNAL "CanShowAds", SharedInternalCall::ReturnFalseAgain) \
    X(VELKA_ADS_INTERNAL "SetLogLevel", SharedInternalCall::DoNothing) \
    X(VELKA_ADS_INTERNAL "SetCampaignDataURL", SharedInternalCall::DoNothing)
VELKA_INTERNAL_CALL_TABLE(kVelkaAdsInternalBindings, VELKA_ADS_INTERNAL_BINDINGS_LIST)

#define VELKA_ADS "VelkaEngine.Advertisements.VelkaAdsManager::"
#define VELKA_ADS_BINDINGS_LIST(X) \
    X(VELKA_ADS "get_enabled", cloudbindings::AdsFlag<&VelkaAdsSettings::GetEnabled>) \
    X(VELKA_ADS "set_enabled", cloudbindings::SetAdsFlag<&VelkaAdsSettings::SetEnabled>) \
    X(VELKA_ADS "IsPlatformEnabled", cloudbindings::Ads_IsPlatformEnabled) \
    X(VELKA_ADS "SetPlatformEnabled", cloudbindings::Ads_SetPlatformEnabled) \
    X(VELKA_ADS "get_initializeOnStartup", cloudbindings::AdsFlag<&VelkaAdsSettings::GetInitializeOnStartup>) \
    X(VELKA_ADS "set_initializeOnStartup", cloudbindings::SetAdsFlag<&VelkaAdsSettings::SetInitializeOnStartup>) \
    X(VELKA_ADS "get_testMode", cloudbindings::AdsFlag<&VelkaAdsSettings::GetTestMode>) \
    X(VELKA_ADS "set_testMode", cloudbindings::SetAdsFlag<&VelkaAdsSettings::SetTestMode>) \
    X(VELKA_ADS "GetGameId", cloudbindings::Ads_GetGameId) \
    X(VELKA_ADS "SetGameId", cloudbindings::Ads_SetGameId)
VELKA_INTERNAL_CALL_TABLE(kVelkaAdsBindings, VELKA_ADS_BINDINGS_LIST)
#undef VELKA_CLOUD_SERVICE
#undef VELKA_CLOUD_SERVICE_BINDINGS_LIST
#undef VELKA_ANALYTICS
#undef VELKA_ANALYTICS_BINDINGS_LIST
#undef VELKA_ADS_INTERNAL
#undef VELKA_ADS_INTERNAL_BINDINGS_LIST
#undef VELKA_ADS
#undef VELKA_ADS_BINDINGS_LIST
// clang-format on

void RegisterCloudServiceInternalCalls() { RegisterInternalCallTable(kCloudServiceBindings); }
void RegisterVelkaAnalyticsInternalCalls() { RegisterInternalCallTable(kVelkaAnalyticsBindings); }
// Covers two managed classes in one call. The rows of the first table all point at
// SharedInternalCall functions and at nothing in cloudbindings; the second holds the calls that
// reach the ads settings.
void RegisterVelkaAdsInternalCalls()
{
    RegisterInternalCallTable(kVelkaAdsInternalBindings);
    RegisterInternalCallTable(kVelkaAdsBindings);
}
