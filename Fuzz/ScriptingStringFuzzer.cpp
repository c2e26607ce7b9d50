// Fuzzes the conversion of managed strings to engine text with the real
// scripting runtime embedded: the input, read as little-endian UTF-16 units
// (at most 600, zeros included), becomes a managed string; its engine text
// must equal the runtime's own UTF-8 conversion (which ends at the first
// NUL), the ASCII test and narrowing must agree with the units, and short
// ASCII strings without NUL must be exactly their units. The zero-terminated
// creation sees the units up to the first zero. The runtime handles its own SIGSEGV and SIGBUS, so the
// runner starts this target with -handle_segv=0 -handle_bus=0.
// Built with VELKA_SCRIPTING_STRING_SEEDS it is instead the seed writer:
//   VelkaScriptingStringSeeds <dir>
#include "Fuzz/SeedFiles.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef VELKA_SCRIPTING_STRING_SEEDS
namespace
{
// The text's UTF-16 units, low byte first.
bool Write(const std::string& dir, int n, const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text)
    {
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>(unit >> 8);
    }
    return WriteSeedFile(dir, "seed-" + std::to_string(n), bytes);
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::u16string seeds[] = {
        u"",
        u"an ascii string of 32 characters",
        std::u16string(256, u'a'),
        std::u16string(257, u'b'),
        u"caf\u00e9 \u65e5\u672c\u8a9e",
        u"emoji \U0001F600 pair",
        std::u16string(u"lone \xd800 high") + u" and \xdc00 low",
        u"\x7f\x80\xff\x100",
    };
    bool ok = true;
    int n = 0;
    for (const std::u16string& seed : seeds)
        ok &= Write(argv[1], n++, seed);
    return ok ? 0 : 1;
}
#else
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr size_t kMaxUnits = 600;
TemporaryFolder* s_Folder = nullptr;

[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "ScriptingStringFuzzer: %s\n", what);
    abort();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_Folder = new TemporaryFolder("velka-string-fuzz");
    const std::string data = s_Folder->PathOf("Data");
    std::string error;
    if (!WriteMonoDataFolder(data, {}, &error))
        Fail(error.c_str());
    const std::vector<VelkaStr> folders = {MonoManagedFolder(data).c_str(), MonoFolder(data).c_str()};
    const char* argv[] = {"velka-string-fuzzer"};
    if (!LoadMonoRuntime(folders, MonoConfigFolder(data).c_str(), GetMonoLibraryPath(MonoFolder(data).c_str()), 1, argv))
        Fail("the runtime did not start");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char16_t> units;
    bool hasNul = false;
    for (size_t i = 0; i + 1 < size && units.size() < kMaxUnits; i += 2)
    {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        hasNul = hasNul || unit == 0;
        units.push_back(unit);
    }
    const int count = static_cast<int>(units.size());
    units.push_back(0);

    bool ascii = true;
    for (int i = 0; i < count; ++i)
        ascii = ascii && units[i] <= 127;
    if (IsUTF16Ascii(units.data(), count) != ascii)
        Fail("IsUTF16Ascii disagrees with the units");
    std::vector<char> narrowed(count + 1, '\x01');
    const bool copied = CopyUTF16ToAscii(narrowed.data(), units.data(), count);
    if (copied != ascii)
        Fail("CopyUTF16ToAscii's answer disagrees with the units");
    for (int i = 0; i < count && units[i] <= 127; ++i)
        if (narrowed[i] != static_cast<char>(units[i]))
            Fail("CopyUTF16ToAscii copied a unit wrongly");
    if (narrowed[count] != '\x01')
        Fail("CopyUTF16ToAscii wrote past the units");

    MonoString* managed = monoapi::mono_string_new_utf16(monoapi::mono_domain_get(), units.data(), count);
    if (managed == nullptr || scripting_string_length(managed) != count ||
        std::memcmp(scripting_string_chars(managed), units.data(), count * sizeof(char16_t)) != 0)
        Fail("the managed string does not hold the units");
    const int terminated = static_cast<int>(std::char_traits<char16_t>::length(units.data()));
    MonoString* fromTerminated = scripting_string_from_utf16(units.data());
    if (fromTerminated == nullptr || scripting_string_length(fromTerminated) != terminated ||
        std::memcmp(scripting_string_chars(fromTerminated), units.data(), terminated * sizeof(char16_t)) != 0)
        Fail("the string made from zero-terminated units does not hold them");

    const VelkaStr converted = scripting_cpp_string_for(managed);
    char* runtime = monoapi::mono_string_to_utf8(managed);
    const std::string expected = runtime != nullptr ? runtime : "";
    if (runtime != nullptr)
        monoapi::g_free(runtime);
    if (std::string(converted.c_str(), converted.size()) != expected)
        Fail("scripting_cpp_string_for differs from the runtime's conversion");
    if (ascii && !hasNul && count <= 256 && converted.size() != static_cast<size_t>(count))
        Fail("a short ASCII string lost units");
    return 0;
}
#endif
