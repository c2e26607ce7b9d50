#pragma once
// Whole-object serialization helpers: the generated type tree of an object,
// in-memory writes and reads of one object, and copies between objects of one
// class. Main thread (objects are involved); errors are logged.
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class Object;
class TypeTree;
class AllowNameConversions;

class SafeBinaryRead;

// An object's redirects visit its fields; the root field "Base" of the
// class's name is opened here for the type tree and the tolerant reader.
// One redirect per kind of VELKA_TRANSFER_KINDS (Object.h). A class may give
// one kind a redirect of its own that opens its root node itself (the game
// object's per-kind redirects, the script component): it defines that one by
// hand, the rest with IMPLEMENT_OBJECT_SERIALIZE_KIND, or, on a FixtureClass,
// overrides just that one.
void BuildTypeTree(Object& object, TypeTree& tree, UInt32 flags);
// Reads object through transfer (already opened on the stored tree): an
// absent root reads nothing; a root stored under another type name goes
// through its converter when one is registered.
void SafeBinaryReadObject(Object& object, SafeBinaryRead& transfer);
void WriteObjectToBytes(Object& object, SerializeByteArray& output, UInt32 flags);
void ReadObjectFromBytes(Object& object, const SerializeByteArray& input, UInt32 flags);
void CopySerializedObject(Object& source, Object& destination);

// Registers the rename for every non-abstract class derived from typeName
// (the class itself unless abstract), each under its own class name.
void RegisterAllowNameConversionInDerivedTypes(const char* typeName, const char* oldName, const char* newName);
