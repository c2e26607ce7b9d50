/*
 * Wraps the Mono runtime's C interface, reached through the pointers in monoapi, for the rest of
 * the engine. Many functions only forward; others add null handling, a cache, or a faster path
 * that reads managed memory at known offsets. Two calls fill shared state that later calls rely
 * on: ResolveScriptingCoreLayouts stores the list offsets for scripting_list_fill, and
 * SetScriptingEngineImage stores the engine assembly and the layout of its Object class.
 * References written into managed arrays, lists and string holders go through the collector's
 * write barrier.
 */
#include "Runtime/Mono/ScriptingAPI.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
// Written by ResolveScriptingCoreLayouts; scripting_list_fill changes nothing while one of the
// offsets is negative.
ScriptingListLayout s_ListLayout;
// Borrowed from the runtime: it is replaced by SetScriptingEngineImage and not closed here.
MonoImage* s_EngineImage = nullptr;

// The assertion below pins the combined value, so renumbering one of these flags stops the build
// instead of silently changing how exceptions are logged.
constexpr int kScriptingExceptionMode = kScriptingException | kErrorWithLocation | kLog;
static_assert(kScriptingExceptionMode == 0x20104, "managed exceptions are logged with mode 0x20104");

// The fast path's limit: strings up to this many units avoid the runtime.
constexpr int kFastStringUnits = 256;

// Copying the bytes keeps the read valid whatever the alignment or declared type at that address.
// The object must not be null.
template<class T>
T ReadAt(const void* object, int offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof(T));
    return value;
}

// The offset counts from the start of the object, header included, so it can be added straight to
// the object's address. A missing class or field gives -1, which cannot be mistaken for a real
// offset.
int FieldOffsetByName(MonoClass* klass, const char* name)
{
    MonoClassField* field = klass != nullptr ? monoapi::mono_class_get_field_from_name(klass, name) : nullptr;
    return field != nullptr ? static_cast<int>(monoapi::mono_field_get_offset(field)) : -1;
}

// Gives callers an empty managed string where the runtime returned none, so they need no null test
// of their own.
MonoString* OrEmpty(MonoString* string) { return string != nullptr ? string : monoapi::mono_string_new_wrapper(""); }
}

// Classes
const char* scripting_class_get_name(MonoClass* klass) { return monoapi::mono_class_get_name(klass); }
const char* scripting_class_get_namespace(MonoClass* klass) { return monoapi::mono_class_get_namespace(klass); }
const char* scripting_class_get_assembly_name(MonoClass* klass)
{
    return monoapi::mono_image_get_name(monoapi::mono_class_get_image(klass));
}
MonoImage* scripting_class_get_image(MonoClass* klass) { return monoapi::mono_class_get_image(klass); }
MonoClass* scripting_class_get_parent(MonoClass* klass) { return monoapi::mono_class_get_parent(klass); }
MonoClass* scripting_class_get_nesting_type(MonoClass* klass) { return monoapi::mono_class_get_nesting_type(klass); }
uint32_t scripting_class_get_flags(MonoClass* klass) { return monoapi::mono_class_get_flags(klass); }
MonoType* scripting_class_get_type(MonoClass* klass) { return monoapi::mono_class_get_type(klass); }
int scripting_class_instance_size(MonoClass* klass) { return monoapi::mono_class_instance_size(klass); }
bool scripting_class_is_valuetype(MonoClass* klass) { return monoapi::mono_class_is_valuetype(klass) != 0; }
bool scripting_class_is_enum(MonoClass* klass) { return monoapi::mono_class_is_enum(klass) != 0; }
MonoType* scripting_class_enum_basetype(MonoClass* klass) { return monoapi::mono_class_enum_basetype(klass); }
bool scripting_class_is_generic(MonoClass* klass) { return monoapi::mono_class_is_generic(klass) != 0; }
bool scripting_class_is_abstract(MonoClass* klass) { return monoapi::mono_velka_class_is_abstract(klass) != 0; }
bool scripting_class_is_interface(MonoClass* klass) { return monoapi::mono_velka_class_is_interface(klass) != 0; }
bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* parent)
{
    // The last argument makes the runtime count implemented interfaces as parents too, so an
    // interface can be passed as the parent.
    return monoapi::mono_class_is_subclass_of(klass, parent, 1) != 0;
}
MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name)
{
    return monoapi::mono_class_get_field_from_name(klass, name);
}
MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name)
{
    return monoapi::mono_class_from_name(image, nameSpace, name);
}
int scripting_class_array_element_size(MonoClass* klass) { return monoapi::mono_class_array_element_size(klass); }

void scripting_class_set_class_id_tag(MonoClass* klass, int classID, bool sealedClassID)
{
    // The low bit is set in both forms, so even class ID 0 gives a tag other than zero. For class
    // ID 5 the tag is 21, or 23 when sealed; shifting right by two gives back 5, and bit 1 tells
    // the two apart.
    const uintptr_t tag = static_cast<uintptr_t>(classID) * 4 + (sealedClassID ? 3 : 1);
    monoapi::mono_class_set_userdata(klass, reinterpret_cast<void*>(tag));
}

