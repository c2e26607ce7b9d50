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
MonoString* NewManagedStringIn(MonoDomain* domain, const char* text, size_t length)
{
    if (length <= kMaxSizedStringBytes && monoapi::mono_string_new_size != nullptr)
    {
        unsigned char bits = 0;
        for (size_t i = 0; i < length; ++i)
            bits |= static_cast<unsigned char>(text[i]);
        if (bits < 0x80)
        {
            // Filled before anything else can allocate or collect.
            if (MonoString* string =
                    monoapi::mono_string_new_size(domain != nullptr ? domain : monoapi::mono_domain_get(), int32_t(length)))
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

MonoString* KeepOrNewManagedStringIn(MonoDomain* domain, MonoString* current, const char* text, size_t length)
{
    // Only where the sized constructor would make the string: the units it
    // would hold are then the bytes themselves.
    if (current != nullptr && size_t(ManagedStringLength(current)) == length && length <= kMaxSizedStringBytes &&
        monoapi::mono_string_new_size != nullptr)
    {
        const char16_t* units = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(current) + kMonoStringCharsOffset);
        uint32_t other = 0;
        for (size_t i = 0; i < length; ++i)
        {
            const uint32_t byte = static_cast<unsigned char>(text[i]);
            other |= (uint32_t(units[i]) ^ byte) | (byte & 0x80u);
        }
        if (other == 0)
            return current;
    }
    return NewManagedStringIn(domain, text, length);
}

MonoString* NewManagedString(const char* text, size_t length)
{
    if (DirectAccessEnabled())
        return NewManagedStringIn(nullptr, text, length);
    return scripting_string_new_len(text, int(length));
}
} // namespace scriptfields
