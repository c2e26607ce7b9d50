#pragma once
// The avatar steps around the core evaluation that move the avatar's root
// and keep the feet planted: applying root motion, the feet pivot and the
// foot goals with their stabilisation. A paused frame (delta time 0) skips
// everything measured per second (foot speeds, the pivot update, foot
// stabilisation) and keeps the previous pivot. Steps that need a human do
// nothing for a generic avatar. Job threads, one animator's blobs per job;
// nothing allocates.
#include "Runtime/Animator/blobs/AvatarRuntime.h"

// The motion output's root delta: translation a * w, rotation about b by |b| * w.
math::xform MotionOutputRootDelta(const MotionOutput& output);

void AvatarApplyRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                           AvatarWorkspace& workspace);
void AvatarFeetPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                     AvatarOutput& output);
// Goal 0 for the left foot, 1 for the right.
void AvatarFootGoal(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                    AvatarOutput& output);
