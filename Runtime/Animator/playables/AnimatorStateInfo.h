#pragma once
// The state record that state queries answer and clip events carry, laid
// out like the managed struct. Plain data, any thread.
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

// Shared with the managed structs.
struct AnimatorStateInfo
{
    SInt32 nameHash = 0;
    SInt32 pathHash = 0;
    SInt32 fullPathHash = 0;
    float normalizedTime = 0;
    float length = 0;
    float speed = 0;
    float speedMultiplier = 0;
    SInt32 tagHash = 0;
    SInt32 loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36);
