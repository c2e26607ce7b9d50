#pragma once
// The start-up the scripting benchmarks share: the runtime started from a
// data folder laid out under a temporary folder, the object model (the
// scripting classes real, every other class ID an abstract stand-in, the
// scene classes real when asked for) and the test game's "mainData" loaded
// the way the player loads it. Every step aborts with a message on failure:
// a benchmark without its game measures nothing.
#include <initializer_list>
#include <string>

class MonoManager;

[[noreturn]] void FailMonoBenchmark(const char* what);

// Writes the runtime's data folder under data and starts the runtime with
// argv (program name first). With managedAssemblies, the test game's
// "Managed" folder is written as well and the native library hooks are set.
void StartMonoBenchmarkRuntime(const std::string& data, std::initializer_list<const char*> argv, bool managedAssemblies = true);

struct MonoBenchmarkClasses
{
    // GameObject, Component, Transform, Behaviour and MonoBehaviour real,
    // with their messages; the calling thread becomes the main thread.
    bool scene = false;
    // Registered, produced and set in the manager context.
    bool delayedCallManager = false;
};

// Registers the classes, then makes the manager context, the file system and
// the persistent manager.
void SetUpMonoBenchmarkObjectModel(const MonoBenchmarkClasses& classes);

// Writes the test game's "mainData" into data, makes data the current folder
// and loads the global managers from it with the MonoManager; the load's
// wall time goes to loadSeconds when given.
MonoManager& LoadMonoBenchmarkMainData(const std::string& data, double* loadSeconds = nullptr);
