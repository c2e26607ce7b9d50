#include "Runtime/Network/WebRequest/WebRequestBindings.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Mono/ApplicationBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Network/WebRequest/VelkaWebRequest.h"
#include "Runtime/Network/WebRequest/WebRequestBundleHandler.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"
#include "Runtime/Network/WebRequest/WebRequestScriptHandler.h"
#include "Runtime/Textures/Texture2D.h"

// A named namespace: a unity build may join this file with other bindings.
namespace webrequestbindings
{
const char kRequestDestroyed[] = "VelkaWebRequest has already been destroyed";
const char kUploadDestroyed[] = "UploadHandler has already been destroyed";
const char kDownloadDestroyed[] = "DownloadHandler has already been destroyed";
const char kTextureDestroyed[] = "DownloadHandlerTexture has already been destroyed";

template<class T>
T*& Field(MonoObject* self)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

// Raising skips destructors: every call resolves its object first.
template<class T>
T* Self(MonoObject* self, const char* destroyed)
{
    T* native = self != nullptr ? Field<T>(self) : nullptr;
    if (native == nullptr) [[unlikely]]
        Scripting::RaiseNullException("%s", destroyed);
    return native;
}

VelkaWebRequest* Request(MonoObject* self) { return Self<VelkaWebRequest>(self, kRequestDestroyed); }

// A request that is no longer new refuses changes with the message of the
// setting.
VelkaWebRequest* Modifiable(MonoObject* self, const char* message)
{
    VelkaWebRequest* request = Request(self);
    if (request->GetState() != kWebStateNew)
        Scripting::RaiseInvalidOperationException("%s", message);
    return request;
}

MonoArray* ByteArray(const uint8_t* bytes, uint32_t count)
{
    MonoArray* array = scripting_array_new(monoapi::mono_get_byte_class(), 1, int(count));
    if (count > 0 && bytes != nullptr)
        std::memcpy(scripting_array_element_ptr(array, 0, 1), bytes, count);
    return array;
}

MonoString* String(const WebString& text) { return scripting_string_new_len(text.data(), int(text.size())); }

MonoString* StringOrNull(const WebString* text) { return text != nullptr ? String(*text) : nullptr; }

// The bytes of a managed string; empty for null.
VelkaStr Text(MonoString* text) { return text != nullptr ? scripting_cpp_string_for(text) : VelkaStr(); }

// Replaces the strong handle on a managed handler.
void HoldManaged(uint32_t& handle, MonoObject* managed)
{
    if (handle != 0)
        scripting_gchandle_free(handle);
    handle = managed != nullptr ? scripting_gchandle_new(managed) : 0;
}

// ---- The script download handler's managed side

const char kNetworkingNamespace[] = "VelkaEngine.Experimental.Networking";

// The four overridable methods of the managed DownloadHandler, in this order.
struct DownloadHandlerMethods
{
    ScriptingMethodMono receiveData;
    ScriptingMethodMono getProgress;
    ScriptingMethodMono receiveContentLength;
    ScriptingMethodMono completeContent;
    bool resolved = false;
};
DownloadHandlerMethods g_BaseMethods;

ScriptingMethodMono FindBaseMethod(const char* name)
{
    // The engine image is at hand once loaded; the assembly lookup covers
    // a runtime that found its classes by assembly.
    MonoImage* engine = GetScriptingEngineImage();
    MonoClass* klass = engine != nullptr ? scripting_class_from_name(engine, kNetworkingNamespace, "DownloadHandler") : nullptr;
    if (klass == nullptr)
        klass = scripting_class_from_assembly_name("VelkaEngine.dll", kNetworkingNamespace, "DownloadHandler");
    return klass != nullptr ? scripting_method_from_class(klass, name, -1) : ScriptingMethodMono();
}

// The script's overrides of the base methods, the preallocated array and a
// strong handle on the managed handler. Main thread.
class ManagedScriptSink final : public DownloadHandlerScript::Sink
{
public:
    explicit ManagedScriptSink(MonoObject* managed) : m_Object(scripting_gchandle_new(managed))
    {
        const ScriptingMethodMono* base[] = {&g_BaseMethods.receiveData, &g_BaseMethods.getProgress, &g_BaseMethods.receiveContentLength,
                                             &g_BaseMethods.completeContent};
        ScriptingMethodMono* own[] = {&m_ReceiveData, &m_GetProgress, &m_ReceiveContentLength, &m_CompleteContent};
        for (int i = 0; i < 4; ++i)
            if (!base[i]->IsNull())
                *own[i] = scripting_object_get_virtual_method(managed, *base[i]);
    }
    ~ManagedScriptSink() override
    {
        SetPreallocated(nullptr);
        scripting_gchandle_free(m_Object);
    }

