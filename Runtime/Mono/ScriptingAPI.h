#pragma once
// The scripting_ layer: every call of engine code into the scripting runtime
// goes through these functions; no other code names a runtime entry point.
// Most forward one call; the lookups, string conversions and list helpers
// carry rules of their own, stated at each.
//
// Threading: the functions hold no state of their own (the layouts and hooks
// below are set on the main thread during set-up). Threads other than the
// main thread attach (ScriptingThreadAttach) before they touch a managed
// object. Ownership: managed objects belong to the runtime's collector; keep
// one across frames only through a GC handle. Errors: null in, null or an
// empty value out; nothing is logged unless stated.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A runtime method and whether its signature has an implicit "this"; the
// null pair means "no method".
struct ScriptingMethodMono
{
    MonoMethod* method = nullptr;
    bool isInstance = false;
    // Noted where the method is resolved, so a call need not read the
    // signature again; -1 when not noted (a pair made by hand).
    int16_t parameterCount = -1;

    bool IsNull() const { return method == nullptr; }
    bool operator==(const ScriptingMethodMono& other) const { return method == other.method && isInstance == other.isInstance; }
};

enum ScriptingMethodLookupFlags : int
{
    kScriptingInstanceMethodsOnly = 1,
    kScriptingStaticMethodsOnly = 2,
    kScriptingMethodsWithoutParameters = 4,
    kScriptingDontSearchBaseClasses = 8,
};

// Classes
const char* scripting_class_get_name(MonoClass* klass);
const char* scripting_class_get_namespace(MonoClass* klass);
const char* scripting_class_get_assembly_name(MonoClass* klass);
MonoImage* scripting_class_get_image(MonoClass* klass);
MonoClass* scripting_class_get_parent(MonoClass* klass);
MonoClass* scripting_class_get_nesting_type(MonoClass* klass);
uint32_t scripting_class_get_flags(MonoClass* klass);
MonoType* scripting_class_get_type(MonoClass* klass);
int scripting_class_instance_size(MonoClass* klass);
bool scripting_class_is_valuetype(MonoClass* klass);
bool scripting_class_is_enum(MonoClass* klass);
MonoType* scripting_class_enum_basetype(MonoClass* klass);
bool scripting_class_is_generic(MonoClass* klass);
bool scripting_class_is_abstract(MonoClass* klass);
bool scripting_class_is_interface(MonoClass* klass);
// Interfaces count.
bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* parent);
MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name);
MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name);
int scripting_class_array_element_size(MonoClass* klass);
// The class-ID tag: classID * 4 + 3 for a sealed engine class, + 1 otherwise.
void scripting_class_set_class_id_tag(MonoClass* klass, int classID, bool sealedClassID);
// The tag as stored, 0 when none; readers use this rather than an offset.
uintptr_t scripting_class_get_class_id_tag(MonoClass* klass);
MonoImage* scripting_get_corlib();

// Methods
const char* scripting_method_get_name(ScriptingMethodMono method);
MonoClass* scripting_method_get_class(ScriptingMethodMono method);
int scripting_method_get_param_count(ScriptingMethodMono method);
MonoType* scripting_method_get_return_type(ScriptingMethodMono method);
MonoType* scripting_method_get_nth_param_type(ScriptingMethodMono method, int index);
bool scripting_method_is_instance(ScriptingMethodMono method);
// arguments: the runtime's argument array (a pointer per argument).
MonoObject* scripting_method_invoke(ScriptingMethodMono method, MonoObject* target, void** arguments, MonoObject** exception);

// Fields
const char* scripting_field_get_name(MonoClassField* field);
MonoType* scripting_field_get_type(MonoClassField* field);
// Counted from the start of a boxed object: includes its header.
int scripting_field_get_offset(MonoClassField* field);
uint32_t scripting_field_get_flags(MonoClassField* field);
MonoClass* scripting_field_get_parent(MonoClassField* field);
MonoClass* scripting_field_get_class(MonoClassField* field);
bool scripting_field_is_public(MonoClassField* field);

