#pragma once
// PPtr<T>: a typed reference to an engine object held as its instance ID.
// Dereferencing finds the object in the instance-ID map and, for a positive
// ID that is not there, asks the persistent manager to load it.
// Threading: dereference on the main thread (no lock is taken).
// Errors: an ID that names no object, or an object that is not a T (a corrupt
// or hostile file), dereferences to null.
#include <cstdint>

#include "Runtime/Serialize/BaseClasses/LocalSerializedObjectIdentifier.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

// Null for 0 and for negative IDs; otherwise the persistent manager's
// on-demand read (null while no manager is installed).
Object* ReadObjectFromPersistentManager(int instanceID);

// The PPtr dereference without the class check: 0 gives null, then the map,
// then the on-demand read for positive IDs.
Object* InstanceIDToObjectUnchecked(int instanceID);

// The object when it derives from classID, else null.
Object* CheckedObjectOfClass(Object* object, int classID);

// threaded false: the PPtr dereference. threaded true: the persistent
// manager's thread-safe read.
Object* InstanceIDToObject(int instanceID, bool threaded);
Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool threaded);
bool IsObjectLoadedOrLoadable(int instanceID);

// Conversions through the persistent manager's remapper; both give 0 while
// no manager is installed or the remapper does not know the object.
void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier);
void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& instanceID);

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    PPtr(int instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object ? object->GetInstanceID() : 0;
        return *this;
    }

    // Type name of the field in type trees.
    static const char* GetTypeString() { return T::GetPPtrTypeString(); }

    // Every transfer kind implements TransferPPtr (int& instanceID): it visits
    // "m_FileID" ("int") and "m_PathID" ("SInt64") and converts between the
    // stored pair and the instance ID (through the remapper when the data
    // lives in a file); the remap transfer asks its functor instead.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID);
    }

    operator T*() const
    {
        if (m_InstanceID == 0)
            return nullptr;
        Object* object = InstanceIDToObjectUnchecked(m_InstanceID);
        if constexpr (T::GetClassIDStatic() != 0)
            object = CheckedObjectOfClass(object, T::GetClassIDStatic());
        return static_cast<T*>(object);
    }
    T* operator->() const { return *this; }
    T& operator*() const { return *static_cast<T*>(*this); }

    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator!=(const PPtr& a, const PPtr& b) { return a.m_InstanceID != b.m_InstanceID; }
    friend bool operator<(const PPtr& a, const PPtr& b) { return a.m_InstanceID < b.m_InstanceID; }

private:
    int32_t m_InstanceID;
};
