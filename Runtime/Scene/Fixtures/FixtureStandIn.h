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