uintptr_t scripting_class_get_class_id_tag(MonoClass* klass)
{
    // Zero means the class is null or was not tagged, because a tag made by the setter is odd.
    return klass != nullptr ? reinterpret_cast<uintptr_t>(monoapi::mono_class_get_userdata(klass)) : 0;
}

MonoImage* scripting_get_corlib() { return monoapi::mono_get_corlib(); }

// Methods
const char* scripting_method_get_name(ScriptingMethodMono method) { return monoapi::mono_method_get_name(method.method); }
MonoClass* scripting_method_get_class(ScriptingMethodMono method) { return monoapi::mono_method_get_class(method.method); }
int scripting_method_get_param_count(ScriptingMethodMono method)
{
    // MakeScriptingMethod stores the count with the method, which saves the signature lookup. A
    // negative count means it did not fit there, and the signature is asked instead.
    if (method.parameterCount >= 0)
        return method.parameterCount;
    MonoMethodSignature* signature = monoapi::mono_method_signature(method.method);
    return signature != nullptr ? static_cast<int>(monoapi::mono_signature_get_param_count(signature)) : 0;
}
MonoType* scripting_method_get_return_type(ScriptingMethodMono method)
{
    MonoMethodSignature* signature = monoapi::mono_method_signature(method.method);
    return signature != nullptr ? monoapi::mono_signature_get_return_type(signature) : nullptr;
}
MonoType* scripting_method_get_nth_param_type(ScriptingMethodMono method, int index)
{
    // The runtime offers parameters only through an iterator, so the walk restarts from the first
    // one on each call: index 2 takes three steps. An index past the last parameter ends at the
    // iterator's null and returns null.
    MonoMethodSignature* signature = monoapi::mono_method_signature(method.method);
    if (signature == nullptr || index < 0)
        return nullptr;
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
        if ((type = monoapi::mono_signature_get_params(signature, &iterator)) == nullptr)
            return nullptr;
    return type;
}
bool scripting_method_is_instance(ScriptingMethodMono method) { return method.isInstance; }
MonoObject* scripting_method_invoke(ScriptingMethodMono method, MonoObject* target, void** arguments, MonoObject** exception)
{
    // With a non-null exception pointer the runtime hands a thrown managed exception back through
    // it instead of letting it unwind through native frames. The caller has to look at it before
    // using the result.
    return monoapi::mono_runtime_invoke(method.method, target, arguments, exception);
}

// Fields
const char* scripting_field_get_name(MonoClassField* field) { return monoapi::mono_field_get_name(field); }
MonoType* scripting_field_get_type(MonoClassField* field) { return monoapi::mono_field_get_type(field); }
int scripting_field_get_offset(MonoClassField* field) { return static_cast<int>(monoapi::mono_field_get_offset(field)); }
uint32_t scripting_field_get_flags(MonoClassField* field) { return monoapi::mono_field_get_flags(field); }
MonoClass* scripting_field_get_parent(MonoClassField* field) { return monoapi::mono_field_get_parent(field); }
MonoClass* scripting_field_get_class(MonoClassField* field)
{
    return monoapi::mono_class_from_mono_type(monoapi::mono_field_get_type(field));
}
// FieldAttributes' access mask; 6 is Public.
bool scripting_field_is_public(MonoClassField* field) { return (monoapi::mono_field_get_flags(field) & 0x7) == 6; }

// Types
int scripting_type_get_type(MonoType* type) { return monoapi::mono_type_get_type(type); }
VelkaStr scripting_type_get_name(MonoType* type)
{
    char* name = type != nullptr ? monoapi::mono_type_get_name(type) : nullptr;
    VelkaStr result = name != nullptr ? name : "";
    // The runtime allocated the name for the caller, so it is freed once copied, and with the
    // runtime's own allocator.
    if (name != nullptr)
        monoapi::g_free(name);
    return result;
}
MonoClass* scripting_class_from_type(MonoType* type) { return monoapi::mono_class_from_mono_type(type); }
MonoClass* scripting_type_get_class(MonoType* type) { return monoapi::mono_type_get_class(type); }
// A System.Type object holds its runtime type right after the object header.
MonoClass* scripting_class_from_systemtype(MonoObject* systemType)
{
    if (systemType == nullptr)
        return nullptr;
    // Read straight from the object, which spares a call into the runtime.
    MonoType* type = ReadAt<MonoType*>(systemType, kMonoObjectHeaderSize);
    if (type == nullptr)
        return nullptr;
    // A type's class never changes while the runtime runs (no domain is
    // unloaded), and queries ask for the same type over and over: the
    // runtime's call costs more than the rest of a component query.
    thread_local MonoType* t_LastType = nullptr;
    // Each thread has its own pair, so no lock is needed and one thread cannot see a type matched
    // with another thread's class.
    thread_local MonoClass* t_LastClass = nullptr;
    // The remembered type starts as null and a null type has already returned, so the first query
    // on a thread always misses and fills the pair.
    if (type != t_LastType)
    {
        t_LastClass = monoapi::mono_class_from_mono_type(type);
        t_LastType = type;
    }
    return t_LastClass;
}
MonoObject* scripting_class_get_object(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoType* type = monoapi::mono_class_get_type(klass);
    if (type == nullptr)
        return nullptr;
    return reinterpret_cast<MonoObject*>(monoapi::mono_type_get_object(monoapi::mono_domain_get(), type));
}

