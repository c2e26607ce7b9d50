#pragma once
// The serialized fields of a script instance: per script class and transfer
// kind one flat list of commands (one per serialized field, plus the
// serialization-callback commands), built once and cached on the class's
// MonoScriptCache, then run as a loop of indirect calls with precomputed
// field offsets. Numbers, bools, chars, enums on byte or int, strings,
// engine value types and object references (ScriptFieldValueHandlers.h),
// the wrapper classes (ScriptFieldWrapperHandlers.h), nested serializable
// classes, and arrays and lists of them have handlers; a field of any other
// type gets no command and is not transferred.
//
// Threading: lists are built and run on any thread that runs a transfer; the
// entry attaches the calling thread to the runtime first. A class's cache is
// published once by compare-exchange (a losing builder frees its copy) and
// is read without locks afterwards.
// Ownership: the cache belongs to the MonoScriptCache and dies with it; the
// lists of uncached kinds live for one transfer.
// Errors: bad stored data never stops a transfer; an element count that
// cannot fit in the data left is refused with the reader's corrupted-file
// message and the field keeps its value.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"

template<bool kSwap>
class StreamedBinaryRead;
template<bool kSwap>
class StreamedBinaryWrite;
class SafeBinaryRead;
class ProxyTransfer;
class RemapPPtrTransfer;
struct MonoScriptCache;
struct CommonScriptingClasses;

// Kind codes: 1 native reader, 2 swapping reader, 3 native writer, 4 swapping
// writer (built per transfer, like 2), 5 tolerant reader, 6 type trees,
// 7 reference remapping (references only).
struct TransferCommandKey
{
    uint8_t kind = 0;
    uint8_t referencesOnly = 0;
    bool operator==(const TransferCommandKey& o) const { return kind == o.kind && referencesOnly == o.referencesOnly; }
};

// Runtime type codes the builders and selectors test.
enum ScriptFieldTypeCode : int
{
    kFieldTypeBool = 2,
    kFieldTypeChar = 3,
    kFieldTypeSInt8 = 4,
    kFieldTypeUInt8 = 5,
    kFieldTypeSInt16 = 6,
    kFieldTypeUInt16 = 7,
    kFieldTypeInt = 8,
    kFieldTypeUInt = 9,
    kFieldTypeSInt64 = 10,
    kFieldTypeUInt64 = 11,
    kFieldTypeFloat = 12,
    kFieldTypeDouble = 13,
    kFieldTypeString = 14,
    kFieldTypeValueType = 17,
    kFieldTypeClass = 18,
    kFieldTypeGenericInstance = 21,
    kFieldTypeSZArray = 29,
};

inline constexpr uint32_t kScriptFieldMetaFlag = 0x800;
inline constexpr uint32_t kScriptBoolMetaFlag = 0x100;
inline constexpr uint32_t kScriptCharMetaFlag = 0x2000000;
inline constexpr int kMaxScriptSerializationDepth = 7;

struct ScriptingFieldDescription
{
    MonoClassField* field = nullptr;
    const char* name = nullptr;
    const char* typeName = nullptr;
    MonoClass* fieldClass = nullptr;
    int typeCode = 0;
    // As the runtime reports it: counted from the start of a boxed object.
    int offset = 0;
    uint32_t metaFlags = 0;
    // The element's for array and list commands, else the field's own.
    MonoClass* valueClass = nullptr;
    int valueTypeCode = 0;
};

struct SerializationCommand;
struct SerializationCommandContext;
using SerializationCommandHandler = void (*)(const SerializationCommand& command, SerializationCommandContext& context);

// Fixed size, stored by value; unused members stay zero.
struct SerializationCommand
{
    SerializationCommandHandler handler = nullptr;
    ScriptingFieldDescription description;
    const char* elementTypeName = nullptr;
    SerializationCommandHandler elementHandler = nullptr;
    int nestedCommandCount = 0;
    // A struct class array whose elements are stored as they lie in memory
    // (native-order streamed kinds): the element size, moved as one block.
    int blockElementSize = 0;
    ScriptingMethodMono method;
    uint8_t isBefore = 0;
    uint8_t isAfter = 0;
    // The head of a run of number and engine-value fields that lie back to
    // back in memory as they are stored (native-order streamed kinds): it
    // moves runBytes as one block for itself and the runCommandCount
    // commands after it; fieldHandler is its own field's handler, which the
    // run falls back to with the others' when the data ends inside it.
    SerializationCommandHandler fieldHandler = nullptr;
    int runCommandCount = 0;
    int runBytes = 0;
};

// A string or array field among a list's first commands, whose data a
// streamed read starts loading before it runs the list.
struct SerializationPrefetch
{
    // As the runtime reports it (counted from the start of the object).
    int offset = 0;
    // Cache lines to load from the referenced object.
    int lines = 0;
};

struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands{kMemDynamicArray};
    // Set once the depth-limit error was logged for this build.
    uint8_t depthLimitReported = 0;
    // Built with the direct handlers (see SetScriptFieldDirectAccess).
    uint8_t directAccess = 0;
    // The direct streamed reads' loads to start, found when the list is built.
    int prefetchCount = 0;
    SerializationPrefetch prefetch[16];
    // The bytes of the holder the list's own commands touch, from its start.
    int holderBytes = 0;
};

struct SerializationCommandContext
{
    // 0 when holder points at raw value-type data without the object header.
    uint8_t isObject = 1;
    char* holder = nullptr;
    MonoClass* klass = nullptr;
    const SerializationCommand* first = nullptr;
    const SerializationCommand* current = nullptr;
    const SerializationCommand* end = nullptr;
    size_t remaining = 0;
    void* transfer = nullptr;
    // The calling thread's domain, asked for once per transfer: where the
    // direct handlers make their strings.
    MonoDomain* domain = nullptr;
};

// One per transfer kind. instance and klass are the managed object and its
// class; cache may be null (the list is then built for this transfer only).
void TransferScriptingFields(StreamedBinaryRead<false>& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptingFields(StreamedBinaryRead<true>& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptingFields(StreamedBinaryWrite<false>& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptingFields(StreamedBinaryWrite<true>& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptingFields(SafeBinaryRead& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptingFields(ProxyTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);
void TransferScriptingFields(RemapPPtrTransfer& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache);

// The cached list of the key, building and publishing the class's cache on
// first use; null for a null cache and for the uncached kinds (2 and 4).
// reported is or-ed with whether the class's build logged the depth message,
// so a list the caller builds for an uncached kind does not log it again.
const SerializationCommandList* FindSerializationCommands(MonoScriptCache* cache, TransferCommandKey key, uint8_t& reported);
// Builds the list of key for klass into list (what the cache holds for it).
void BuildSerializationCommandList(MonoClass* klass, TransferCommandKey key, SerializationCommandList& list);
void DestroySerializationCommandCache(void* cache);

// On (the default), the lists built from then on move strings, arrays and
// runs of numbers straight between the stream and managed memory; off, they
// use the generic per-field handlers (kept for comparing the two).
void SetScriptFieldDirectAccess(bool enabled);
bool ScriptFieldDirectAccess();

// The field rule, for one field of the class being built at depth.
bool IsFieldSerialized(MonoClass* buildClass, MonoClassField* field, int depth, const CommonScriptingClasses& common,
                       SerializationCommandList& list);

// The view of an array or list field: the array pair is {array, count},
// count -1 when the field holds no array.
struct ScriptingArrayPair
{
    MonoArray* array = nullptr;
    int count = -1;
};
