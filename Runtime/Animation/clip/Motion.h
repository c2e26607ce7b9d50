#pragma once
// Motion (class 207, abstract): everything a state machine can play. It keeps
// the list of objects that depend on it (controllers and animators link
// their lists here) and answers the speed and loop queries that the
// animator and scripts ask. Main thread only, like every object.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/UserList.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

class Motion : public NamedObject
{
    REGISTER_DERIVED_CLASS(Motion, NamedObject)
public:
    Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this) {}

    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;
    // Links the dependent object's list with this motion's.
    virtual void AddObjectUser(UserList& user) { m_UserList.AddUser(user); }

    UserList& GetUserList() { return m_UserList; }

protected:
    ~Motion() override = default;

    UserList m_UserList;
};

void RegisterClass_Motion();
