#pragma once
// The scripting runtime's types as the engine sees them: opaque records that
// only the runtime looks inside (declared as the object model does, so both
// headers can meet), and the callback shapes it takes. Declared
// here rather than taken from the runtime's headers, because the runtime is
// loaded by name at run time and the engine must build without it.
#include <cstdint>

typedef struct _MonoDomain MonoDomain;
typedef struct _MonoAssembly MonoAssembly;
typedef struct _MonoAssemblyName MonoAssemblyName;
typedef struct _MonoImage MonoImage;
typedef struct _MonoClass MonoClass;
typedef struct _MonoType MonoType;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoMethodSignature MonoMethodSignature;
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoProperty MonoProperty;
typedef struct _MonoObject MonoObject;
typedef struct _MonoString MonoString;
typedef struct _MonoArray MonoArray;
typedef struct _MonoException MonoException;
typedef struct _MonoThread MonoThread;
typedef struct _MonoVTable MonoVTable;
typedef struct _MonoReflectionType MonoReflectionType;
typedef struct _MonoReflectionMethod MonoReflectionMethod;
typedef struct _MonoReflectionAssembly MonoReflectionAssembly;
typedef struct _MonoCustomAttrInfo MonoCustomAttrInfo;
typedef struct _MonoDebugSourceLocation MonoDebugSourceLocation;
typedef struct _MonoJitInfo MonoJitInfo;
typedef struct _MonoLoaderError MonoLoaderError;
typedef struct _MonoTableInfo MonoTableInfo;
typedef struct _MonoDlFallbackHandler MonoDlFallbackHandler;
typedef struct _MonoError MonoError;
struct LivenessState; // defined by our liveness stand-in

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