// Objects
MonoObject* scripting_object_new(MonoClass* klass) { return monoapi::mono_object_new(monoapi::mono_domain_get(), klass); }
MonoClass* scripting_object_get_class(MonoObject* object) { return monoapi::mono_object_get_class(object); }
ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, ScriptingMethodMono method)
{
    // Picks the override that the object's actual class supplies for the method, wrapped again
    // because its method pointer can differ from the one passed in.
    return MakeScriptingMethod(monoapi::mono_object_get_virtual_method(object, method.method));
}

// Arrays
MonoArray* scripting_array_new(MonoClass* elementClass, int, int length)
{
    // The unnamed size parameter is ignored, as the runtime takes the size from the element class.
    // The length must not be negative: the cast would turn it into a huge count.
    return monoapi::mono_array_new(monoapi::mono_domain_get(), elementClass, static_cast<uintptr_t>(length));
}
MonoArray* scripting_array_new_2d(int length0, int length1, MonoClass* elementClass)
{
    // The rank belongs to the array's class, so a two-dimensional array needs its own class before
    // it can be allocated.
    MonoClass* arrayClass = monoapi::mono_array_class_get(elementClass, 2);
    uintptr_t lengths[2] = {static_cast<uintptr_t>(length0), static_cast<uintptr_t>(length1)};
    // Passing no lower bounds makes both dimensions start at zero.
    return monoapi::mono_array_new_full(monoapi::mono_domain_get(), arrayClass, lengths, nullptr);
}
MonoArray* scripting_array_new_3d(int length0, int length1, int length2, MonoClass* elementClass)
{
    MonoClass* arrayClass = monoapi::mono_array_class_get(elementClass, 3);
    uintptr_t lengths[3] = {static_cast<uintptr_t>(length0), static_cast<uintptr_t>(length1), static_cast<uintptr_t>(length2)};
    return monoapi::mono_array_new_full(monoapi::mono_domain_get(), arrayClass, lengths, nullptr);
}
// Takes the arguments in another order and ignores the element size; otherwise the same as the
// overload above.
MonoArray* scripting_array_new_2d(MonoClass* elementClass, int, int length0, int length1)
{
    return scripting_array_new_2d(length0, length1, elementClass);
}
MonoArray* scripting_array_new_3d(MonoClass* elementClass, int, int length0, int length1, int length2)
{
    return scripting_array_new_3d(length0, length1, length2, elementClass);
}
MonoClass* scripting_array_class_get(MonoClass* elementClass, int rank)
{
    return monoapi::mono_array_class_get(elementClass, static_cast<uint32_t>(rank));
}
int scripting_array_element_size(MonoClass* arrayClass) { return monoapi::mono_array_element_size(arrayClass); }
char* scripting_array_element_ptr(MonoArray* array, int index, int elementSize)
{
    // The index is widened before the multiplication, so the byte offset of a large array does not
    // overflow an int. Index 3 with 16-byte elements lies 48 bytes past the first element. The
    // index is not checked against the length.
    return reinterpret_cast<char*>(array) + kMonoArrayElementsOffset + static_cast<ptrdiff_t>(index) * elementSize;
}
MonoObject** scripting_array_object_slot(MonoArray* array, int index)
{
    return reinterpret_cast<MonoObject**>(scripting_array_element_ptr(array, index, sizeof(MonoObject*)));
}
MonoObject* scripting_array_get_object(MonoArray* array, int index)
{
    return ReadAt<MonoObject*>(array, kMonoArrayElementsOffset + index * static_cast<int>(sizeof(MonoObject*)));
}
// A reference stored into the managed heap must be seen by the generational
// collector.
void scripting_array_set_object(MonoArray* array, int index, MonoObject* object)
{
    monoapi::mono_gc_wbarrier_generic_store(scripting_array_object_slot(array, index), object);
}

void scripting_gc_store_object(void* slot, MonoObject* object) { monoapi::mono_gc_wbarrier_generic_store(slot, object); }

// The runtime stores the length as a pointer-sized number, so it is read at that width and then
// narrowed. The array must not be null; the safe variants below return 0 for null.
int scripting_array_length(MonoArray* array) { return static_cast<int>(ReadAt<uintptr_t>(array, kMonoArrayLengthOffset)); }
int mono_array_length_safe_wrapper(MonoArray* array) { return array != nullptr ? scripting_array_length(array) : 0; }
int scripting_array_length_safe(MonoArray* array) { return mono_array_length_safe_wrapper(array); }
MonoArray* scripting_array_from_objects(MonoObject* const* objects, int count, MonoClass* elementClass)
{
    MonoArray* array = scripting_array_new(elementClass, sizeof(MonoObject*), count);
    // The loop tests the array as well, so a failed allocation returns null without touching the
    // objects. Elements are stored one by one because each store must pass the write barrier.
    for (int i = 0; array != nullptr && i < count; ++i)
        scripting_array_set_object(array, i, objects[i]);
    return array;
}

