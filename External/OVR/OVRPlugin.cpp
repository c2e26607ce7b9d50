// The run-time layer's state: the scripted headset, the initialised and
// window flags, and the call record.
#include "External/OVR/OVRPlugin.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// C linkage keeps the names unmangled and default visibility exports them even from a build that
// hides its symbols, so they can be looked up by name.
#define OVRP_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// The lock guards all the other members. Exported functions that touch the state take it on entry
// and hold it until they return.
struct PluginState
{
    std::mutex lock;
    // Replaced whole by ovrpScript_Set; ovrp_SetCaps also writes to its caps.
    OvrpScript script;
    bool initialized = false;
    bool window = false;
    ovrpLogCallback log = nullptr;
    // One line per recorded call, in the order the lock was taken. It grows until
    // ovrpScript_ClearRecord.
    std::string record;
};

PluginState& State()
{
    // Built on the first call, which the language makes thread-safe, so an export works even
    // during the start-up of other static objects.
    static PluginState state;
    return state;
}

// Has the compiler check the arguments against the format; s is argument 1, so the format is 2 and
// the values start at 3.
void Record(PluginState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Takes no lock itself: the caller must already hold it, and the mutex is not recursive.
void Record(PluginState& s, const char* format, ...)
{
    char line[160];
    va_list args;
    va_start(args, format);
    // A longer line is cut to 159 characters plus the terminator; the newline is added afterwards,
    // so it is never lost.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s.record += line;
    s.record += '\n';
}

// The headset bit needs both flags: a script with a headset present still gives 0 until
// ovrp_Initialize succeeds. The caller holds the lock.
int StatusBits(const PluginState& s)
{
    return (s.initialized ? kOvrpStatusInitialized : 0) | (s.initialized && s.script.present ? kOvrpStatusHeadsetPresent : 0);
}
} // namespace

OVRP_EXPORT int ovrp_Initialize(int api, ovrpLogCallback log)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "Initialize %d", api);
    // Recorded before this test, so failed attempts show in the record too. A failure leaves the
    // initialised flag and the callback as they were.
    if (s.script.initializeFails)
        return 0;
    s.initialized = true;
    s.log = log;
    return 1;
}

// Drops both flags but keeps the script and the record, so the calls can still be read after a
// shutdown.
OVRP_EXPORT int ovrp_Shutdown()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "Shutdown");
    s.initialized = false;
    s.window = false;
    return 1;
}

// Only answers as the script says; it does not set the initialised flag.
OVRP_EXPORT int ovrp_PreInitialize()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "PreInitialize");
    return s.script.preInitializeFails ? 0 : 1;
}

OVRP_EXPORT int ovrp_SetupDistortionWindow()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "SetupDistortionWindow");
    // A scripted failure also clears the flag left by an earlier success.
    s.window = !s.script.windowFails;
    return s.window ? 1 : 0;
}

OVRP_EXPORT int ovrp_DestroyDistortionWindow()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "DestroyDistortionWindow");
    s.window = false;
    return 1;
}

OVRP_EXPORT int ovrp_RecreateEyeTexture(int eye, int buffer, void*, int width, int height, int samples, int srgb, void** outTexture)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Eye 0, buffer 1, 1024 by 768, 4 samples and srgb 1 give "RecreateEyeTexture 0 1 1024x768 4
    // 1".
    Record(s, "RecreateEyeTexture %d %d %dx%d %d %d", eye, buffer, width, height, samples, srgb);
    // No headset compositor owns textures here: the engine makes its own.
    if (outTexture != nullptr)
        *outTexture = nullptr;
    return 0;
}

// There is nothing to release, as ovrp_RecreateEyeTexture hands out no texture; the call is only
// recorded.
OVRP_EXPORT int ovrp_ReleaseEyeTexture(int eye, int buffer)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "ReleaseEyeTexture %d %d", eye, buffer);
    return 0;
}

OVRP_EXPORT ovrpPosef ovrp_GetEyePose(int eye)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "GetEyePose %d", eye);
    // Any eye but 1 reads slot 0, so an odd value such as 2 or -1 cannot index past the pair. The
    // frustum and texture size do the same.
    return s.script.eyePose[eye == 1 ? 1 : 0];
}

OVRP_EXPORT ovrpFrustumf ovrp_GetEyeFrustum(int eye)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "GetEyeFrustum %d", eye);
    return s.script.eyeFrustum[eye == 1 ? 1 : 0];
}

