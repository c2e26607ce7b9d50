#include "Platform/Windows/Fixtures/AnimatorApiGame.h"

#include "Platform/Windows/Fixtures/SkinnedAnimatorGame.h"

namespace animatorapigame
{
// Beside the demo's own local IDs and the other games'; stored after the
// behaviour that names it, so the load must read it first.
constexpr int64_t kAnimatorApiShowScript = 15300;
} // namespace animatorapigame

std::vector<int64_t> AnimatorApiGameScriptIDs() { return {animatorapigame::kAnimatorApiShowScript}; }

void AddAnimatorApiGame(SceneFileFixture& fixture)
{
    AddSkinnedAnimatorScene(fixture, animatorapigame::kAnimatorApiShowScript, "AnimatorApiShow");
}