// Types
int scripting_type_get_type(MonoType* type);
VelkaStr scripting_type_get_name(MonoType* type);
MonoClass* scripting_class_from_type(MonoType* type);
MonoClass* scripting_type_get_class(MonoType* type);
// The class of the runtime type that a managed System.Type object holds.
MonoClass* scripting_class_from_systemtype(MonoObject* systemType);
// The reflection type object of a class in the current domain; null for a
// null class or type, without calling the runtime.
MonoObject* scripting_class_get_object(MonoClass* klass);
inline MonoObject* scripting_class_get_type_object(MonoClass* klass) { return scripting_class_get_object(klass); }

// Objects
// No constructor runs.
MonoObject* scripting_object_new(MonoClass* klass);
MonoClass* scripting_object_get_class(MonoObject* object);
ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, ScriptingMethodMono method);

// Arrays
MonoArray* scripting_array_new(MonoClass* elementClass, int elementSize, int length);
MonoArray* scripting_array_new_2d(int length0, int length1, MonoClass* elementClass);
MonoArray* scripting_array_new_3d(int length0, int length1, int length2, MonoClass* elementClass);
// The bridge's argument order; the size is not used.
MonoArray* scripting_array_new_2d(MonoClass* elementClass, int elementSize, int length0, int length1);
MonoArray* scripting_array_new_3d(MonoClass* elementClass, int elementSize, int length0, int length1, int length2);
MonoClass* scripting_array_class_get(MonoClass* elementClass, int rank);
int scripting_array_element_size(MonoClass* arrayClass);
char* scripting_array_element_ptr(MonoArray* array, int index, int elementSize);
MonoObject** scripting_array_object_slot(MonoArray* array, int index);
MonoObject* scripting_array_get_object(MonoArray* array, int index);
// Stores through the collector's write barrier.
void scripting_array_set_object(MonoArray* array, int index, MonoObject* object);
// A reference into managed memory (a field of a value in an array, say),
// through the collector's write barrier.
void scripting_gc_store_object(void* slot, MonoObject* object);
// No null test.
int scripting_array_length(MonoArray* array);
int mono_array_length_safe_wrapper(MonoArray* array);
int scripting_array_length_safe(MonoArray* array);
MonoArray* scripting_array_from_objects(MonoObject* const* objects, int count, MonoClass* elementClass);

// Strings: never null while the runtime can make the empty string.
MonoString* scripting_string_new(const char* text);
MonoString* scripting_string_new_len(const char* text, int length);
MonoString* scripting_string_from_utf16(const char16_t* text);
// A zero-terminated UTF-16 text.
MonoString* scripting_string_new_utf16(const char16_t* text);
MonoString* scripting_string_from_engine_string(const VelkaStr& text);
// A new empty string into *holder, through the write barrier.
void scripting_string_set_empty(MonoString** holder);
// UTF-8; empty for null. Short ASCII strings are narrowed without the runtime.
VelkaStr scripting_cpp_string_for(MonoString* string);
int scripting_string_length(MonoString* string);
const char16_t* scripting_string_chars(MonoString* string);
// The runtime's own conversion (the fast path's reference).
VelkaStr scripting_string_to_utf8_by_runtime(MonoString* string);

// Whether all count units are at most 127 (true for 0).
bool IsUTF16Ascii(const char16_t* text, int count);
// Copies units as bytes while each is at most 127; false at the first larger
// one, the units before it copied. Writes no terminator.
bool CopyUTF16ToAscii(char* destination, const char16_t* text, int count);

// GC handles and the collector
uint32_t scripting_gchandle_new(MonoObject* object);
uint32_t scripting_gchandle_weak_new(MonoObject* object);
void scripting_gchandle_free(uint32_t handle);
MonoObject* scripting_gchandle_get_target(uint32_t handle);
int scripting_gc_max_generation();
void scripting_gc_collect(int generation);

// Threads and domain
MonoDomain* scripting_domain_get();
MonoThread* scripting_thread_current();
// Attaching also unblocks the two signals the collector stops threads with.
MonoThread* scripting_thread_attach(MonoDomain* domain);
// SIGPWR and SIGXCPU for the calling thread: a thread that blocks them
// hangs every collection.
void UnblockCollectorSignals();
void scripting_thread_detach(MonoThread* thread);
// For thread hooks: attach the calling thread to the root domain (nothing
// when it is attached already), and detach it again.
void ScriptingThreadAttach();
void ScriptingThreadDetach();

