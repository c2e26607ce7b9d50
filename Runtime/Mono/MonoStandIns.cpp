#include "Runtime/Mono/MonoStandIns.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingLiveness.h"

namespace
{
MonoStandInStore s_Store;

// Class user data: the stock runtime has no slot for it inside the class.
std::shared_mutex s_UserDataMutex;
std::unordered_map<MonoClass*, uintptr_t> s_UserData;
// Each thread keeps its last reads: a component query reads the class tag on
// every call, and the shared lock alone costs more than the query. A change
// of the table moves the generation, which drops every thread's entries.
std::atomic<uint32_t> s_UserDataGeneration{1};
struct UserDataCacheEntry
{
    MonoClass* klass = nullptr;
    uintptr_t value = 0;
    uint32_t generation = 0;
};
constexpr uintptr_t kUserDataCacheSize = 16;
thread_local UserDataCacheEntry t_UserDataCache[kUserDataCacheSize];

std::atomic<ScriptingLiveObjectSource> s_LiveObjectSource{nullptr};

// Metadata table and column numbers of ECMA-335.
constexpr int kGenericParamTable = 0x2a;
constexpr unsigned kGenericParamOwnerColumn = 2;
constexpr uint32_t kTypeDefTokenTable = 0x02;
constexpr uint32_t kMethodDefTokenTable = 0x06;
// Tags of the TypeOrMethodDef coded index.
constexpr uint32_t kOwnerTagTypeDef = 0;
constexpr uint32_t kOwnerTagMethodDef = 1;

// Whether a GenericParam row is owned by the definition of token. The table
// is sorted by its owner column.
bool HasGenericParameters(MonoImage* image, uint32_t token, uint32_t expectedTable, uint32_t tag)
{
    const uint32_t row = token & 0x00ffffff;
    if (image == nullptr || row == 0 || (token >> 24) != expectedTable)
        return false;
    const MonoTableInfo* table = monoapi::mono_image_get_table_info(image, kGenericParamTable);
    const int rows = monoapi::mono_image_get_table_rows(image, kGenericParamTable);
    if (table == nullptr || rows <= 0)
        return false;
    const uint32_t owner = (row << 1) | tag;
    int low = 0;
    int high = rows;
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (monoapi::mono_metadata_decode_row_col(table, middle, kGenericParamOwnerColumn) < owner)
            low = middle + 1;
        else
            high = middle;
    }
    return low < rows && monoapi::mono_metadata_decode_row_col(table, low, kGenericParamOwnerColumn) == owner;
}

bool IsInflatedClass(MonoClass* klass)
{
    MonoType* type = monoapi::mono_class_get_type(klass);
    return type != nullptr && monoapi::mono_type_get_type(type) == kScriptingTypeGenericInstance;
}
}

namespace StandIn
{
void mono_threads_set_shutting_down() {}
void mono_thread_pool_cleanup() {}
void mono_thread_suspend_all_other_threads() {}

void mono_set_commandline_arguments(int argc, const char** argv, const char*)
{
    monoapi::mono_runtime_set_main_args(argc, const_cast<char**>(argv));
}

void mono_runtime_unhandled_exception_policy_set(int policy) { s_Store.unhandledExceptionPolicy = policy; }
void mono_set_find_plugin_callback(MonoFindPluginCallback callback) { s_Store.findPluginCallback = callback; }
void mono_velka_set_embeddinghostname(const char* name) { s_Store.embeddingHostName = name != nullptr ? name : ""; }
// "Continue the search": no structured exception is ever ours to handle here.
int mono_velka_seh_handler(void*) { return 0; }
void mono_velka_set_unhandled_exception_handler(void* handler) { s_Store.unhandledExceptionHandler = handler; }
void g_free(void* pointer) { monoapi::mono_free(pointer); }

void mono_thread_push_appdomain_ref(MonoDomain*) {}
void mono_thread_pop_appdomain_ref() {}

// The runtime parses into a record of its own; it is copied into the
// caller's storage, which then owns the record's texts.
int mono_assembly_name_parse(const char* text, MonoAssemblyName* name)
{
    if (text == nullptr || name == nullptr)
        return 0;
    MonoAssemblyName* parsed = monoapi::mono_assembly_name_new(text);
    if (parsed == nullptr)
        return 0;
    const size_t size = malloc_usable_size(parsed);
    const bool fits = size <= kMonoAssemblyNameStorageSize;
    if (fits)
    {
        std::memset(name, 0, kMonoAssemblyNameStorageSize);
        std::memcpy(name, parsed, size);
    }
    monoapi::mono_free(parsed);
    return fits ? 1 : 0;
}

void mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded(int value)
{
    s_Store.ignoreVersionAndKeyWhenFindingLoadedAssemblies = value;
}

int mono_class_is_generic(MonoClass* klass)
{
    if (klass == nullptr || IsInflatedClass(klass))
        return 0;
    return HasGenericParameters(monoapi::mono_class_get_image(klass), monoapi::mono_class_get_type_token(klass), kTypeDefTokenTable,
                                kOwnerTagTypeDef);
}

int mono_class_is_inflated(MonoClass* klass) { return klass != nullptr && IsInflatedClass(klass); }

// TypeAttributes: Interface 0x20, Abstract 0x80.
int mono_velka_class_is_interface(MonoClass* klass) { return (monoapi::mono_class_get_flags(klass) & 0x20) != 0; }
int mono_velka_class_is_abstract(MonoClass* klass) { return (monoapi::mono_class_get_flags(klass) & 0x80) != 0; }

// No slot inside the class: readers go through the side table.
int mono_class_get_userdata_offset() { return -1; }

void* mono_class_get_userdata(MonoClass* klass)
{
    // Read before the table: an entry made from a table older than a change
    // carries the generation from before it.
    const uint32_t generation = s_UserDataGeneration.load(std::memory_order_acquire);
    UserDataCacheEntry& entry = t_UserDataCache[(reinterpret_cast<uintptr_t>(klass) >> 4) % kUserDataCacheSize];
    if (entry.klass == klass && entry.generation == generation)
        return reinterpret_cast<void*>(entry.value);
    uintptr_t value = 0;
    {
        std::shared_lock lock(s_UserDataMutex);
        auto found = s_UserData.find(klass);
        if (found != s_UserData.end())
            value = found->second;
    }
    entry = {klass, value, generation};
    return reinterpret_cast<void*>(value);
}

void mono_class_set_userdata(MonoClass* klass, void* userData)
{
    std::unique_lock lock(s_UserDataMutex);
    s_UserData[klass] = reinterpret_cast<uintptr_t>(userData);
    s_UserDataGeneration.fetch_add(1, std::memory_order_acq_rel);
}

int velka_mono_method_is_generic(MonoMethod* method)
{
    if (method == nullptr)
        return 0;
    MonoClass* klass = monoapi::mono_method_get_class(method);
    return HasGenericParameters(monoapi::mono_class_get_image(klass), monoapi::mono_method_get_token(method), kMethodDefTokenTable,
                                kOwnerTagMethodDef);
}

// An instantiation is a method the runtime made from its definition, so the
// definition that its token names is another method.
int velka_mono_method_is_inflated(MonoMethod* method)
{
    if (method == nullptr)
        return 0;
    const uint32_t token = monoapi::mono_method_get_token(method);
    if ((token >> 24) != kMethodDefTokenTable || (token & 0x00ffffff) == 0)
        return 0;
    MonoImage* image = monoapi::mono_class_get_image(monoapi::mono_method_get_class(method));
    return monoapi::mono_get_method(image, token, nullptr) != method;
}

MonoLoaderError* mono_loader_get_last_error() { return nullptr; }
MonoException* mono_loader_error_prepare_exception(MonoLoaderError*) { return nullptr; }

// The player has one domain: every handle lives in the root domain.
int mono_gchandle_is_in_domain(uint32_t, MonoDomain* domain) { return domain == monoapi::mono_get_root_domain(); }

void mono_security_set_mode(int) {}
void mono_verifier_set_mode(int) {}
void mono_velka_socket_security_enabled_set(int enabled) { s_Store.socketSecurityEnabled = enabled; }
}

