// The procfs/sysfs/etc text parsers of the system information and of the
// crash report: the first byte picks the parser, the rest is the text
// (zero-terminated, as the readers hand it over). Built with
// VELKA_SYSTEM_INFO_SEEDS it is instead the seed writer:
//   VelkaSystemInfoSeeds <dir>
#include "Fuzz/SeedFiles.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef VELKA_SYSTEM_INFO_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    // The selector byte is joined on as its own one-character string. Inside one literal,
    // "\0processor" would convert to an empty string, and "\36.1.0" would be read as the octal
    // escape \36 followed by ".1.0". Selectors 0 to 6 must stay in step with the switch in the
    // fuzz entry point.
    const std::vector<std::string> seeds = {
        std::string(1, '\0') + "processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\nmodel name\t:  Test  CPU @ 3.20GHz \n\n"
                               "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 1\nmodel name\t: Test CPU\n",
        std::string(1, '\1') + "MemTotal:       8388608 kB\nMemFree:         123456 kB\nMemAvailable:    234567 kB\n"
                               "SwapTotal:       0 kB\nSwapFree:        0 kB\n",
        std::string(1, '\2') + "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 \\\"bookworm\\\"\"\nID=debian\n",
        std::string(1, '\3') + "6.1.0-18-amd64\n",
        std::string(1, '\4') + "55d0c0a00000-55d0c0a2b000 r--p 00000000 08:01 1234567   /usr/bin/game\n"
                               "7ffd1c000000-7ffd1c021000 rw-p 00000000 00:00 0          [stack]\n"
                               "7f00000a0000-7f00000b0000 r-xp 0001f000 fd:00 42 /lib/with space (deleted)\n",
        std::string(1, '\5') + "Name:\tgame\nTracerPid:\t4242\nVmSize:\t  123456 kB\n",
        std::string(1, '\6') + "de_CH.UTF-8",
    };
    int n = 0;
    for (const std::string& seed : seeds)
    {
        // Files are numbered in list order, so seed4 holds the text for selector 4.
        if (!WriteSeedFile(argv[1], "seed" + std::to_string(n++), seed))
            return 1;
    }
    return 0;
}
#else
#include "Platform/Windows/PlatformServices/CrashHandler/CrashReport.h"
#include "Runtime/Core/Utilities/SystemInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The copy supplies the terminator that the raw input lacks. A one-byte input gives an empty
    // text, and a zero inside the input ends the text early for parsers that take only t.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* t = text.c_str();
    // The modulus must equal the number of cases: byte 9 gives 2, the os-release parser. Results
    // are dropped, so only a crash or a sanitizer report fails a run.
    switch (data[0] % 7)
    {
    case 0:
        systeminfo::CountPhysicalCores(t);
        systeminfo::ProcessorNameFromCpuInfo(t);
        // Gets the whole text rather than the name found above, so it also meets newlines and
        // other fields.
        systeminfo::CleanProcessorName(t);
        break;
    case 1:
        systeminfo::PhysicalMemoryMBFromMemInfo(t);
        velka::KilobyteFieldInBytes(t, "MemAvailable:");
        break;
    case 2: systeminfo::PrettyNameFromOSRelease(t); break;
    case 3:
    {
        int version[3];
        systeminfo::ParseKernelRelease(t, version);
        break;
    }
    case 4:
    {
        // Every line, and the raw bytes (zeros included) as one line.
        velka::MapsLine line;
        // With <= an empty text still yields one empty line, and "a\n" yields "a" and then an
        // empty line at start 2.
        for (size_t start = 0; start <= text.size();)
        {
            size_t end = text.find('\n', start);
            // An unterminated last line runs to the end of the text; start then becomes size + 1
            // and ends the loop.
            if (end == std::string::npos)
                end = text.size();
            velka::ParseMapsLine(text.data() + start, end - start, line);
            start = end + 1;
        }
        velka::ParseMapsLine(text.data(), text.size(), line);
        break;
    }
    case 5:
        velka::TracerPidFromStatus(t);
        velka::KilobyteFieldInBytes(t, "VmSize:");
        break;
    case 6: systeminfo::SystemLanguageFromLocale(t); break;
    }
    return 0;
}
#endif
