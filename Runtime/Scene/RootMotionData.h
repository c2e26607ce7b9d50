#pragma once
// The record an animator sends with "OnAnimatorMoveBuiltin" (message data
// type 100006): the root's motion of one update. The receiver that applies
// it sets handled, so that nothing else applies it again.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition{0, 0, 0};
    Quaternionf deltaRotation{0, 0, 0, 1};
    float gravityWeight = 0.0f;
    bool didApply = false;
};
