#pragma once
// The player's command line: hands the argument vector to the command-line
// service and turns the player's options into start-up settings. Options
// match in any letter case; a value is the first argument after the option.
//
// Threading: main thread, once at start-up (tests and the fuzz target call
// it again; each call starts from the defaults). Ownership: argv must live
// for the whole process (the service keeps it). Errors: a bad number reads
// as 0; a "cleanedLogFile" that cannot be opened is warned about and ignored.

// Start values; -1 means "not given".
struct PlayerStartupSettings
{
    int screenWidth = -1;  // taken when >= 300
    int screenHeight = -1; // taken when >= 200
    int qualityLevel = -1; // taken when > 0
    int fullscreen = -1;   // any integer, when the option has a value
    int d3d9Adapter = 0;
    int d3d11Adapter = 0;
    int d3d12Adapter = 0;
    int d3d11Gpu = 0;
    int d3d12Gpu = 0;
    int selectedMonitor = -1; // "monitor" N selects N - 1
    bool multiDisplay = false;
    bool popupWindow = false;
    bool batchMode = false;
};

PlayerStartupSettings& GetPlayerStartupSettings();

// False only when "single-instance" finds another instance (exit 0).
// "dbgbreak" raises SIGTRAP before any other option is read.
bool ParseCommandLine(int argc, const char* const* argv);
