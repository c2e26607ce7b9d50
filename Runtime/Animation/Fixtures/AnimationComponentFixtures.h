#pragma once
// Test data for the legacy Animation component (class 111): the Behaviour
// head (its game object a local ID of the same file, or none), then its fields as a stored version holds
// them: version 3 with "m_CullingType" (any stored value, 2 and 3
// included), or version 2 with the bool "m_AnimateOnlyIfVisible" and,
// optionally, a later "m_CullingType". Its clips are local IDs of the same
// file. Used by the animation tests and the serialized-file fuzz seeds.
// Threading: one fixture per thread; the written classes need not be registered.
#include <vector>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredAnimationComponent
{
    int version = 3;
    SInt64 gameObject = 0; // local ID in the same file, 0 none
    bool enabled = true;
    SInt64 defaultClip = 0; // local ID in the same file, 0 none
    std::vector<SInt64> clips;
    int wrapMode = 0;
    bool playAutomatically = true;
    bool animatePhysics = false;
    bool writeCullingType = true;
    int cullingType = 0;
    bool animateOnlyIfVisible = false; // version 2 only
};

// Appends the component under localID to a file being written.
void AddAnimationComponentToDescription(SerializedFileDescription& description, const StoredAnimationComponent& component, SInt64 localID);
