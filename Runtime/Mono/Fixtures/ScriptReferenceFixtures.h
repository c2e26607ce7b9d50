#pragma once
// Test data for script-field references between objects of one scene file:
// the link scene, three root game objects each with a Transform and a script
// component, stored in local-ID order, so that the "linker" behaviour names
// objects the loader reads before it and after it:
//   4 "zero"   (Transform 5, Linked 6)   unreferenced
//   10 "first" (Transform 11, Linked 12)  referenced, read before the linker
//   20 "linker" (Transform 21, Linker 22)
//   30 "last"  (Transform 31, Linked 32)  referenced, read after the linker
// Linker.later = 31, root = 11, other = 32, earlier = 12, parts = {11, 31,
// 32, 12}. Scripts of the test game's "Fields" namespace at 1 and 2.
// Threading: one description per thread. Classes 1, 4, 114 and 115 must be
// registered.
#include "Runtime/Mono/Fixtures/ScriptFieldFixtures.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredMonoBehaviour;

namespace LinkScene
{
inline constexpr SInt64 kLinkerScript = 1;
inline constexpr SInt64 kLinkedScript = 2;
inline constexpr SInt64 kZero = 4;
inline constexpr SInt64 kFirst = 10;
inline constexpr SInt64 kLinker = 20;
inline constexpr SInt64 kLast = 30;
// A game object's transform and behaviour follow it.
inline constexpr SInt64 TransformOf(SInt64 gameObject) { return gameObject + 1; }
inline constexpr SInt64 BehaviourOf(SInt64 gameObject) { return gameObject + 2; }
}

// withReferences false: the same scene with every reference field null.
// scriptsLast: the scripts stored after every object instead (at
// kLinkerScriptLast and kLinkedScriptLast), so each behaviour is reached
// before its script.
namespace LinkScene
{
inline constexpr SInt64 kLinkerScriptLast = 40;
inline constexpr SInt64 kLinkedScriptLast = 41;
}
void WriteLinkScene(SerializeByteArray& out, bool bigEndian, bool typeTrees, bool withReferences, bool scriptsLast = false);

// One game object, "linker" (kLinker), whose behaviour names a script the
// file lacks (kMissingScript) but stores the Linker's fields: read without
// a class, it reads fewer bytes than it stores.
namespace LinkScene
{
inline constexpr SInt64 kMissingScript = 3;
}
void WriteMissingScriptScene(SerializeByteArray& out, bool typeTrees);

// Appends a behaviour whose stored bytes are its own fields, then the script
// fields of a field writer's file (from fieldsStart on); its type is the
// field writer's under typeID (negative: a script type), added once.
void AddBehaviourWithScriptFields(SerializedFileDescription& description, const StoredMonoBehaviour& behaviour,
                                  const ScriptFieldFile& fields, SInt32 typeID);
