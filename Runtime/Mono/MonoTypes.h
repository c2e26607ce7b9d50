#pragma once
// The scripting runtime's types as the engine sees them: opaque records that
// only the runtime looks inside (declared as the object model does, so both
// headers can meet), and the callback shapes it takes. Declared
// here rather than taken from the runtime's headers, because the runtime is
// loaded by name at run time and the engine must build without it.
#include <cstdint>

struct MonoDomain;
struct MonoAssembly;
struct MonoAssemblyName;
struct MonoImage;
struct MonoClass;
struct MonoType;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoClassField;
struct MonoProperty;
struct MonoObject;
struct MonoString;
struct MonoArray;
struct MonoException;
struct MonoThread;
struct MonoVTable;
struct MonoReflectionType;
struct MonoReflectionMethod;
struct MonoReflectionAssembly;
struct MonoCustomAttrInfo;
struct MonoDebugSourceLocation;
struct MonoJitInfo;
struct MonoLoaderError;
struct MonoTableInfo;
struct MonoDlFallbackHandler;
struct MonoError;
struct LivenessState; // defined by our liveness stand-in
struct MonoProfiler;  // the profiler's own record: ours, the runtime never looks inside
struct MonoProfilerDesc;
using MonoProfilerHandle = MonoProfilerDesc*;

using MonoFunc = void (*)(void* data, void* userData);
using MonoBreakPolicyFunc = int (*)(MonoMethod* method);
using MonoFindPluginCallback = const char* (*)(const char* name);
using MonoDlFallbackLoad = void* (*)(const char* name, int flags, char** error, void* userData);
using MonoDlFallbackSymbol = void* (*)(void* handle, const char* name, char** error, void* userData);
using MonoDlFallbackClose = void* (*)(void* handle, void* userData);
using MonoStackWalk = int (*)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset, int managed, void* data);
using MonoCoreClrPlatformCallback = int (*)(const char* imageName);
using MonoUnhandledExceptionFunc = void (*)(MonoObject* exception, void* userData);
// The liveness walk reports found objects in batches of at most its capacity.
using LivenessReportCallback = void (*)(void** objects, int count, void* userData);
using LivenessWorldCallback = void (*)();
// The heap walk: one call per object (more for an object with many
// references, the object repeated), with the objects it refers to.
using MonoGCReferences = int (*)(MonoObject* object, MonoClass* klass, uintptr_t size, uintptr_t count, MonoObject** references,
                                 uintptr_t* offsets, void* userData);
// The collector's events; 8 is the last before the world restarts, when the
// heap is consistent and may be walked.
using MonoProfilerGCEventCallback = void (*)(MonoProfiler* profiler, int event, uint32_t generation, int isSerial);
inline constexpr int kMonoGCEventPreStartWorld = 8;

// Runtime type codes (ECMA-335 element types) the engine tests for.
enum ScriptingTypeCode : int
{
    kScriptingTypeBoolean = 0x02,
    kScriptingTypeChar = 0x03,
    kScriptingTypeI4 = 0x08,
    kScriptingTypeString = 0x0e,
    kScriptingTypeValueType = 0x11,
    kScriptingTypeClass = 0x12,
    kScriptingTypeGenericInstance = 0x15,
    kScriptingTypeSZArray = 0x1d,
};

// The 64-bit runtime's object layouts: a 16-byte header (vtable, sync block);
// a string's 32-bit length after it and its UTF-16 units from +20; an
// array's bounds pointer, then its pointer-sized length at +24 and its
// elements from +32. References are 8 bytes.
inline constexpr int kMonoObjectHeaderSize = 16;
inline constexpr int kMonoStringLengthOffset = 16;
inline constexpr int kMonoStringCharsOffset = 20;
inline constexpr int kMonoArrayLengthOffset = 24;
inline constexpr int kMonoArrayElementsOffset = 32;
