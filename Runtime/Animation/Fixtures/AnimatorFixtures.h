#pragma once
// Test data for the Animator component (class 95): the Behaviour head (its
// game object a local ID of the same file, or none), then its fields as a
// stored version holds them: version 3 with "m_UpdateMode", or version 2
// with the old bool "m_AnimatePhysics" after "m_LinearVelocityBlending".
// The avatar and controller are local IDs of the same file (0: none). Used
// by the animation tests and the serialized-file fuzz seeds.
// Threading: one fixture per thread; the written classes need not be registered.
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredAnimator
{
    int version = 3;
    SInt64 gameObject = 0;
    bool enabled = true;
    SInt64 avatar = 0;
    SInt64 controller = 0;
    int cullingMode = 0;
    int updateMode = 0; // version 3 only
    bool applyRootMotion = false;
    bool linearVelocityBlending = false;
    bool animatePhysics = false; // version 2 only
    bool hasTransformHierarchy = true;
    bool allowConstantClipSamplingOptimization = true;
};

// Appends the component under localID to a file being written.
void AddAnimatorToDescription(SerializedFileDescription& description, const StoredAnimator& animator, SInt64 localID);
