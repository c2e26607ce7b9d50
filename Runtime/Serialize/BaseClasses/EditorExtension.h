#pragma once
// EditorExtension: the base of game objects, components and named objects in
// the class table. It adds nothing to Object.
#include "Runtime/Serialize/BaseClasses/Object.h"

class EditorExtension : public Object
{
    REGISTER_DERIVED_CLASS(EditorExtension, Object)
public:
    EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};

void RegisterClass_EditorExtension();
