#include "Runtime/Serialize/BaseClasses/ObjectMessageName.h"

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

VelkaStr DescribeObjectForMessage(const Object& object)
{
    const char* name = object.GetName();
    if (name != nullptr && name[0] != 0)
        return Format("%s '%s'", object.GetClassName(), name);
    return Format("unnamed %s, instance id %d", object.GetClassName(), object.GetInstanceID());
}
