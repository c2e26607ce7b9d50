#include "Platform/Windows/Fixtures/AnimatorApiGame.h"

#include "Platform/Windows/Fixtures/SkinnedAnimatorGame.h"

namespace animatorapigame
{
// Beside the demo's own local IDs and the other games' (a script ID of
// 15300 left the behaviour without its script in the player).
constexpr int64_t kAnimatorApiShowScript = 4970;
} // namespace animatorapigame

std::vector<int64_t> AnimatorApiGameScriptIDs() { return {animatorapigame::kAnimatorApiShowScript}; }

void AddAnimatorApiGame(SceneFileFixture& fixture)
{
    AddSkinnedAnimatorScene(fixture, animatorapigame::kAnimatorApiShowScript, "AnimatorApiShow");
}
