// Splits the input at zero bytes into an argument vector and hands it to the
// player's ParseCommandLine. Options that act on the machine ("dbgbreak"
// raises SIGTRAP, "cleanedLogFile" creates files, "single-instance" asks for
// other instances) are renamed before the parse. Built with
// VELKA_COMMAND_LINE_SEEDS it is instead the seed writer:
//   VelkaCommandLineSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"

#ifdef VELKA_COMMAND_LINE_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::vector<std::vector<std::string>> seeds = {
        {"Game", "-batchmode", "-nolog"},
        {"Game", "-screen-width", "1024", "-screen-height", "768", "-screen-quality", "3", "-screen-fullscreen", "1"},
        {"Game", "-SCREEN-WIDTH", "299", "-monitor", "1", "-adapter", "2", "-gpu", "-1"},
        {"Game", "-logfile", "log.txt", "-no-dialogs", "-popupwindow", "-multidisplay"},
        {"Game", "-screen-fullscreen", "-monitor", "0", "-silent-crashes"},
    };
    int n = 0;
    for (const auto& seed : seeds)
    {
        std::string bytes;
        for (const std::string& argument : seed)
            bytes += argument + '\0';
        if (!WriteSeedFile(argv[1], "seed" + std::to_string(n++), bytes))
            return 1;
    }
    return 0;
}
#else
namespace
{
// At most this many arguments: the parse is linear in them.
constexpr size_t kMaxArguments = 256;

void Defuse(std::string& argument)
{
    for (const char* option : {"-dbgbreak", "-cleanedLogFile", "-single-instance"})
        if (strcasecmp(argument.c_str(), option) == 0)
            argument = "-defused";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The command-line service keeps the vector until the next parse.
    static std::vector<std::string> arguments;
    static std::vector<const char*> argv;
    arguments.assign(1, "Game");
    std::string current;
    for (size_t i = 0; i < size && arguments.size() < kMaxArguments; ++i)
    {
        if (data[i] == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current += char(data[i]);
    }
    if (!current.empty() && arguments.size() < kMaxArguments)
        arguments.push_back(current);
    argv.clear();
    for (std::string& argument : arguments)
    {
        Defuse(argument);
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    ParseCommandLine(int(arguments.size()), argv.data());
    return 0;
}
#endif
