/*
 * Expands the class registration and serialization macros for PreloadData once.
 */
#include "Runtime/Files/Loading/PreloadData.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(PreloadData)
IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
