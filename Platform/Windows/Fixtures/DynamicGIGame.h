#pragma once
// A game whose scene names realtime GI data in a format this player does
// not read, with a "GIReader" script that sets DynamicGI.indirectScale and
// updateThreshold in its first frame, calls UpdateEnvironment, logs the
// values it reads back and quits. The foreign data files lie in the scene's
// GI folder ("GI/mainData": the first scene is the rest of "mainData").
// Threading: one writer per process at a time. The real lightmap settings
// class must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <string>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> DynamicGIGameScriptIDs();
// The named system's data hash as 32 lower-case hex digits.
std::string DynamicGIGameSystemHashText();
void AddDynamicGIGame(SceneFileFixture& fixture);
// Writes the named system's data files, filled with foreign bytes, below
// dataFolder/GI/mainData; false on failure.
bool WriteDynamicGIGameForeignData(const std::string& dataFolder);
