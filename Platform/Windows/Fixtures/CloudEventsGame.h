#pragma once
// One game object "CloudEvents" whose script sends analytics events through
// a cloud service and quits (see Platform/Windows/DemoWriter/Scripts/
// CloudEventSender.cs for what it reads from its environment).
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> CloudEventsGameScriptIDs();
void AddCloudEventsGame(SceneFileFixture& fixture);
