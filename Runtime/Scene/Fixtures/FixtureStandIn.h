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
