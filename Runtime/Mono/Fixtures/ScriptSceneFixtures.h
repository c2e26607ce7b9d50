#pragma once
// Test data for script components: MonoBehaviours in their stored layout
// (owner, m_Enabled, m_Script, m_Name) written through a stand-in, and the
// callback scene of the script-component tests and the player run: game
// objects with behaviours whose m_Script names script assets of the test
// game's "Callbacks" namespace, a disabled behaviour, an inactive game
// object and behaviours whose script is missing (a class the assembly lacks,
// and a reference the file cannot resolve).
// Threading: one description per thread. Classes 1, 4, 114 and 115 must be
// registered (their names head the type trees).
#include <string>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

class SceneFileFixture;

struct StoredMonoBehaviour
{
    SInt64 localID = 0;
    SInt64 gameObject = 0; // 0: none (a stand-alone script object)
    bool enabled = true;
    SInt64 script = 0; // local ID in the same file; 0 for none
    VelkaStr name;
};

// The behaviour's script is named in the object table too (its script types).
void AddMonoBehaviourToDescription(SerializedFileDescription& description, const StoredMonoBehaviour& behaviour);
// The index of a script in the description's script types, added if new.
SInt16 ScriptTypeIndexFor(SerializedFileDescription& description, LocalSerializedObjectIdentifier script);

// The local IDs of the callback scene.
namespace CallbackScene
{
inline constexpr SInt64 kRecorderScript = 1;
inline constexpr SInt64 kMainAndStartScript = 2;
inline constexpr SInt64 kMissingClassScript = 3;
inline constexpr SInt64 kFirst = 10; // "first": Recorder
inline constexpr SInt64 kFirstRecorder = 12;
inline constexpr SInt64 kSecond = 20; // "second": disabled Recorder, MainAndStart
inline constexpr SInt64 kSecondRecorder = 22;
inline constexpr SInt64 kSecondMain = 23;
inline constexpr SInt64 kSleeper = 30; // "sleeper", inactive: Recorder
inline constexpr SInt64 kSleeperRecorder = 32;
inline constexpr SInt64 kLost = 40; // "lost": missing class, unresolvable script
inline constexpr SInt64 kLostMissingClass = 42;
inline constexpr SInt64 kLostUnresolved = 43;
}
// The callback scene's objects into a scene fixture.
void AddCallbackScene(SceneFileFixture& fixture);
void WriteCallbackScene(SerializeByteArray& out, bool bigEndian, bool typeTrees);
