/*
 * Answers managed queries about the operating system, processor, memory and graphics device, and
 * gives the profiler and crash-report classes largely constant replies. Managed code reaches the
 * functions through the three tables at the end, which pair a managed method name with a function
 * of the anonymous namespace or with a shared stub. Graphics capabilities are read from
 * gGraphicsCaps at the moment of the call, and nothing is cached here. Answers about render
 * textures also depend on RenderTexture::IsEnabled(), so they can be negative although the caps
 * report the feature.
 */
#include "Runtime/Mono/SystemInfoBindings.h"

#include "Platform/Windows/PlatformServices/DeviceIdentifier.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Texture formats run from 1 (Alpha8) to the last of the table; render
// texture formats from 0.
constexpr int kLastTextureFormat = kTexFormatTotalCount - 1;
// Both limits are inclusive, so the range checks below compare with > and not with >=. With a
// count of 10, for instance, the last valid format would be 9, and 10 would be refused.
constexpr int kLastRenderTextureFormat = kRTFormatCount - 1;

// The engine string is converted to a managed string on each call, so a script that asks every
// frame pays for a conversion every frame. The other string getters work the same way.
MonoString* SystemInfo_get_operatingSystem() { return scripting_string_from_engine_string(systeminfo::GetOperatingSystem()); }
MonoString* SystemInfo_get_processorType() { return scripting_string_from_engine_string(systeminfo::GetProcessorType()); }
int SystemInfo_get_processorCount() { return systeminfo::GetProcessorCount(); }
int SystemInfo_get_systemMemorySize() { return systeminfo::GetPhysicalMemoryMB(); }
// The caps hold this figure in megabytes already, so it is only cast and not scaled.
int SystemInfo_get_graphicsMemorySize() { return int(gGraphicsCaps.videoMemoryMB); }
MonoString* SystemInfo_get_graphicsDeviceName() { return scripting_string_from_engine_string(gGraphicsCaps.rendererString); }
MonoString* SystemInfo_get_graphicsDeviceVendor() { return scripting_string_from_engine_string(gGraphicsCaps.vendorString); }
int SystemInfo_get_graphicsDeviceID() { return gGraphicsCaps.rendererID; }
int SystemInfo_get_graphicsDeviceVendorID() { return gGraphicsCaps.vendorID; }
// The device is asked only once it exists, because a script may query this while no graphics
// device has been created. The answer is 0 in that case, and otherwise the renderer's own
// enumeration value.
int SystemInfo_get_graphicsDeviceType() { return IsGfxDeviceCreated() ? int(GetGfxDevice().GetRenderer()) : 0; }
MonoString* SystemInfo_get_graphicsDeviceVersion() { return scripting_string_from_engine_string(gGraphicsCaps.fixedVersionString); }
// The level goes out as the number stored in the caps, with no mapping in between, so a change to
// the numbering there is visible to scripts at once.
int SystemInfo_get_graphicsShaderLevel() { return gGraphicsCaps.shaderCaps; }
// True for the one threaded mode alone; any other threading mode counts as not multi-threaded.
bool SystemInfo_get_graphicsMultiThreaded() { return GetGfxThreadingMode() == kGfxThreadingModeThreaded; }
// Shadows need every one of these features together, so a single missing one turns the answer to
// false. A device with native shadow maps and cube map targets but with npotRenderTextures at 0
// still reports no shadows.
bool SystemInfo_get_supportsShadows()
{
    return RenderTexture::IsEnabled() && gGraphicsCaps.hasRenderToTexture && gGraphicsCaps.hasRenderToCubemap &&
           gGraphicsCaps.npotRenderTextures > 0 && gGraphicsCaps.hasNativeShadowMap;
}
// Reads no caps at all: it reports just what RenderTexture::IsEnabled() says. The other
// render-texture queries combine that same condition with a capability, which keeps their answers
// consistent with this one.
bool SystemInfo_get_supportsRenderTextures() { return RenderTexture::IsEnabled(); }
bool SystemInfo_get_supportsRenderToCubemap() { return RenderTexture::IsEnabled() && gGraphicsCaps.hasRenderToCubemap; }
// npotRenderTextures is a graded value and not a flag, and any level above 0 is enough here.
bool SystemInfo_get_supportsImageEffects() { return RenderTexture::IsEnabled() && gGraphicsCaps.npotRenderTextures > 0; }
// This and the compute, instancing, sparse texture and stencil queries look at the caps alone, so
// their answers stay the same when render textures are disabled.
bool SystemInfo_get_supports3DTextures() { return gGraphicsCaps.has3DTexture; }
bool SystemInfo_get_supportsComputeShaders() { return gGraphicsCaps.hasComputeShader; }
bool SystemInfo_get_supportsInstancing() { return gGraphicsCaps.hasInstancing; }
bool SystemInfo_get_supportsSparseTextures() { return gGraphicsCaps.hasSparseTextures != 0; }
// With render textures disabled there is no target to bind, so the count is 0 whatever the caps
// say: maxMRTs of 8 gives 8 when they are enabled and 0 when they are not.
int SystemInfo_get_supportedRenderTargetCount() { return RenderTexture::IsEnabled() ? gGraphicsCaps.maxMRTs : 0; }
bool SystemInfo_get_supportsStencil() { return gGraphicsCaps.hasStencil; }

