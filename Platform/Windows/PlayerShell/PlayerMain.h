#pragma once
// The player's life on the main thread: core services, command line, data
// folder, log, scripting runtime, the two engine phases, the window, the
// first scene, the message loop and the shutdown. Every start-up failure
// ends in winutils::DisplayErrorMessagesAndQuit (exit code 1).
//
// Threading: main thread only. SIGINT and SIGTERM post WM_CLOSE to the
// player's window through the Win32 layer's signal-safe wake-up, so a quit
// from the terminal takes the normal path; they also raise the external quit
// request, which ends a long simulation inside the frame first.
#include <span>

#include "External/Win32/WinTypes.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/HookTable.h"

class AsyncOperation;

// The program entry forwards here. The text argument is not read: options
// come from argc/argv (kept for the life of the process).
extern "C" __attribute__((visibility("default"))) int PlayerWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine,
                                                                    int showCommand, int argc, char** argv);

void InitializeCoreServices();
void CleanupCoreServices();

// The start-up's answers in the tables below: a fatal exit flushes and
// closes the log first.
std::span<const HookRow> PlayerMainHookRows();

// Computed once by FindDataFolder; empty when none was found.
const VelkaStr& GetDataFolder();
// name + "_Data", "DataSource", "Data" next to the executable: the first
// that holds a file "mainData"; empty when none does.
VelkaStr FindDataFolder();
// The data folder's "Mono" joined with "x86_64" or "x86" when that is a
// folder, else "Mono" itself.
VelkaStr GetMonoFolder();
// "nolog": empty; else "logfile"'s value or the data folder's
// "output_log.txt", replaced by a non-empty VELKA_LOG_FILE.
VelkaStr GetLogFilePath(const VelkaStr& dataFolder);
// The crash handler's call once it has copied the log in use (none with
// "nolog") into the crash folder: the crash line on the console.
void CopyLogToCrashFolder(const char* crashFolder);

bool PlayerInitEngineNoGraphics(const VelkaStr& dataFolder);
bool PlayerInitEngineGraphics();
// The manager table filled from the loaded objects, the initialise-on-load
// methods marked to run before the scene load, the first scene loaded
// synchronously (or, with a VR device that shows its splash, that splash
// started, which loads it), then the methods marked to run after it.
void StartFirstScene();
// The "-screen-width", "-screen-height", "-screen-quality" and
// "-screen-fullscreen" values given, written to the preferences for good.
void WriteCommandLineScreenPreferences();
// The quality level applied again, then the stored (or default) size and
// mode switched to; the desktop size for a first full-screen start when
// the settings ask for the native resolution.
bool ApplyStartupResolution();
// The scene manager's loaded scene and the time manager's clocks reset,
// then the rest of "mainData" loaded as the first scene with its shared
// assets "sharedassets0.assets". Synchronous: loaded on return, null.
// Asynchronous: queued to the preload manager; the caller owns the one
// reference of the operation returned.
AsyncOperation* LoadFirstScene(bool asynchronous);
// Destroys the graphics device after the quit (asked for when none was
// accepted yet); runs once.
void ShutdownPlayer();