    void SetPreallocated(MonoArray* array)
    {
        if (m_Buffer != 0)
            scripting_gchandle_free(m_Buffer);
        m_Buffer = array != nullptr ? scripting_gchandle_new(reinterpret_cast<MonoObject*>(array)) : 0;
        m_BufferLength = array != nullptr ? uint32_t(scripting_array_length_safe(array)) : 0;
    }

    bool ReceiveData(const uint8_t* bytes, uint32_t length) override
    {
        if (m_ReceiveData.IsNull())
            return true;
        // The script may have swapped its buffer for a shorter one during
        // a call: a chunk never goes past the array it is copied into.
        MonoArray* array = m_Buffer != 0 && length <= m_BufferLength ? reinterpret_cast<MonoArray*>(scripting_gchandle_get_target(m_Buffer))
                                                                     : scripting_array_new(monoapi::mono_get_byte_class(), 1, int(length));
        std::memcpy(scripting_array_element_ptr(array, 0, 1), bytes, length);
        int dataLength = int(length);
        void* arguments[] = {array, &dataLength};
        MonoObject* result = nullptr;
        if (!Invoke(m_ReceiveData, arguments, &result))
            return false;
        return result != nullptr && *static_cast<bool*>(monoapi::mono_object_unbox(result));
    }
    bool ReceiveContentLength(uint32_t length) override
    {
        if (m_ReceiveContentLength.IsNull())
            return true;
        int contentLength = int(length);
        void* arguments[] = {&contentLength};
        return Invoke(m_ReceiveContentLength, arguments, nullptr);
    }
    void CompleteContent() override
    {
        if (!m_CompleteContent.IsNull())
            Invoke(m_CompleteContent, nullptr, nullptr);
    }
    float GetProgress() override
    {
        MonoObject* result = nullptr;
        if (m_GetProgress.IsNull() || !Invoke(m_GetProgress, nullptr, &result) || result == nullptr)
            return 0.0f;
        return *static_cast<float*>(monoapi::mono_object_unbox(result));
    }
    uint32_t GetPreallocatedLength() const override { return m_BufferLength; }

private:
    // False after a thrown exception, which is logged.
    bool Invoke(const ScriptingMethodMono& method, void** arguments, MonoObject** result)
    {
        MonoObject* exception = nullptr;
        MonoObject* value = scripting_method_invoke(method, scripting_gchandle_get_target(m_Object), arguments, &exception);
        if (exception != nullptr)
        {
            Scripting::LogException(exception, 0, VelkaStr());
            return false;
        }
        if (result != nullptr)
            *result = value;
        return true;
    }

