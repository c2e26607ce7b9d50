/*
 * Expands the macro that supplies EditorExtension's class registration code.
 */
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"

IMPLEMENT_REGISTER_CLASS(EditorExtension)