namespace
{
struct StandInEntry
{
    const char* name;
    void* function;
};

#define VELKA_STANDIN_0(ret, name, params)
#define VELKA_STANDIN_1(ret, name, params)                                           \
    static_assert(std::is_same_v<decltype(&StandIn::name), decltype(monoapi::name)>, \
                  "the stand-in for " #name " differs from its table entry");
#define VELKA_MONO_FUNCTION(standIn, ret, name, params) VELKA_STANDIN_##standIn(ret, name, params)
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_STANDIN_1
#define VELKA_STANDIN_1(ret, name, params) {#name, reinterpret_cast<void*>(&StandIn::name)},
const StandInEntry kStandIns[] = {
#include "Runtime/Mono/MonoFunctionList.h"
};
#undef VELKA_MONO_FUNCTION
#undef VELKA_STANDIN_1
#undef VELKA_STANDIN_0

// A stand-in that forwards to a support entry point is only as good as it.
bool HasSupport(const char* name)
{
    auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
    if (is("g_free"))
        return monoapi::mono_free != nullptr;
    if (is("mono_set_commandline_arguments"))
        return monoapi::mono_runtime_set_main_args != nullptr;
    if (is("mono_assembly_name_parse"))
        return monoapi::mono_assembly_name_new != nullptr && monoapi::mono_free != nullptr;
    if (is("mono_class_is_generic"))
        return monoapi::mono_image_get_table_info != nullptr && monoapi::mono_metadata_decode_row_col != nullptr;
    if (is("velka_mono_method_is_generic"))
        return monoapi::mono_method_get_token != nullptr && monoapi::mono_image_get_table_info != nullptr &&
               monoapi::mono_metadata_decode_row_col != nullptr;
    if (is("velka_mono_method_is_inflated"))
        return monoapi::mono_method_get_token != nullptr && monoapi::mono_get_method != nullptr;
    if (std::strncmp(name, "mono_velka_liveness_", 20) == 0)
        return HasScriptingLivenessSupport();
    return true;
}
}

static_assert(sizeof(kStandIns) / sizeof(kStandIns[0]) == 38, "the stock runtime lacks 38 of the entry points");

void* FindMonoStandIn(const char* name)
{
    for (const StandInEntry& entry : kStandIns)
        if (std::strcmp(entry.name, name) == 0)
            return HasSupport(name) ? entry.function : nullptr;
    return nullptr;
}

void ResetMonoStandIns()
{
    s_Store = MonoStandInStore();
    ResetScriptingLiveness();
    std::unique_lock lock(s_UserDataMutex);
    s_UserData.clear();
    s_UserDataGeneration.fetch_add(1, std::memory_order_acq_rel);
}

const MonoStandInStore& GetMonoStandInStore() { return s_Store; }

void SetScriptingLiveObjectSource(ScriptingLiveObjectSource source) { s_LiveObjectSource.store(source); }
ScriptingLiveObjectSource GetScriptingLiveObjectSource() { return s_LiveObjectSource.load(); }