// Strings
MonoString* scripting_string_new(const char* text) { return OrEmpty(monoapi::mono_string_new_wrapper(text)); }
MonoString* scripting_string_new_len(const char* text, int length)
{
    // The length counts UTF-8 bytes, not characters. A negative one is refused here, before the
    // cast to unsigned could make it enormous.
    if (text == nullptr || length < 0)
        return OrEmpty(nullptr);
    return OrEmpty(monoapi::mono_string_new_len(monoapi::mono_domain_get(), text, static_cast<uint32_t>(length)));
}
MonoString* scripting_string_from_utf16(const char16_t* text)
{
    return OrEmpty(text != nullptr ? monoapi::mono_string_from_utf16(text) : nullptr);
}
MonoString* scripting_string_new_utf16(const char16_t* text) { return scripting_string_from_utf16(text); }
MonoString* scripting_string_from_engine_string(const VelkaStr& text)
{
    return scripting_string_new_len(text.data(), static_cast<int>(text.size()));
}
void scripting_string_set_empty(MonoString** holder)
{
    // The holder may be a field inside a managed object, so the new string is stored through the
    // barrier like other references.
    monoapi::mono_gc_wbarrier_generic_store(holder, reinterpret_cast<MonoObject*>(scripting_string_new("")));
}

// Counts UTF-16 units, so a character outside the basic plane counts as two. The string must not
// be null.
int scripting_string_length(MonoString* string) { return ReadAt<int32_t>(string, kMonoStringLengthOffset); }
const char16_t* scripting_string_chars(MonoString* string)
{
    // The pointer goes into the managed string itself, so it is valid only while that string is
    // alive.
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(string) + kMonoStringCharsOffset);
}

VelkaStr scripting_string_to_utf8_by_runtime(MonoString* string)
{
    if (string == nullptr)
        return VelkaStr();
    char* text = monoapi::mono_string_to_utf8(string);
    // Built from a C string, so the result ends at the first zero byte. The runtime's buffer is
    // freed right after the copy.
    VelkaStr result = text != nullptr ? text : "";
    if (text != nullptr)
        monoapi::g_free(text);
    return result;
}

namespace
{
enum class UnitScan
{
    kAscii,        // every unit is 1…127
    kAsciiWithNul, // every unit is 0…127, with at least one 0
    kOther,
};

// Four units (one word) at a time: any unit above 127, any unit 0.
UnitScan ScanUnits(const char16_t* units, int count)
{
    // One in each 16-bit lane and, below, the top bit of each lane: together they test four units
    // for zero with one subtraction.
    constexpr uint64_t kLow = 0x0001000100010001ull;
    constexpr uint64_t kHigh = 0x8000800080008000ull;
    uint64_t bits = 0;
    uint64_t zeros = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        uint64_t word;
        // Copied rather than read through a cast pointer, as the units need not be aligned for a
        // 64-bit load.
        std::memcpy(&word, units + i, sizeof(word));
        bits |= word;
        // A zero lane borrows and becomes 0xffff, so its top bit survives the masks; 0x0041
        // becomes 0x0040 and leaves nothing. A borrow can also mark a lane holding 1, but only
        // above a lane that is truly zero, so whether the result is zero at all stays exact.
        zeros |= (word - kLow) & ~word & kHigh;
    }
    // The last one to three units do not fill a word and are tested singly, into the same two
    // accumulators.
    for (; i < count; ++i)
    {
        bits |= units[i];
        zeros |= units[i] == 0 ? 1 : 0;
    }
    // A unit above 127 has a bit set somewhere in 0xff80. As the bits of the whole string were
    // merged, one test settles it for all units.
    if ((bits & 0xff80ff80ff80ff80ull) != 0)
        return UnitScan::kOther;
    return zeros != 0 ? UnitScan::kAsciiWithNul : UnitScan::kAscii;
}
}

// Engine texts end at their first NUL, as the runtime's conversion does.
VelkaStr scripting_cpp_string_for(MonoString* string)
{
    if (string == nullptr)
        return VelkaStr();
    const int length = scripting_string_length(string);
    const char16_t* units = scripting_string_chars(string);
    // Longer strings skip the scan and are sent to the runtime as if they held other characters,
    // which bounds the work done twice.
    const UnitScan scan = length <= kFastStringUnits ? ScanUnits(units, length) : UnitScan::kOther;
    if (scan == UnitScan::kOther)
        return scripting_string_to_utf8_by_runtime(string);
    // For ASCII, one unit becomes exactly one UTF-8 byte, so the unit count is already the final
    // size.
    VelkaStr text(static_cast<size_t>(length), '\0');
    char* out = text.data();
    for (int i = 0; i < length; ++i)
        out[i] = static_cast<char>(units[i]);
    // Cuts at the first zero: the units a, b, 0, c are copied as four bytes and then shortened to
    // "ab", which is what the runtime's path would return.
    if (scan == UnitScan::kAsciiWithNul)
        text.resize(strnlen(out, static_cast<size_t>(length)));
    return text;
}

bool IsUTF16Ascii(const char16_t* text, int count)
{
    for (int i = 0; i < count; ++i)
        if (text[i] > 127)
            return false;
    return true;
}

