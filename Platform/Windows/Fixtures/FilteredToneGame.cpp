#include "Platform/Windows/Fixtures/FilteredToneGame.h"

#include "Platform/Windows/Fixtures/AudioMixerGame.h"

// A named namespace: the unity build joins this file with the demo's writers.
namespace filteredtonegame
{
constexpr int64_t kToneScript = 15400;
constexpr int64_t kEars = 15410;
constexpr int64_t kSpeaker = 15420;
constexpr int64_t kMixer = 15440;
constexpr int64_t kGroups = 15450;
constexpr int64_t kSnapshots = 15460;
} // namespace filteredtonegame

std::vector<int64_t> FilteredToneGameScriptIDs() { return {filteredtonegame::kToneScript}; }

void AddFilteredToneGame(SceneFileFixture& fixture)
{
    using namespace filteredtonegame;
    AddMixerToneScene(fixture, {kToneScript, kEars, kSpeaker, kMixer, kGroups, kSnapshots}, "FilteredTone");
}
