#pragma once
// The managed records the animator and the controller playable both answer
// scripts with: AnimatorControllerParameter objects and AnimatorClipInfo
// values (the clip's wrapper and its weight). Null while the engine
// assembly's classes are not known.
// Threading: main thread.
#include <utility>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

struct AnimatorControllerParameter;

MonoArray* AnimatorParametersToScripting(const std::vector<AnimatorControllerParameter>& parameters);
// Pairs of clip instance ID and weight.
MonoArray* AnimatorClipInfosToScripting(const std::vector<std::pair<int, float>>& clips);
