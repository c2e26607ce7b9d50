/*
 * Holds the one process-wide hook table; setting it replaces every entry.
 */
#include "Runtime/Animation/AnimationHooks.h"

namespace
{
AnimationHooks s_Hooks;
}

const AnimationHooks& GetAnimationHooks() { return s_Hooks; }
void SetAnimationHooks(const AnimationHooks& hooks) { s_Hooks = hooks; }
