#pragma once
// The test game loaded outside the test runner, for the fuzz targets and
// benchmarks of script fields: the object model (the scripting and scene
// classes real, the rest of the class table plain objects), the runtime from
// a data folder made under folder, and "mainData" loaded the way the player
// loads it. Once per process, on the thread that becomes the main thread;
// false with a reason when a step fails.
#include <string>

bool StartScriptFieldGame(const std::string& folder, std::string* error);