// Checks and copies in one pass, so on false the destination already holds the characters before
// the first one that is not ASCII. No terminator is written; the destination needs room for count
// bytes.
bool CopyUTF16ToAscii(char* destination, const char16_t* text, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (text[i] > 127)
            return false;
        destination[i] = static_cast<char>(text[i]);
    }
    return true;
}

// GC handles and the collector
uint32_t scripting_gchandle_new(MonoObject* object) { return monoapi::mono_gchandle_new(object, 1); }
// Does not keep the object alive. The second argument makes the handle track resurrection, so it
// can still give the object while its finalizer is pending.
uint32_t scripting_gchandle_weak_new(MonoObject* object) { return monoapi::mono_gchandle_new_weakref(object, 1); }
void scripting_gchandle_free(uint32_t handle) { monoapi::mono_gchandle_free(handle); }
MonoObject* scripting_gchandle_get_target(uint32_t handle) { return monoapi::mono_gchandle_get_target(handle); }
int scripting_gc_max_generation() { return monoapi::mono_gc_max_generation(); }
void scripting_gc_collect(int generation) { monoapi::mono_gc_collect(generation); }

// Threads and domain
MonoDomain* scripting_domain_get() { return monoapi::mono_domain_get(); }
MonoThread* scripting_thread_current() { return monoapi::mono_thread_current(); }

// The collector stops and restarts threads with these two signals; a thread
// that blocks them would hang every collection.
void UnblockCollectorSignals()
{
    sigset_t collectorSignals;
    sigemptyset(&collectorSignals);
    sigaddset(&collectorSignals, SIGPWR);
    sigaddset(&collectorSignals, SIGXCPU);
    // Changes the mask of the calling thread only, so it has to run on the thread that is being
    // attached.
    pthread_sigmask(SIG_UNBLOCK, &collectorSignals, nullptr);
}

MonoThread* scripting_thread_attach(MonoDomain* domain)
{
    // Comes before the attach, because from then on a collection may signal this thread and wait
    // for its answer.
    UnblockCollectorSignals();
    return monoapi::mono_thread_attach(domain);
}
void scripting_thread_detach(MonoThread* thread) { monoapi::mono_thread_detach(thread); }

// A thread the runtime does not know has no current domain.
void ScriptingThreadAttach()
{
    // The first test covers a process in which the runtime's functions have not been resolved; the
    // second makes attaching again do nothing.
    if (monoapi::mono_domain_get == nullptr || monoapi::mono_domain_get() != nullptr)
        return;
    // Attaches to the root domain, since a thread new to the runtime has no domain of its own to
    // go by.
    scripting_thread_attach(monoapi::mono_get_root_domain());
}
void ScriptingThreadDetach()
{
    // Mirrors the test in ScriptingThreadAttach, so a thread that was never attached can call this
    // without effect.
    if (monoapi::mono_domain_get == nullptr || monoapi::mono_domain_get() == nullptr)
        return;
    monoapi::mono_thread_detach(monoapi::mono_thread_current());
}

// Liveness walk
LivenessState* scripting_liveness_calculation_begin(MonoClass* filter, int capacity, LivenessReportCallback report, void* userData,
                                                    LivenessWorldCallback onWorldStop, LivenessWorldCallback onWorldStart)
{
    // Opens a walk: the state returned here is passed to the from_root and from_statics calls,
    // which report what they reach to the callback, and finally to the end call.
    return monoapi::mono_velka_liveness_calculation_begin(filter, static_cast<uint32_t>(capacity), report, userData, onWorldStop,
                                                          onWorldStart);
}
void scripting_liveness_calculation_end(LivenessState* state) { monoapi::mono_velka_liveness_calculation_end(state); }
void scripting_liveness_calculation_from_root(MonoObject* root, LivenessState* state)
{
    monoapi::mono_velka_liveness_calculation_from_root(root, state);
}
void scripting_liveness_calculation_from_statics(LivenessState* state) { monoapi::mono_velka_liveness_calculation_from_statics(state); }

// Method lookup
ScriptingMethodMono MakeScriptingMethod(MonoMethod* method)
{
    if (method == nullptr)
        return ScriptingMethodMono();
    if (MonoMethodSignature* signature = monoapi::mono_method_signature(method))
    {
        // The count is stored in 16 bits. Up to 32767 it is kept as it is; a larger one becomes
        // -1, which sends scripting_method_get_param_count back to the signature.
        const uint32_t parameters = monoapi::mono_signature_get_param_count(signature);
        return ScriptingMethodMono{method, monoapi::mono_signature_is_instance(signature) != 0,
                                   parameters <= uint32_t(INT16_MAX) ? int16_t(parameters) : int16_t(-1)};
    }
    // An unreadable signature usually means that a type it names could not be loaded, so the
    // loader's own error is logged with the method's name. Callers get an empty method, as if none
    // had been found.
    MonoException* exception = monoapi::mono_loader_error_prepare_exception(monoapi::mono_loader_get_last_error());
    const TempString prefix = FormatTempString("Could not read the signature of method %s", monoapi::mono_method_get_name(method));
    Scripting::LogException(reinterpret_cast<MonoObject*>(exception), 0, VelkaStr(prefix.c_str()));
    return ScriptingMethodMono();
}

