#pragma once
// What the object model asks of the persistent manager: on-demand loads,
// availability, unpersisting destroyed objects and the remapper's
// conversions. The persistent manager answers while it exists; before (and
// in tests without a double) nothing is loadable.
// Threading: installed and removed on the main thread while no other thread
// uses the object model; the operations keep the manager's own lock rules
// (its locks are taken before the global object lock).
#include "Runtime/Serialize/BaseClasses/LocalSerializedObjectIdentifier.h"

class Object;

enum UnpersistMode : int
{
    kDontDestroyFromFile = 0, // forget the ID only
    kDestroyFromFile = 1,     // also record the local ID as destroyed in its file
};

class IPersistentManager
{
public:
    virtual ~IPersistentManager() {}

    // The object already loaded, loaded from its file now, or null (not in
    // any open file, or a read while an object is being read).
    virtual Object* ReadObject(int instanceID) = 0;
    // The same from any thread, under the manager's locks.
    virtual Object* ReadObjectThreaded(int instanceID) = 0;
    // The object produced and completely read for the ID on a loading thread
    // but not yet activated, else null.
    virtual Object* FindCompletedQueuedObject(int instanceID) = 0;
    // Whether the object can be read from an open serialized file.
    virtual bool IsObjectAvailable(int instanceID) = 0;
    virtual void MakeObjectUnpersistent(int instanceID, UnpersistMode mode) = 0;
    virtual void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier) = 0;
    virtual int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) = 0;
};

// The stand-in when one is set, else the persistent manager (null before it
// exists and after it is gone).
IPersistentManager* GetIPersistentManager();
// Puts a stand-in in the persistent manager's place (the fixture writer's
// reference writer, test doubles); null removes it. Returns the previous one.
IPersistentManager* SetIPersistentManagerStandIn(IPersistentManager* standIn);