// The range is checked before the table is read: the caps hold one flag a
// format and nothing past the last.
bool SystemInfo_SupportsRenderTextureFormat(int format)
{
    // Both ends are tested because the format is a signed int that comes from a script, and -1
    // would otherwise read in front of the table. The raise has to leave the function, since
    // nothing else keeps a bad value away from the index below.
    if (format < 0 || format > kLastRenderTextureFormat)
        Scripting::RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    // A valid format still gives false while render textures are disabled. An invalid one raises
    // in either state, because the range check comes first.
    return RenderTexture::IsEnabled() && gGraphicsCaps.supportsRenderTextureFormat[format];
}

// Works like the render-texture query above but without the RenderTexture::IsEnabled() condition,
// since plain textures do not depend on it.
bool SystemInfo_SupportsTextureFormat(int format)
{
    // The lower limit is 1 here, so a script that passes 0 gets the exception and not a false.
    if (format < 1 || format > kLastTextureFormat)
        Scripting::RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    // The table is indexed by the format itself and not by format - 1, so entry 0 is never read by
    // this query.
    return gGraphicsCaps.supportsTextureFormat[format];
}

// Passes on the stored level as a number, so a caller can tell partial support from full support
// where the caps distinguish them.
int SystemInfo_get_npotSupport() { return gGraphicsCaps.npotTextures; }
MonoString* SystemInfo_get_deviceUniqueIdentifier() { return scripting_string_from_engine_string(systeminfo::GetDeviceUniqueIdentifier()); }
MonoString* SystemInfo_get_deviceName() { return scripting_string_from_engine_string(systeminfo::GetDeviceName()); }
MonoString* SystemInfo_get_deviceModel() { return scripting_string_from_engine_string(systeminfo::GetDeviceModel()); }
// A desktop: DeviceType.Desktop.
int SystemInfo_get_deviceType() { return 3; }
int SystemInfo_get_maxTextureSize() { return gGraphicsCaps.maxTextureSize; }

bool Profiler_get_supported() { return true; }
// Shared by the setters for the log file, the binary log and the enabled state. It declares no
// parameter because the value a script assigns is dropped; the matching getters in the table keep
// returning their constants afterwards.
void Profiler_NotSupported() { ErrorString("Profiler is not supported in this build"); }
// The memory counters are the part of the profiler class that gives live figures, taken from the
// memory manager on each call. They go out as unsigned, so a total is exact as long as it fits in
// that type.
unsigned Profiler_GetTotalAllocatedMemory() { return unsigned(GetMemoryManager().GetTotalAllocatedMemory()); }
unsigned Profiler_GetTotalUnusedReservedMemory() { return unsigned(GetMemoryManager().GetTotalUnusedReservedMemory()); }
unsigned Profiler_GetTotalReservedMemory() { return unsigned(GetMemoryManager().GetTotalReservedMemory()); }