ScriptingMethodMono FindScriptingMethod(MonoClass* klass, const char* name, int arity, int flags)
{
    // Goes from the class towards its bases, so a method declared in the derived class is found
    // before one of the same name further up.
    for (; klass != nullptr; klass = monoapi::mono_class_get_parent(klass))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = monoapi::mono_class_get_methods(klass, &iterator))
        {
            if (std::strcmp(monoapi::mono_method_get_name(method), name) != 0)
                continue;
            MonoMethodSignature* signature = monoapi::mono_method_signature(method);
            // An unreadable signature counts as -1 parameters, so it cannot match a search for a
            // given number of them.
            const int parameters = signature != nullptr ? static_cast<int>(monoapi::mono_signature_get_param_count(signature)) : -1;
            // An arity of -1 accepts overloads with any number of parameters; the first one the
            // runtime lists is then taken.
            if (arity != -1 && parameters != arity)
                continue;
            // An open generic method has no concrete type arguments and cannot be invoked, so only
            // inflated ones are accepted.
            if (monoapi::velka_mono_method_is_generic(method) && !monoapi::velka_mono_method_is_inflated(method))
                continue;
            // The flags narrow the match together: asking for instance methods without parameters
            // rejects a static method and also an instance method that takes one. A rejected
            // overload does not end the search in this class.
            if ((flags & (kScriptingInstanceMethodsOnly | kScriptingStaticMethodsOnly | kScriptingMethodsWithoutParameters)) != 0)
            {
                const bool instance = signature != nullptr && monoapi::mono_signature_is_instance(signature) != 0;
                if ((flags & kScriptingStaticMethodsOnly) != 0 && instance)
                    continue;
                if ((flags & kScriptingInstanceMethodsOnly) != 0 && !instance)
                    continue;
                if ((flags & kScriptingMethodsWithoutParameters) != 0 && parameters != 0)
                    continue;
            }
            return MakeScriptingMethod(method);
        }
        // Tested after the class's methods were tried, so the flag still allows the starting class
        // itself.
        if ((flags & kScriptingDontSearchBaseClasses) != 0)
            break;
    }
    return ScriptingMethodMono();
}

ScriptingMethodMono FindScriptingMethodInHierarchy(MonoClass* klass, const char* name, int flags)
{
    return klass != nullptr ? FindScriptingMethod(klass, name, -1, flags) : ScriptingMethodMono();
}

// Finds a method that a script declares itself, leaving out what stopClass and its bases provide.
// If stopClass is not among the bases, the walk goes on to the root.
ScriptingMethodMono FindScriptingMethodBelow(const char* name, MonoClass* klass, MonoClass* stopClass)
{
    for (; klass != nullptr && klass != stopClass; klass = monoapi::mono_class_get_parent(klass))
    {
        // The flag limits each step to one class; without it the inner search would run on into
        // stopClass and beyond.
        ScriptingMethodMono method = FindScriptingMethod(klass, name, -1, kScriptingDontSearchBaseClasses);
        if (!method.IsNull())
            return method;
    }
    return ScriptingMethodMono();
}

MonoClass* SkipGenericClasses(MonoClass* klass, MonoClass* bound)
{
    // Passes over open generic classes and their instances alike: for a class deriving from
    // Base<int>, starting at Base<int> gives that class's first non-generic parent. The result can
    // be the bound itself, or null when the bases run out.
    while (klass != nullptr && klass != bound && (monoapi::mono_class_is_generic(klass) || monoapi::mono_class_is_inflated(klass)))
        klass = monoapi::mono_class_get_parent(klass);
    return klass;
}

ScriptingMethodMono scripting_method_from_class(MonoClass* klass, const char* name, int arity)
{
    return FindScriptingMethod(klass, name, arity, 0);
}

ScriptingMethodMono scripting_method_from_name(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    MonoClass* klass = scripting_class_from_assembly_name(assembly, nameSpace, className);
    return klass != nullptr ? scripting_method_from_class(klass, methodName, -1) : ScriptingMethodMono();
}

MonoClass* scripting_class_from_assembly_name(const char* assembly, const char* nameSpace, const char* name)
{
    // Null names become empty ones first, since a string cannot be built from a null pointer.
    return FindClassInLoadedAssemblies(VelkaStr(assembly != nullptr ? assembly : ""), VelkaStr(nameSpace != nullptr ? nameSpace : ""),
                                       VelkaStr(name != nullptr ? name : ""));
}

void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& methods)
{
    void* iterator = nullptr;
    while (MonoMethod* method = monoapi::mono_class_get_methods(klass, &iterator))
    {
        // Adds to what the vector already holds. Methods whose signature cannot be read are logged
        // by MakeScriptingMethod and left out, and methods of base classes are not visited.
        ScriptingMethodMono pair = MakeScriptingMethod(method);
        if (!pair.IsNull())
            methods.push_back(pair);
    }
}

void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& fields)
{
    void* iterator = nullptr;
    while (MonoClassField* field = monoapi::mono_class_get_fields(klass, &iterator))
        fields.push_back(field);
}

namespace
{
// Takes ownership of the attribute info and frees it after the test, so callers can pass the
// runtime's result straight in. Null stands for an item without attribute info.
bool HasAttribute(MonoCustomAttrInfo* info, MonoClass* attributeClass)
{
    if (info == nullptr)
        return false;
    const bool has = monoapi::mono_custom_attrs_has_attr(info, attributeClass) != 0;
    monoapi::mono_custom_attrs_free(info);
    return has;
}
}