// Liveness walk (the unused-asset collector's)
LivenessState* scripting_liveness_calculation_begin(MonoClass* filter, int capacity, LivenessReportCallback report, void* userData,
                                                    LivenessWorldCallback onWorldStop, LivenessWorldCallback onWorldStart);
void scripting_liveness_calculation_end(LivenessState* state);
void scripting_liveness_calculation_from_root(MonoObject* root, LivenessState* state);
void scripting_liveness_calculation_from_statics(LivenessState* state);

// Method lookup
// The pair of a runtime method; a method without readable signature logs the
// loader's error and gives the null pair.
ScriptingMethodMono MakeScriptingMethod(MonoMethod* method);
// The first method of the class (in the runtime's order) with exactly name,
// arity parameters (any for -1) and the flags' restrictions, skipping
// generic method definitions; then the base classes unless flag 8.
ScriptingMethodMono FindScriptingMethod(MonoClass* klass, const char* name, int arity, int flags);
ScriptingMethodMono FindScriptingMethodInHierarchy(MonoClass* klass, const char* name, int flags);
// Searches klass and its bases up to, not including, stopClass.
ScriptingMethodMono FindScriptingMethodBelow(const char* name, MonoClass* klass, MonoClass* stopClass);
MonoClass* SkipGenericClasses(MonoClass* klass, MonoClass* bound);
ScriptingMethodMono scripting_method_from_class(MonoClass* klass, const char* name, int arity);
ScriptingMethodMono scripting_method_from_name(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
// Resolved by the script assembly manager (FindClassInLoadedAssemblies):
// null until it has begun loading the assemblies.
MonoClass* scripting_class_from_assembly_name(const char* assembly, const char* nameSpace, const char* name);
// The class's own methods and fields, appended in the runtime's order.
void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& methods);
void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& fields);
bool scripting_method_has_attribute(ScriptingMethodMono method, MonoClass* attributeClass);
bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass);
bool scripting_field_has_attribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass);

// The core library's generic List`1
bool scripting_class_is_generic_list(MonoClass* klass);
MonoClassField* scripting_list_size_field(MonoClass* klass);
// Replaces the items with elements (references), growing the item array to
// exactly count when it is shorter; sets the size and bumps the version.
void scripting_list_fill(MonoObject* list, MonoClass* elementClass, MonoObject* const* elements, int count);

// Layouts resolved by field name when the domain loads.
struct ScriptingListLayout
{
    int itemsOffset = -1;
    int sizeOffset = -1;
    int versionOffset = -1;
};
void ResolveScriptingCoreLayouts();
const ScriptingListLayout& GetScriptingListLayout();
// The engine assembly's image (VelkaEngine.dll), set by whoever loads it;
// resolves the wrapper layout of VelkaEngine.Object.
void SetScriptingEngineImage(MonoImage* image);
MonoImage* GetScriptingEngineImage();
// A native struct that mirrors a managed value type of the engine assembly
// (VelkaEngine.<name>), read and written by layout across the boundary.
struct ScriptingValueMirror
{
    const char* name;
    int nativeSize;
};
// The mirrors of the core value types, checked when the image is set.
const ScriptingValueMirror* GetScriptingValueMirrors(int& count);
// Each managed type's mono_class_value_size against its mirror: a
// difference (or a missing type) is logged as an error and gives false.
bool CheckScriptingValueMirrors(MonoImage* image, const ScriptingValueMirror* mirrors, int count);

namespace Scripting
{
// Runs the parameterless constructor when the calling thread is attached;
// *exception is what it threw, or null.
void RunDefaultConstructor(MonoObject* object, MonoObject** exception);
void RunDefaultConstructorLogged(MonoObject* object);
// One exception entry (mode 0x20104) for the instance ID: the prefix, then
// the exception's own text.
void LogException(MonoObject* exception, int instanceID, const VelkaStr& prefix);
}
VelkaStr FormatUnsupportedEnumFieldMessage(MonoClassField* field);
