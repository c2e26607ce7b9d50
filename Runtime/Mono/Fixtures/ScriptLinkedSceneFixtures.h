#pragma once
// Test data for scenes of script components whose fields refer to the
// scene's objects: a game object "holder" with a Transform, a "Target"
// behaviour and a "LinkHolder" behaviour (test game namespace "Fields") whose
// fields hold the Transform directly, both objects inside a nested
// [Serializable] "Link" and in a list of them. Written through stand-ins
// with the engine's stored forms, never through the scripting bridge.
// Threading: one description per thread. Classes 1, 4, 114 and 115 must be
// registered.
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

namespace LinkedScene
{
inline constexpr SInt64 kGameObject = 10;
inline constexpr SInt64 kTransform = 11;
inline constexpr SInt64 kTarget = 12;
inline constexpr SInt64 kLinked = 13;
inline constexpr SInt64 kTargetScript = 3;
inline constexpr SInt64 kLinkedScript = 4;
// What the Linked behaviour stores: place = Transform; link = {Transform,
// Target, kLinkWeight}; links = [{Transform, Target, 1}, {none, Target, 2}];
// tail = kTail.
inline constexpr SInt32 kLinkWeight = 7;
inline constexpr SInt32 kTail = 99;
}

SerializedFileDescription MakeLinkedScene(bool bigEndian, bool typeTrees);
