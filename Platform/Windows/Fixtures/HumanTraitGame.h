#pragma once
// A game that asks the humanoid tables from a script: "TraitReader" holds
// the "HumanTraitReader" script, which in its first frame logs
// "HumanTraitReader: muscle 42 <name> bone of muscle 25 <bone> max of muscle
// 39 <degrees> …" and quits.
// Threading: one writer per process at a time.
#include <cstdint>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> HumanTraitGameScriptIDs();
void AddHumanTraitGame(SceneFileFixture& fixture);