// No reports are kept, so the array is built from an empty list on each call.
MonoArray* CrashReport_GetReports() { return StringVectorToScriptingArray({}); }
// The report name is left unnamed because it is never looked at: any name gets the same reply.
MonoString* CrashReport_GetReportData(ICallString, double* time)
{
    // The time is an optional output. It is written whenever the caller supplies a place for it,
    // so the caller does not go on with an uninitialised value.
    if (time != nullptr)
        *time = 0.0;
    return scripting_string_new("");
}
} // namespace

// clang-format off
#define VELKA_SYSTEM_INFO_BINDINGS_LIST(X) \
    X("VelkaEngine.SystemInfo::get_operatingSystem", SystemInfo_get_operatingSystem) \
    X("VelkaEngine.SystemInfo::get_processorType", SystemInfo_get_processorType) \
    X("VelkaEngine.SystemInfo::get_processorCount", SystemInfo_get_processorCount) \
    X("VelkaEngine.SystemInfo::get_systemMemorySize", SystemInfo_get_systemMemorySize) \
    X("VelkaEngine.SystemInfo::get_graphicsMemorySize", SystemInfo_get_graphicsMemorySize) \
    X("VelkaEngine.SystemInfo::get_graphicsDeviceName", SystemInfo_get_graphicsDeviceName) \
    X("VelkaEngine.SystemInfo::get_graphicsDeviceVendor", SystemInfo_get_graphicsDeviceVendor) \
    X("VelkaEngine.SystemInfo::get_graphicsDeviceID", SystemInfo_get_graphicsDeviceID) \
    X("VelkaEngine.SystemInfo::get_graphicsDeviceVendorID", SystemInfo_get_graphicsDeviceVendorID) \
    X("VelkaEngine.SystemInfo::get_graphicsDeviceType", SystemInfo_get_graphicsDeviceType) \
    X("VelkaEngine.SystemInfo::get_graphicsDeviceVersion", SystemInfo_get_graphicsDeviceVersion) \
    X("VelkaEngine.SystemInfo::get_graphicsShaderLevel", SystemInfo_get_graphicsShaderLevel) \
    X("VelkaEngine.SystemInfo::get_graphicsMultiThreaded", SystemInfo_get_graphicsMultiThreaded) \
    X("VelkaEngine.SystemInfo::get_supportsShadows", SystemInfo_get_supportsShadows) \
    X("VelkaEngine.SystemInfo::get_supportsRenderTextures", SystemInfo_get_supportsRenderTextures) \
    X("VelkaEngine.SystemInfo::get_supportsRenderToCubemap", SystemInfo_get_supportsRenderToCubemap) \
    X("VelkaEngine.SystemInfo::get_supportsImageEffects", SystemInfo_get_supportsImageEffects) \
    X("VelkaEngine.SystemInfo::get_supports3DTextures", SystemInfo_get_supports3DTextures) \
    X("VelkaEngine.SystemInfo::get_supportsComputeShaders", SystemInfo_get_supportsComputeShaders) \
    X("VelkaEngine.SystemInfo::get_supportsInstancing", SystemInfo_get_supportsInstancing) \
    X("VelkaEngine.SystemInfo::get_supportsSparseTextures", SystemInfo_get_supportsSparseTextures) \
    X("VelkaEngine.SystemInfo::get_supportedRenderTargetCount", SystemInfo_get_supportedRenderTargetCount) \
    X("VelkaEngine.SystemInfo::get_supportsStencil", SystemInfo_get_supportsStencil) \
    X("VelkaEngine.SystemInfo::SupportsRenderTextureFormat", SystemInfo_SupportsRenderTextureFormat) \
    X("VelkaEngine.SystemInfo::SupportsTextureFormat", SystemInfo_SupportsTextureFormat) \
    X("VelkaEngine.SystemInfo::get_npotSupport", SystemInfo_get_npotSupport) \
    X("VelkaEngine.SystemInfo::get_deviceUniqueIdentifier", SystemInfo_get_deviceUniqueIdentifier) \
    X("VelkaEngine.SystemInfo::get_deviceName", SystemInfo_get_deviceName) \
    X("VelkaEngine.SystemInfo::get_deviceModel", SystemInfo_get_deviceModel) \
    X("VelkaEngine.SystemInfo::get_supportsAccelerometer", SharedInternalCall::ReturnFalse) \
    X("VelkaEngine.SystemInfo::get_supportsGyroscope", SharedInternalCall::ReturnFalse) \
    X("VelkaEngine.SystemInfo::get_supportsLocationService", SharedInternalCall::ReturnFalse) \
    X("VelkaEngine.SystemInfo::get_supportsVibration", SharedInternalCall::ReturnFalse) \
    X("VelkaEngine.SystemInfo::get_deviceType", SystemInfo_get_deviceType) \
    X("VelkaEngine.SystemInfo::get_maxTextureSize", SystemInfo_get_maxTextureSize)
