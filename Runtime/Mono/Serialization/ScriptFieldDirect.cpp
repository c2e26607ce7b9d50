#include "Runtime/Mono/Serialization/ScriptFieldDirect.h"

#include <atomic>
#include <cstdint>

#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"

namespace
{
std::atomic<bool> s_DirectAccess{true};

// Texts above this many bytes are left to the runtime, which reports a
// length it cannot allocate instead of raising.
constexpr size_t kMaxSizedStringBytes = size_t(1) << 20;

using NewStringOfSize = MonoString* (*)(MonoDomain*, int32_t);

// An uninitialised string of a given length, filled in place: measured the
// cheapest of the runtime's string constructors (the UTF-8 one converts
// through a temporary buffer, the UTF-16 one copies once more). Looked up
// once per loaded runtime; the bound UTF-8 constructor tells loads apart.
std::atomic<void*> s_ResolvedFor{nullptr};
std::atomic<NewStringOfSize> s_NewStringOfSize{nullptr};

NewStringOfSize StringOfSizeConstructor()
{
    void* runtime = reinterpret_cast<void*>(monoapi::mono_string_new_len);
    if (runtime == nullptr)
        return nullptr;
    if (s_ResolvedFor.load(std::memory_order_acquire) == runtime)
        return s_NewStringOfSize.load(std::memory_order_relaxed);
    const auto constructor = reinterpret_cast<NewStringOfSize>(FindMonoRuntimeSymbol("mono_string_new_size"));
    s_NewStringOfSize.store(constructor, std::memory_order_relaxed);
    s_ResolvedFor.store(runtime, std::memory_order_release);
    return constructor;
}
} // namespace

void SetScriptFieldDirectAccess(bool enabled)
{
    s_DirectAccess.store(enabled, std::memory_order_relaxed);
}

bool ScriptFieldDirectAccess()
{
    return s_DirectAccess.load(std::memory_order_relaxed);
}

namespace scriptfields
{
bool DirectAccessEnabled()
{
    return s_DirectAccess.load(std::memory_order_relaxed);
}

MonoString* NewManagedString(const char* text, size_t length)
{
    if (DirectAccessEnabled() && length <= kMaxSizedStringBytes)
    {
        unsigned char bits = 0;
        for (size_t i = 0; i < length; ++i)
            bits |= static_cast<unsigned char>(text[i]);
        NewStringOfSize constructor = bits < 0x80 ? StringOfSizeConstructor() : nullptr;
        if (constructor != nullptr)
        {
            // Filled before anything else can allocate or collect.
            if (MonoString* string = constructor(monoapi::mono_domain_get(), int32_t(length)))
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