bool scripting_method_has_attribute(ScriptingMethodMono method, MonoClass* attributeClass)
{
    return HasAttribute(monoapi::mono_custom_attrs_from_method(method.method), attributeClass);
}
bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass)
{
    return HasAttribute(monoapi::mono_custom_attrs_from_class(klass), attributeClass);
}
bool scripting_field_has_attribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    return HasAttribute(monoapi::mono_custom_attrs_from_field(klass, field), attributeClass);
}

// Lists
bool scripting_class_is_generic_list(MonoClass* klass)
{
    // The class must come from the core library, so a script's own class with the same name is not
    // taken for a list. An instance such as List<int> bears this name too.
    return klass != nullptr && monoapi::mono_class_get_image(klass) == monoapi::mono_get_corlib() &&
           std::strcmp(monoapi::mono_class_get_name(klass), "List`1") == 0;
}

MonoClassField* scripting_list_size_field(MonoClass* klass)
{
    return scripting_class_is_generic_list(klass) ? monoapi::mono_class_get_field_from_name(klass, "_size") : nullptr;
}

void scripting_list_fill(MonoObject* list, MonoClass* elementClass, MonoObject* const* elements, int count)
{
    const ScriptingListLayout& layout = s_ListLayout;
    // Without all three offsets nothing is written, rather than leaving a list with new elements
    // and an old size.
    if (list == nullptr || count < 0 || layout.itemsOffset < 0 || layout.sizeOffset < 0 || layout.versionOffset < 0)
        return;
    char* base = reinterpret_cast<char*>(list);
    MonoArray* items = ReadAt<MonoArray*>(list, layout.itemsOffset);
    // The present array is reused when it is large enough: a list with room for 8 takes 5 elements
    // without an allocation. Otherwise an array of exactly the needed length replaces it.
    if (items == nullptr || scripting_array_length(items) < count)
    {
        items = scripting_array_new(elementClass, sizeof(MonoObject*), count);
        // The list is an object on the managed heap, so its new array has to be stored through the
        // barrier, or a minor collection could miss it.
        monoapi::mono_gc_wbarrier_generic_store(base + layout.itemsOffset, reinterpret_cast<MonoObject*>(items));
    }
    for (int i = 0; i < count; ++i)
        scripting_array_set_object(items, i, elements[i]);
    // The slots past the size hold nothing, so they keep nothing alive.
    const int previousSize = ReadAt<int32_t>(list, layout.sizeOffset);
    // Going from five elements to three clears slots 3 and 4. After a fresh allocation the length
    // equals the count, so the loop ends at once.
    for (int i = count; i < previousSize && i < scripting_array_length(items); ++i)
        scripting_array_set_object(items, i, nullptr);
    const int32_t size = count;
    std::memcpy(base + layout.sizeOffset, &size, sizeof(size));
    // The list's own methods raise the version on a change, and its enumerators compare it.
    // Raising it here makes a foreach in progress throw instead of going on over replaced
    // contents.
    const int32_t version = ReadAt<int32_t>(list, layout.versionOffset) + 1;
    std::memcpy(base + layout.versionOffset, &version, sizeof(version));
}

void ResolveScriptingCoreLayouts()
{
    // The offsets come from the open generic class. They serve lists of different reference types,
    // as the array is held by reference and the other two fields are ints. Must run before
    // scripting_list_fill.
    MonoClass* list = monoapi::mono_class_from_name(monoapi::mono_get_corlib(), "System.Collections.Generic", "List`1");
    s_ListLayout.itemsOffset = FieldOffsetByName(list, "_items");
    s_ListLayout.sizeOffset = FieldOffsetByName(list, "_size");
    s_ListLayout.versionOffset = FieldOffsetByName(list, "_version");
}

const ScriptingListLayout& GetScriptingListLayout() { return s_ListLayout; }

namespace
{
// Managed struct names beside the size of the native type each must match. A new pair is checked
// without further changes, because the count is computed from the array.
const ScriptingValueMirror kValueMirrors[] = {
    {"Vector2", int(sizeof(Vector2f))},       {"Vector3", int(sizeof(Vector3f))},     {"Vector4", int(sizeof(Vector4f))},
    {"Quaternion", int(sizeof(Quaternionf))}, {"Matrix4x4", int(sizeof(Matrix4x4f))}, {"Color", int(sizeof(ColorRGBAf))},
    {"Color32", int(sizeof(ColorRGBA32))},    {"Rect", int(sizeof(Rectf))},           {"Bounds", int(sizeof(AABB))},
};
} // namespace

const ScriptingValueMirror* GetScriptingValueMirrors(int& count)
{
    count = int(sizeof(kValueMirrors) / sizeof(kValueMirrors[0]));
    return kValueMirrors;
}

