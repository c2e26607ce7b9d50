#pragma once
// The base of the fixture writers' stand-ins: a fixture class that answers
// the class ID the writer sets on it, so that one stand-in type writes the
// objects of several classes. Same threading and error rules as Object.
#include "Runtime/Serialize/Fixtures/FixtureClass.h"

template<class Derived>
class StandIn : public FixtureClass<Derived>
{
public:
    StandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<Derived>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(classID); }
    int classID = 0;
};

// The meta flag the fields of the settings managers are written with.
inline constexpr TransferMetaFlags kSettingsFlags = TransferMetaFlags(0x800);

// A stand-in written as an object of classID; not registered with the object model.
template<class T>
T* MakeStandIn(int classID)
{
    T* object = static_cast<T*>(T::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    object->classID = classID;
    Object::CalculateCachedClassID(object);
    return object;
}

// A reference to another object of the same file, written by local ID as a
// reference of the type *TypeName ("PPtr<GameObject>", ...).
template<const char* const* TypeName>
struct LocalReferenceOf
{
    SInt64 localID;
    static const char* GetTypeString() { return *TypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int fileID = 0;
        SInt64 pathID = localID;
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};