    uint32_t m_Object;
    ScriptingMethodMono m_ReceiveData;
    ScriptingMethodMono m_GetProgress;
    ScriptingMethodMono m_ReceiveContentLength;
    ScriptingMethodMono m_CompleteContent;
    uint32_t m_Buffer = 0;
    uint32_t m_BufferLength = 0;
};

// ---- VelkaEngine.Experimental.Networking.UploadHandler / UploadHandlerRaw

void UploadHandler_InternalCreateRaw(MonoObject* self, MonoArray* data)
{
    const int length = data != nullptr ? scripting_array_length_safe(data) : 0;
    if (data != nullptr && length <= 0)
        Scripting::RaiseArgumentException("Cannot create a data handler without payload data");
    const void* bytes = length > 0 ? scripting_array_element_ptr(data, 0, 1) : nullptr;
    Field<UploadHandler>(self) = UploadHandlerRaw::Create(bytes, uint32_t(length));
}

void UploadHandler_InternalDestroy(MonoObject* self)
{
    UploadHandler*& handler = Field<UploadHandler>(self);
    if (handler == nullptr)
        return;
    UploadHandler* released = handler;
    handler = nullptr;
    released->Release();
}

UploadHandler* Upload(MonoObject* self) { return Self<UploadHandler>(self, kUploadDestroyed); }

MonoString* UploadHandlerRaw_InternalGetContentType(MonoObject* self) { return String(Upload(self)->GetContentType()); }

void UploadHandlerRaw_InternalSetContentType(MonoObject* self, MonoString* type)
{
    UploadHandler* handler = Upload(self);
    const VelkaStr text = Text(type);
    handler->SetContentType(std::string_view(text.data(), text.size()));
}

MonoArray* UploadHandlerRaw_InternalGetData(MonoObject* self)
{
    UploadHandler* handler = Upload(self);
    return ByteArray(handler->GetData(), handler->GetRemaining());
}

float UploadHandlerRaw_InternalGetProgress(MonoObject* self) { return Upload(self)->GetProgress(); }

// ---- VelkaEngine.Experimental.Networking.DownloadHandler and subclasses

void DownloadHandler_InternalCreateString(MonoObject* self) { Field<DownloadHandler>(self) = DownloadHandlerBuffer::Create(); }

void DownloadHandler_InternalCreateTexture(MonoObject* self, bool readable)
{
    Field<DownloadHandler>(self) = DownloadHandlerTexture::Create(readable);
}

void DownloadHandler_InternalCreateScript(MonoObject* self)
{
    DownloadHandlerScript* handler = DownloadHandlerScript::Create();
    Field<DownloadHandler>(self) = handler;
    if (handler == nullptr)
        return;
    ResolveDownloadHandlerMethods(false);
    handler->Bind(self != nullptr ? new ManagedScriptSink(self) : nullptr);
}

void DownloadHandler_InternalDestroy(MonoObject* self)
{
    DownloadHandler*& handler = Field<DownloadHandler>(self);
    if (handler == nullptr)
        return;
    DownloadHandler* released = handler;
    handler = nullptr;
    released->OnUnbindScriptingObject();
    released->Release();
}

// VelkaEngine.Hash128 as the runtime passes it: four words.
struct ScriptingHash128
{
    uint32_t u32[4];
};

void DownloadHandler_InternalCreateWebStream(MonoObject* self, MonoString* url, uint32_t crc)
{
    const VelkaStr text = Text(url);
    Field<DownloadHandler>(self) = DownloadHandlerAssetBundle::Create(text.c_str(), crc);
}

void DownloadHandler_INTERNAL_CALL_InternalCreateWebStream(MonoObject* self, MonoString* url, const ScriptingHash128* hash, uint32_t crc)
{
    const VelkaStr text = Text(url);
    const Hash128 version = hash != nullptr ? Hash128(hash->u32[0], hash->u32[1], hash->u32[2], hash->u32[3]) : Hash128();
    Field<DownloadHandler>(self) = DownloadHandlerAssetBundle::Create(text.c_str(), version, crc);
}

MonoObject* DownloadHandlerAssetBundle_get_assetBundle(MonoObject* self)
{
    auto* handler =
        static_cast<DownloadHandlerAssetBundle*>(Self<DownloadHandler>(self, "DownloadHandlerAssetBundle has already been destroyed"));
    AssetBundle* bundle = handler->GetAssetBundle();
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

void DownloadHandlerScript_InternalSetPreallocatedBuffer(MonoObject* self, MonoArray* buffer)
{
    auto* handler = static_cast<DownloadHandlerScript*>(Self<DownloadHandler>(self, "DownloadHandlerScript has already been destroyed"));
    if (auto* sink = static_cast<ManagedScriptSink*>(handler->GetSink()))
        sink->SetPreallocated(buffer);
}

bool DownloadHandler_get_isDone(MonoObject* self) { return Self<DownloadHandler>(self, kDownloadDestroyed)->IsDone(); }

MonoArray* DownloadedBytes(DownloadHandler* handler) { return ByteArray(handler->GetData(), handler->GetDataSize()); }

MonoArray* DownloadHandlerBuffer_InternalGetData(MonoObject* self)
{
    return DownloadedBytes(Self<DownloadHandler>(self, kDownloadDestroyed));
}

MonoString* DownloadHandlerBuffer_InternalGetText(MonoObject* self)
{
    DownloadHandler* handler = Self<DownloadHandler>(self, kDownloadDestroyed);
    const uint32_t size = handler->GetDataSize();
    const uint8_t* data = handler->GetData();
    return scripting_string_new_len(size > 0 && data != nullptr ? reinterpret_cast<const char*>(data) : "", int(size));
}

MonoObject* DownloadHandlerTexture_InternalGetTexture(MonoObject* self)
{
    auto* handler = static_cast<DownloadHandlerTexture*>(Self<DownloadHandler>(self, kTextureDestroyed));
    if (!handler->IsDone())
        Scripting::RaiseInvalidOperationException("Texture has not yet finished downloading");
    Texture2D* texture = handler->GetTexture();
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

MonoArray* DownloadHandlerTexture_InternalGetData(MonoObject* self)
{
    return DownloadedBytes(Self<DownloadHandler>(self, kTextureDestroyed));
}

// ---- VelkaEngine.Experimental.Networking.VelkaWebRequest

void VelkaWebRequest_InternalCreate(MonoObject* self)
{
    VelkaWebRequest* request = VelkaWebRequest::Create();
    if (request == nullptr)
        ErrorString("Unable to initialize VelkaWebRequest");
    Field<VelkaWebRequest>(self) = request;
}

void VelkaWebRequest_InternalDestroy(MonoObject* self)
{
    VelkaWebRequest*& field = Field<VelkaWebRequest>(self);
    if (field == nullptr)
        return;
    VelkaWebRequest* request = field;
    field = nullptr;
    request->Abort();
    HoldManaged(request->ScriptUploadHandle(), nullptr);
    HoldManaged(request->ScriptDownloadHandle(), nullptr);
    request->Release();
}

MonoObject* VelkaWebRequest_InternalBegin(MonoObject* self)
{
    VelkaWebRequest* request = Modifiable(self, "VelkaWebRequest has already been sent; cannot begin sending the request again");
    return ScriptingAsyncOperationFor(request->Begin());
}

void VelkaWebRequest_InternalAbort(MonoObject* self) { Request(self)->Abort(); }

const char kMethodSent[] = "VelkaWebRequest has already been sent and its request method can no longer be altered";

void VelkaWebRequest_InternalSetMethod(MonoObject* self, int method)
{
    VelkaWebRequest* request = Modifiable(self, kMethodSent);
    request->SetCustomMethod("");
    request->SetMethod(method);
}

void VelkaWebRequest_InternalSetCustomMethod(MonoObject* self, MonoString* verb)
{
    VelkaWebRequest* request = Modifiable(self, kMethodSent);
    const VelkaStr text = Text(verb);
    request->SetCustomMethod(std::string_view(text.data(), text.size()));
}

int VelkaWebRequest_InternalGetMethod(MonoObject* self) { return Request(self)->GetMethod(); }

MonoString* VelkaWebRequest_InternalGetCustomMethod(MonoObject* self) { return String(Request(self)->GetCustomMethod()); }

int VelkaWebRequest_InternalGetError(MonoObject* self)
{
    VelkaWebRequest* request = Request(self);
    return request->GetState() == kWebStateError ? int(request->GetError()) : 0;
}

MonoString* VelkaWebRequest_get_error(MonoObject* self)
{
    VelkaWebRequest* request = Request(self);
    if (request->GetState() != kWebStateError)
        return nullptr;
    const char* message = GetWebRequestErrorString(request->GetError());
    return message != nullptr ? scripting_string_new(message) : nullptr;
}

bool VelkaWebRequest_get_useHttpContinue(MonoObject* self) { return Request(self)->GetUseHttpContinue(); }

void VelkaWebRequest_set_useHttpContinue(MonoObject* self, bool use)
{
    Modifiable(self, "VelkaWebRequest has already been sent and its 100-Continue setting cannot be altered")->SetUseHttpContinue(use);
}

MonoString* VelkaWebRequest_InternalGetUrl(MonoObject* self) { return String(Request(self)->GetUrl()); }

void VelkaWebRequest_InternalSetUrl(MonoObject* self, MonoString* url)
{
    VelkaWebRequest* request = Modifiable(self, "VelkaWebRequest has already been sent and its URL cannot be altered");
    const VelkaStr text = Text(url);
    request->SetUrl(std::string_view(text.data(), text.size()));
}

int64_t VelkaWebRequest_get_responseCode(MonoObject* self)
{
    VelkaWebRequest* request = Request(self);
    if (!request->IsDone())
        return -1;
    const HttpResponse* response = request->GetLastResponse();
    return response != nullptr ? int64_t(response->GetCode()) : 0;
}

template<class Handler>
float Progress(const VelkaWebRequest& request, const Handler* handler)
{
    const WebRequestState state = request.GetState();
    if (state == kWebStateNew)
        return -1.0f;
    if (handler != nullptr)
        return handler->GetProgress();
    return state == kWebStateInProgress ? 0.0f : 1.0f;
}

float VelkaWebRequest_get_uploadProgress(MonoObject* self)
{
    VelkaWebRequest* request = Request(self);
    return Progress(*request, request->GetUploadHandler());
}

float VelkaWebRequest_get_downloadProgress(MonoObject* self)
{
    VelkaWebRequest* request = Request(self);
    return Progress(*request, request->GetDownloadHandler());
}

bool VelkaWebRequest_get_isModifiable(MonoObject* self) { return Request(self)->GetState() == kWebStateNew; }
bool VelkaWebRequest_get_isDone(MonoObject* self) { return Request(self)->IsDone(); }
bool VelkaWebRequest_get_isError(MonoObject* self) { return Request(self)->GetState() == kWebStateError; }

uint64_t VelkaWebRequest_get_uploadedBytes(MonoObject* self)
{
    UploadHandler* handler = Request(self)->GetUploadHandler();
    return handler != nullptr ? handler->GetBytesSent() : 0;
}

uint64_t VelkaWebRequest_get_downloadedBytes(MonoObject* self)
{
    DownloadHandler* handler = Request(self)->GetDownloadHandler();
    return handler != nullptr ? handler->GetReceivedBytes() : 0;
}

int VelkaWebRequest_get_redirectLimit(MonoObject* self) { return int(Request(self)->GetRedirectLimit()); }

void VelkaWebRequest_set_redirectLimit(MonoObject* self, int limit)
{
    VelkaWebRequest* request = Modifiable(self, "VelkaWebRequest has already been sent and its redirect limit cannot be altered");
    // A negative value is kept as its unsigned form, which is above the cap.
    if (uint32_t(limit) > 128u)
        Scripting::RaiseArgumentException("Cannot set a redirect limit higher than 128 redirects");
    if (request->SetRedirectLimit(uint32_t(limit)) != kWebErrorOK)
        Scripting::RaiseInvalidOperationException("Redirect limit is invalid");
}

bool VelkaWebRequest_get_chunkedTransfer(MonoObject* self) { return Request(self)->GetChunkedTransfer(); }

void VelkaWebRequest_set_chunkedTransfer(MonoObject* self, bool chunked)
{
    Modifiable(self, "VelkaWebRequest has already been sent and its chunked transfer encoding setting cannot be altered")
        ->SetChunkedTransfer(chunked);
}

MonoString* VelkaWebRequest_GetRequestHeader(MonoObject* self, MonoString* name)
{
    VelkaWebRequest* request = Request(self);
    const VelkaStr text = Text(name);
    return StringOrNull(request->GetRequestHeader(std::string_view(text.data(), text.size())));
}

void VelkaWebRequest_InternalSetRequestHeader(MonoObject* self, MonoString* name, MonoString* value)
{
    VelkaWebRequest* request = Modifiable(self, "VelkaWebRequest has already been sent and its request headers cannot be altered");
    const char* message = nullptr;
    {
        const VelkaStr n = Text(name);
        const VelkaStr v = Text(value);
        const WebRequestError error = request->SetRequestHeader(std::string_view(n.data(), n.size()), std::string_view(v.data(), v.size()));
        if (error != kWebErrorOK)
            message = GetWebRequestErrorString(error);
    }
    if (message != nullptr)
        Scripting::RaiseInvalidOperationException("%s", message);
}

// The responses belong to the worker until the request is done.
MonoString* VelkaWebRequest_GetResponseHeader(MonoObject* self, MonoString* name)
{
    VelkaWebRequest* request = Request(self);
    if (!request->IsDone())
        return nullptr;
    const VelkaStr text = Text(name);
    return StringOrNull(request->GetResponseHeader(std::string_view(text.data(), text.size())));
}

MonoArray* VelkaWebRequest_InternalGetResponseHeaderKeys(MonoObject* self)
{
    VelkaWebRequest* request = Request(self);
    const HttpResponse* response = request->IsDone() ? request->GetLastResponse() : nullptr;
    if (response == nullptr || response->Headers().Empty())
        return nullptr;
    std::vector<VelkaStr> names;
    names.reserve(response->Headers().Size());
    for (const auto& entry : response->Headers().Entries())
        names.emplace_back(entry.first.data(), entry.first.size());
    return StringVectorToScriptingArray(names);
}

MonoObject* HeldManaged(uint32_t handle) { return handle != 0 ? scripting_gchandle_get_target(handle) : nullptr; }

MonoObject* VelkaWebRequest_get_uploadHandler(MonoObject* self) { return HeldManaged(Request(self)->ScriptUploadHandle()); }

void VelkaWebRequest_set_uploadHandler(MonoObject* self, MonoObject* handler)
{
    VelkaWebRequest* request = Modifiable(self, "VelkaWebRequest has already been sent; cannot modify the upload handler");
    UploadHandler* native = handler != nullptr ? Field<UploadHandler>(handler) : nullptr;
    request->SetUploadHandler(native);
    HoldManaged(request->ScriptUploadHandle(), native != nullptr ? handler : nullptr);
}

MonoObject* VelkaWebRequest_get_downloadHandler(MonoObject* self) { return HeldManaged(Request(self)->ScriptDownloadHandle()); }

void VelkaWebRequest_set_downloadHandler(MonoObject* self, MonoObject* handler)
{
    VelkaWebRequest* request = Modifiable(self, "VelkaWebRequest has already been sent; cannot modify the download handler");
    DownloadHandler* native = handler != nullptr ? Field<DownloadHandler>(handler) : nullptr;
    request->SetDownloadHandler(native);
    HoldManaged(request->ScriptDownloadHandle(), native != nullptr ? handler : nullptr);
}
} // namespace webrequestbindings

#define VELKA_NETWORKING "VelkaEngine.Experimental.Networking."

// clang-format off
#define VELKA_UPLOAD_HANDLER_BINDINGS_LIST(X) \
    X(VELKA_NETWORKING "UploadHandler::InternalCreateRaw", webrequestbindings::UploadHandler_InternalCreateRaw) \
    X(VELKA_NETWORKING "UploadHandler::InternalDestroy", webrequestbindings::UploadHandler_InternalDestroy) \
    X(VELKA_NETWORKING "UploadHandlerRaw::InternalGetContentType", webrequestbindings::UploadHandlerRaw_InternalGetContentType) \
    X(VELKA_NETWORKING "UploadHandlerRaw::InternalSetContentType", webrequestbindings::UploadHandlerRaw_InternalSetContentType) \
    X(VELKA_NETWORKING "UploadHandlerRaw::InternalGetData", webrequestbindings::UploadHandlerRaw_InternalGetData) \
    X(VELKA_NETWORKING "UploadHandlerRaw::InternalGetProgress", webrequestbindings::UploadHandlerRaw_InternalGetProgress)
VELKA_INTERNAL_CALL_TABLE(kUploadHandlerBindings, VELKA_UPLOAD_HANDLER_BINDINGS_LIST)

#define VELKA_DOWNLOAD_HANDLER_BINDINGS_LIST(X) \
    X(VELKA_NETWORKING "DownloadHandler::InternalCreateString", webrequestbindings::DownloadHandler_InternalCreateString) \
    X(VELKA_NETWORKING "DownloadHandler::InternalCreateScript", webrequestbindings::DownloadHandler_InternalCreateScript) \
    X(VELKA_NETWORKING "DownloadHandler::InternalCreateTexture", webrequestbindings::DownloadHandler_InternalCreateTexture) \
    X(VELKA_NETWORKING "DownloadHandler::InternalCreateWebStream", webrequestbindings::DownloadHandler_InternalCreateWebStream) \
    X(VELKA_NETWORKING "DownloadHandler::INTERNAL_CALL_InternalCreateWebStream", webrequestbindings::DownloadHandler_INTERNAL_CALL_InternalCreateWebStream) \
    X(VELKA_NETWORKING "DownloadHandler::InternalDestroy", webrequestbindings::DownloadHandler_InternalDestroy) \
    X(VELKA_NETWORKING "DownloadHandler::get_isDone", webrequestbindings::DownloadHandler_get_isDone) \
    X(VELKA_NETWORKING "DownloadHandlerBuffer::InternalGetData", webrequestbindings::DownloadHandlerBuffer_InternalGetData) \
    X(VELKA_NETWORKING "DownloadHandlerBuffer::InternalGetText", webrequestbindings::DownloadHandlerBuffer_InternalGetText) \
    X(VELKA_NETWORKING "DownloadHandlerAssetBundle::get_assetBundle", webrequestbindings::DownloadHandlerAssetBundle_get_assetBundle) \
    X(VELKA_NETWORKING "DownloadHandlerScript::InternalSetPreallocatedBuffer", webrequestbindings::DownloadHandlerScript_InternalSetPreallocatedBuffer) \
    X(VELKA_NETWORKING "DownloadHandlerTexture::InternalGetTexture", webrequestbindings::DownloadHandlerTexture_InternalGetTexture) \
    X(VELKA_NETWORKING "DownloadHandlerTexture::InternalGetData", webrequestbindings::DownloadHandlerTexture_InternalGetData)
VELKA_INTERNAL_CALL_TABLE(kDownloadHandlerBindings, VELKA_DOWNLOAD_HANDLER_BINDINGS_LIST)

#define VELKA_WEB_REQUEST_BINDINGS_LIST(X) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalCreate", webrequestbindings::VelkaWebRequest_InternalCreate) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalDestroy", webrequestbindings::VelkaWebRequest_InternalDestroy) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalBegin", webrequestbindings::VelkaWebRequest_InternalBegin) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalAbort", webrequestbindings::VelkaWebRequest_InternalAbort) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalSetMethod", webrequestbindings::VelkaWebRequest_InternalSetMethod) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalSetCustomMethod", webrequestbindings::VelkaWebRequest_InternalSetCustomMethod) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalGetMethod", webrequestbindings::VelkaWebRequest_InternalGetMethod) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalGetCustomMethod", webrequestbindings::VelkaWebRequest_InternalGetCustomMethod) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalGetError", webrequestbindings::VelkaWebRequest_InternalGetError) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_error", webrequestbindings::VelkaWebRequest_get_error) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_useHttpContinue", webrequestbindings::VelkaWebRequest_get_useHttpContinue) \
    X(VELKA_NETWORKING "VelkaWebRequest::set_useHttpContinue", webrequestbindings::VelkaWebRequest_set_useHttpContinue) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalGetUrl", webrequestbindings::VelkaWebRequest_InternalGetUrl) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalSetUrl", webrequestbindings::VelkaWebRequest_InternalSetUrl) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_responseCode", webrequestbindings::VelkaWebRequest_get_responseCode) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_uploadProgress", webrequestbindings::VelkaWebRequest_get_uploadProgress) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_isModifiable", webrequestbindings::VelkaWebRequest_get_isModifiable) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_isDone", webrequestbindings::VelkaWebRequest_get_isDone) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_isError", webrequestbindings::VelkaWebRequest_get_isError) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_downloadProgress", webrequestbindings::VelkaWebRequest_get_downloadProgress) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_uploadedBytes", webrequestbindings::VelkaWebRequest_get_uploadedBytes) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_downloadedBytes", webrequestbindings::VelkaWebRequest_get_downloadedBytes) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_redirectLimit", webrequestbindings::VelkaWebRequest_get_redirectLimit) \
    X(VELKA_NETWORKING "VelkaWebRequest::set_redirectLimit", webrequestbindings::VelkaWebRequest_set_redirectLimit) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_chunkedTransfer", webrequestbindings::VelkaWebRequest_get_chunkedTransfer) \
    X(VELKA_NETWORKING "VelkaWebRequest::set_chunkedTransfer", webrequestbindings::VelkaWebRequest_set_chunkedTransfer) \
    X(VELKA_NETWORKING "VelkaWebRequest::GetRequestHeader", webrequestbindings::VelkaWebRequest_GetRequestHeader) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalSetRequestHeader", webrequestbindings::VelkaWebRequest_InternalSetRequestHeader) \
    X(VELKA_NETWORKING "VelkaWebRequest::GetResponseHeader", webrequestbindings::VelkaWebRequest_GetResponseHeader) \
    X(VELKA_NETWORKING "VelkaWebRequest::InternalGetResponseHeaderKeys", webrequestbindings::VelkaWebRequest_InternalGetResponseHeaderKeys) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_uploadHandler", webrequestbindings::VelkaWebRequest_get_uploadHandler) \
    X(VELKA_NETWORKING "VelkaWebRequest::set_uploadHandler", webrequestbindings::VelkaWebRequest_set_uploadHandler) \
    X(VELKA_NETWORKING "VelkaWebRequest::get_downloadHandler", webrequestbindings::VelkaWebRequest_get_downloadHandler) \
    X(VELKA_NETWORKING "VelkaWebRequest::set_downloadHandler", webrequestbindings::VelkaWebRequest_set_downloadHandler)
