#pragma once
// The managed records the animator and the controller playable both answer
// scripts with: AnimatorControllerParameter objects and AnimatorClipInfo
// values (the clip's instance ID and its weight). Null while the engine
// assembly's classes are not known.
// Threading: main thread.
#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

struct AnimatorControllerParameter;

MonoArray* AnimatorParametersToScripting(const std::vector<AnimatorControllerParameter>& parameters);
// Pairs of clip instance ID and weight.
MonoArray* AnimatorClipInfosToScripting(const std::vector<std::pair<int, float>>& clips);
// False when a value is not finite; the first such call of the process logs
// a warning. Script setters store nothing then, so no NaN reaches the
// evaluation.
bool AnimationScriptValuesFinite(std::initializer_list<float> values);
