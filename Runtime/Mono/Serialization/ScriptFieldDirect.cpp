#include "Runtime/Mono/Serialization/ScriptFieldDirect.h"

#include <atomic>
#include <cstdint>

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"

namespace
{
std::atomic<bool> s_DirectAccess{true};

// Texts above this many bytes are left to the runtime, which reports a
// length it cannot allocate instead of raising.
constexpr size_t kMaxSizedStringBytes = size_t(1) << 20;

} // namespace

void SetScriptFieldDirectAccess(bool enabled) { s_DirectAccess.store(enabled, std::memory_order_relaxed); }

bool ScriptFieldDirectAccess() { return s_DirectAccess.load(std::memory_order_relaxed); }

namespace scriptfields
{
bool DirectAccessEnabled() { return s_DirectAccess.load(std::memory_order_relaxed); }

// An uninitialised string of a given length, filled in place: measured the
// cheapest of the runtime's string constructors (the UTF-8 one converts
// through a temporary buffer, the UTF-16 one copies once more). A runtime
// without it takes the UTF-8 one.
MonoString* NewManagedString(const char* text, size_t length)
{
    if (DirectAccessEnabled() && length <= kMaxSizedStringBytes)
    {
        unsigned char bits = 0;
        for (size_t i = 0; i < length; ++i)
            bits |= static_cast<unsigned char>(text[i]);
        if (bits < 0x80 && monoapi::mono_string_new_size != nullptr)
        {
            // Filled before anything else can allocate or collect.
            if (MonoString* string = monoapi::mono_string_new_size(monoapi::mono_domain_get(), int32_t(length)))
            {
                char16_t* units = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(string) + kMonoStringCharsOffset);
                for (size_t i = 0; i < length; ++i)
                    units[i] = char16_t(static_cast<unsigned char>(text[i]));
                return string;
            }
        }
    }
    return scripting_string_new_len(text, int(length));
}

int NarrowAsciiString(MonoString* string, char* out, int capacity)
{
    if (string == nullptr)
        return 0;
    const int length = scripting_string_length(string);
    if (length > capacity)
        return -1;
    const char16_t* units = scripting_string_chars(string);
    // Any unit outside 1…127 sets a bit of 0xFF80 once 1 is taken off it.
    uint16_t other = 0;
    for (int i = 0; i < length; ++i)
    {
        const uint16_t unit = uint16_t(units[i]);
        other |= uint16_t(unit - 1u) & 0xFF80u;
        out[i] = char(unit);
    }
    return other != 0 ? -1 : length;
}
} // namespace scriptfields