VELKA_INTERNAL_CALL_TABLE(kVelkaWebRequestBindings, VELKA_WEB_REQUEST_BINDINGS_LIST)
// clang-format on

void ResolveDownloadHandlerMethods(bool forced)
{
    using namespace webrequestbindings;
    if (g_BaseMethods.resolved && !forced)
        return;
    const char* names[] = {"ReceiveData", "GetProgress", "ReceiveContentLength", "CompleteContent"};
    ScriptingMethodMono* slots[] = {&g_BaseMethods.receiveData, &g_BaseMethods.getProgress, &g_BaseMethods.receiveContentLength,
                                    &g_BaseMethods.completeContent};
    for (int i = 0; i < 4; ++i)
    {
        *slots[i] = FindBaseMethod(names[i]);
        if (slots[i]->IsNull())
            ErrorString(
                Format("Unable to find method %s in [%s]%s.%s", names[i], "VelkaEngine.dll", kNetworkingNamespace, "DownloadHandler")
                    .c_str());
    }
    g_BaseMethods.resolved = true;
}

void ForceResolveDownloadHandlerMethods() { ResolveDownloadHandlerMethods(true); }

void RegisterWebRequestInternalCalls()
{
    RegisterInternalCallTable(kUploadHandlerBindings);
    RegisterInternalCallTable(kDownloadHandlerBindings);
    RegisterInternalCallTable(kVelkaWebRequestBindings);
}

#undef VELKA_WEB_REQUEST_BINDINGS_LIST
#undef VELKA_DOWNLOAD_HANDLER_BINDINGS_LIST
#undef VELKA_UPLOAD_HANDLER_BINDINGS_LIST
#undef VELKA_NETWORKING
