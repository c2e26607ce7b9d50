#pragma once
// How a message names the object it is about, so that a reader can find it:
// its class and name ("Texture2D 'bricks'"), or for an object without a name
// its class and instance id ("unnamed Mesh, instance id 12").
// Threading: any thread that may read the object's name.
#include "Runtime/Core/Containers/VelkaStr.h"

class Object;

VelkaStr DescribeObjectForMessage(const Object& object);
