#pragma once
// A game with one object holding a Cloth (its reset settings, no skinned
// renderer) and the "ClothProbe" script, which sets the cloth's properties
// from a script, logs what it reads back ("ClothProbe: ..."), then quits.
// Threading: one writer per process at a time. The cloth class must be
// registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> ClothGameScriptIDs();
void AddClothGame(SceneFileFixture& fixture);