// Compares sizes only, not the order of fields. It goes on after a mismatch, so one run reports
// all the structs that differ.
bool CheckScriptingValueMirrors(MonoImage* image, const ScriptingValueMirror* mirrors, int count)
{
    bool same = true;
    for (int i = 0; i < count; ++i)
    {
        MonoClass* klass = image != nullptr ? monoapi::mono_class_from_name(image, "VelkaEngine", mirrors[i].name) : nullptr;
        uint32_t alignment = 0;
        // A class missing from the image counts as -1 bytes, which equals no native size and is
        // therefore reported as a mismatch.
        const int managedSize = klass != nullptr ? monoapi::mono_class_value_size(klass, &alignment) : -1;
        if (managedSize == mirrors[i].nativeSize)
            continue;
        same = false;
        char message[256];
        snprintf(message, sizeof(message), "VelkaEngine.%s is %d bytes in the engine assembly but %d bytes natively", mirrors[i].name,
                 managedSize, mirrors[i].nativeSize);
        ErrorString(message);
    }
    return same;
}

void SetScriptingEngineImage(MonoImage* image)
{
    // Stored even when the size check below reports differences: those are logged, but do not keep
    // the assembly from being used.
    s_EngineImage = image;
    if (image != nullptr)
        CheckScriptingValueMirrors(image, kValueMirrors, int(sizeof(kValueMirrors) / sizeof(kValueMirrors[0])));
    MonoClass* object = image != nullptr ? monoapi::mono_class_from_name(image, "VelkaEngine", "Object") : nullptr;
    // Found by name, so the managed fields may move without a native change. With a null image the
    // class is null and both offsets become -1.
    scriptingwrapperdetail::s_ObjectLayout.instanceIDOffset = FieldOffsetByName(object, "m_InstanceID");
    scriptingwrapperdetail::s_ObjectLayout.cachedPtrOffset = FieldOffsetByName(object, "m_CachedPtr");
    scriptingwrapperdetail::s_ObjectLayout.objectClass = object;
}

MonoImage* GetScriptingEngineImage() { return s_EngineImage; }

void Scripting::RunDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    // Cleared first, so on the early returns below the caller does not read a leftover value as a
    // thrown exception.
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    // An unattached thread may not even read the object's class.
    if (monoapi::mono_domain_get() == nullptr)
    {
        VELKA_ERROR_RETURN_VOID("Thread is not attached to scripting runtime");
    }
    MonoClass* klass = monoapi::mono_object_get_class(object);
    void* iterator = nullptr;
    // Lists only the methods of the object's own class. When that class has no constructor without
    // parameters, the loop ends and nothing is run, even if a base class has one.
    while (MonoMethod* method = monoapi::mono_class_get_methods(klass, &iterator))
    {
        MonoMethodSignature* signature = monoapi::mono_method_signature(method);
        if (signature == nullptr)
        {
            const TempString message = FormatTempString("Error looking up signature for method %s.%s", monoapi::mono_class_get_name(klass),
                                                        monoapi::mono_method_get_name(method));
            ErrorString(message.c_str());
            // One unreadable method is reported and passed over; the constructor may still follow
            // it.
            continue;
        }
        // A static constructor is named ".cctor", so the name test alone keeps it out.
        if (std::strcmp(monoapi::mono_method_get_name(method), ".ctor") != 0 || monoapi::mono_signature_get_param_count(signature) != 0)
            continue;
        monoapi::mono_runtime_invoke(method, object, nullptr, exception);
        return;
    }
}

void Scripting::RunDefaultConstructorLogged(MonoObject* object)
{
    if (object == nullptr)
        return;
    // Collecting the exception here keeps it from leaving the call; it is logged without a prefix
    // or an instance.
    MonoObject* exception = nullptr;
    RunDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogException(exception, 0, VelkaStr());
}

void Scripting::LogException(MonoObject* exception, int instanceID, const VelkaStr& prefix)
{
    VelkaStr message = prefix;
    // Also tests the function pointer, so a message can still be logged with its prefix alone when
    // the runtime's functions are not resolved.
    if (exception != nullptr && monoapi::mono_object_to_string != nullptr)
    {
        MonoObject* thrown = nullptr;
        MonoString* text = monoapi::mono_object_to_string(exception, &thrown);
        // Turning the exception into text runs managed code that may itself throw. That second
        // exception is dropped, and the prefix is logged by itself.
        if (text != nullptr && thrown == nullptr)
        {
            // The line break only separates the two parts, so a message without a prefix does not
            // begin with an empty line.
            if (!message.empty())
                message += '\n';
            message += scripting_cpp_string_for(text);
        }
    }
    // No file or line is passed; what is known of the place is in the exception's text. The
    // instance ID ties the entry to an object, and callers here without one pass 0.
    WriteDebugString(message.c_str(), "", "", 0, "", 0, kScriptingExceptionMode, instanceID);
}

VelkaStr FormatUnsupportedEnumFieldMessage(MonoClassField* field)
{
    // The enum's name comes from its type, while the class named last in the message is the one
    // that declares the field, which may be a base of the object's class.
    const VelkaStr typeName = scripting_type_get_name(monoapi::mono_class_get_type(scripting_field_get_class(field)));
    const TempString message =
        FormatTempString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName.c_str(),
                         monoapi::mono_field_get_name(field), monoapi::mono_class_get_name(monoapi::mono_field_get_parent(field)));
    return VelkaStr(message.c_str());
}