OVRP_EXPORT ovrpSizei ovrp_GetEyeTextureSize(int eye)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "GetEyeTextureSize %d", eye);
    return s.script.eyeTextureSize[eye == 1 ? 1 : 0];
}

OVRP_EXPORT void* ovrp_GetNativePointer()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "GetNativePointer");
    // Null unless initialised with a headset present. The address stays the same across
    // ovrpScript_Set, which assigns into this same object.
    return s.initialized && s.script.present ? &s.script : nullptr;
}

OVRP_EXPORT int ovrp_GetBufferCount()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "GetBufferCount");
    return s.script.bufferCount;
}

// The frame calls keep no state and succeed even before ovrp_Initialize; a wrong order between
// them shows only in the record.
OVRP_EXPORT int ovrp_Update(int frameIndex)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "Update %d", frameIndex);
    return 1;
}

OVRP_EXPORT int ovrp_BeginFrame(int frameIndex)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "BeginFrame %d", frameIndex);
    return 1;
}

OVRP_EXPORT int ovrp_EndEye(int eye)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "EndEye %d", eye);
    return 1;
}

OVRP_EXPORT int ovrp_EndFrame(int frameIndex)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "EndFrame %d", frameIndex);
    return 1;
}

OVRP_EXPORT const char* ovrp_GetString(int id)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "GetString %d", id);
    // Never null: another id or an unset product gives an empty text. The product pointer is
    // passed on without copying its characters.
    return id == 1 && s.script.product != nullptr ? s.script.product : "";
}

OVRP_EXPORT float ovrp_GetFloat(int id)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "GetFloat %d", id);
    return 0.0f;
}

// The value goes into the record only, so ovrp_GetFloat still answers 0 afterwards.
OVRP_EXPORT int ovrp_SetFloat(int id, float value)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "SetFloat %d %g", id, double(value));
    return 1;
}

OVRP_EXPORT int ovrp_SetCaps(int caps)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "SetCaps 0x%x", unsigned(caps));
    // A refused call leaves the old caps in place.
    if (s.script.setCapsFails)
        return 0;
    // Kept in the script, so both ovrp_GetCaps and ovrpScript_Get see it, until the next
    // ovrpScript_Set overwrites it.
    s.script.caps = caps;
    return 1;
}

OVRP_EXPORT int ovrp_GetCaps()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "GetCaps");
    return s.script.caps;
}

OVRP_EXPORT int ovrp_RecenterPose()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, "RecenterPose");
    return 1;
}

OVRP_EXPORT const uint32_t* ovrp_GetAdapterId()
{
    // Any adapter: no headset names one here.
    return nullptr;
}

// Status calls are frequent; they are not recorded.
OVRP_EXPORT int ovrp_GetStatus2(int mask)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // One shared bit is enough: a mask of both status bits gives 1 even when only the initialised
    // one is set.
    return (StatusBits(s) & mask) != 0 ? 1 : 0;
}

OVRP_EXPORT int ovrp_GetStatus()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return StatusBits(s);
}

OVRP_EXPORT void ovrpScript_Set(const OvrpScript* script)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Null restores the default script. The flags and the record stay, so a headset can be taken
    // away in the middle of a session and the next status call shows it.
    s.script = script != nullptr ? *script : OvrpScript();
}

// out must point to a script, as it is written without a test.
OVRP_EXPORT void ovrpScript_Get(OvrpScript* out)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    *out = s.script;
}

// Returns the full length whatever was copied, so a call with null tells how large a buffer is
// needed: that length plus one.
OVRP_EXPORT size_t ovrpScript_Record(char* out, size_t capacity)
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (out != nullptr && capacity > 0)
    {
        // One byte is kept for the terminator: a record of 50 characters and a capacity of 20 copy
        // 19 and return 50. A result of at least capacity means the text was cut.
        const size_t n = s.record.size() < capacity - 1 ? s.record.size() : capacity - 1;
        memcpy(out, s.record.data(), n);
        out[n] = '\0';
    }
    return s.record.size();
}

// Empties the record alone, so a test can look at just the calls that follow.
OVRP_EXPORT void ovrpScript_ClearRecord()
{
    PluginState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.record.clear();
}

#undef OVRP_EXPORT