// The table is defined outside the anonymous namespace because the header declares it extern for
// the code that registers it. A function takes effect only through its row, so a new query needs
// both the function and a row whose name matches the managed declaration. Rows that need no code
// of their own, such as the accelerometer and gyroscope queries, point to a shared stub.
VELKA_INTERNAL_CALL_TABLE(kSystemInfoBindings, VELKA_SYSTEM_INFO_BINDINGS_LIST)
#undef VELKA_SYSTEM_INFO_BINDINGS_LIST

#define VELKA_PROFILER_BINDINGS_LIST(X) \
    X("VelkaEngine.Profiler::get_supported", Profiler_get_supported) \
    X("VelkaEngine.Profiler::get_logFile", SharedInternalCall::ReturnZero) \
    X("VelkaEngine.Profiler::set_logFile", Profiler_NotSupported) \
    X("VelkaEngine.Profiler::get_enableBinaryLog", SharedInternalCall::ReturnFalse) \
    X("VelkaEngine.Profiler::set_enableBinaryLog", Profiler_NotSupported) \
    X("VelkaEngine.Profiler::get_enabled", SharedInternalCall::ReturnFalseAgain) \
    X("VelkaEngine.Profiler::set_enabled", Profiler_NotSupported) \
    X("VelkaEngine.Profiler::AddFramesFromFile", SharedInternalCall::DoNothing) \
    X("VelkaEngine.Profiler::BeginSample", SharedInternalCall::DoNothing) \
    X("VelkaEngine.Profiler::BeginSampleOnly", SharedInternalCall::DoNothing) \
    X("VelkaEngine.Profiler::EndSample", SharedInternalCall::DoNothing) \
    X("VelkaEngine.Profiler::get_maxNumberOfSamplesPerFrame", SharedInternalCall::ReturnZero) \
    X("VelkaEngine.Profiler::set_maxNumberOfSamplesPerFrame", SharedInternalCall::DoNothing) \
    X("VelkaEngine.Profiler::get_usedHeapSize", SharedInternalCall::ReturnZero) \
    X("VelkaEngine.Profiler::GetRuntimeMemorySize", SharedInternalCall::ReturnZero) \
    X("VelkaEngine.Profiler::GetMonoHeapSize", SharedInternalCall::ReturnZero) \
    X("VelkaEngine.Profiler::GetMonoUsedSize", SharedInternalCall::ReturnZero) \
    X("VelkaEngine.Profiler::GetTotalAllocatedMemory", Profiler_GetTotalAllocatedMemory) \
    X("VelkaEngine.Profiler::GetTotalUnusedReservedMemory", Profiler_GetTotalUnusedReservedMemory) \
    X("VelkaEngine.Profiler::GetTotalReservedMemory", Profiler_GetTotalReservedMemory)
VELKA_INTERNAL_CALL_TABLE(kProfilerBindings, VELKA_PROFILER_BINDINGS_LIST)
#undef VELKA_PROFILER_BINDINGS_LIST

#define VELKA_CRASH_REPORT_BINDINGS_LIST(X) \
    X("VelkaEngine.CrashReport::GetReports", CrashReport_GetReports) \
    X("VelkaEngine.CrashReport::GetReportData", CrashReport_GetReportData) \
    X("VelkaEngine.CrashReport::RemoveReport", SharedInternalCall::ReturnFalse)
VELKA_INTERNAL_CALL_TABLE(kCrashReportBindings, VELKA_CRASH_REPORT_BINDINGS_LIST)
#undef VELKA_CRASH_REPORT_BINDINGS_LIST
// clang-format on
