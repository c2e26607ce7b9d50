#pragma once
// A transform's world placement (position, rotation, lossy scale) in the
// form the avatar evaluation takes it.
// Threading: main thread (reads the transform hierarchy).
#include "Runtime/Animator/Runtime/XForm.h"

class Transform;

namespace animatorcomponent
{
math::xform TransformX(const Transform& transform);
} // namespace animatorcomponent
