#pragma once
// A transform's world placement (position, rotation, lossy scale) in the
// form the avatar evaluation takes it (main thread: reads the transform
// hierarchy), and the optimised humanoid's model pose.
#include <cstdint>

#include "Runtime/Animator/Runtime/XForm.h"

class Transform;
struct Skeleton;
struct SkeletonPose;
struct SkeletonNodeValueSlots;
struct ValueArray;

namespace animatorcomponent
{
math::xform TransformX(const Transform& transform);
// An optimised humanoid's model pose: local holds the human steps' local
// pose and takes the other nodes from values; global is then made from it.
// Any thread: reads and writes only what it is given.
void HumanLocalPoseToGlobal(const Skeleton& skeleton, const SkeletonPose& fallback, const ValueArray& values,
                            const SkeletonNodeValueSlots* slots, const int32_t* humanReverseIndex, SkeletonPose& local,
                            SkeletonPose& global);
} // namespace animatorcomponent
