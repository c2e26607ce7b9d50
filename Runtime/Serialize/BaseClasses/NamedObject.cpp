/*
 * Supplies NamedObject's class registration, its transfer entry points per stream kind and the
 * name setter.
 */
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

#include <cstring>

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(NamedObject)

IMPLEMENT_OBJECT_SERIALIZE_KIND(NamedObject, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(NamedObject, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(NamedObject, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(NamedObject, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(NamedObject, StreamedBinaryWrite<false>)
// A name holds no references, and names are never written byte-swapped.
void NamedObject::VirtualRedirectTransfer(RemapPPtrTransfer&) {}
void NamedObject::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}

void NamedObject::SetName(const char* name)
{
    // Setting the same text again stops here and leaves the stored string alone. The name must not
    // be null, since strcmp reads it.
    if (strcmp(m_Name.c_str(), name) == 0)
        return;
    m_Name.Assign(name, GetMemoryLabel());
}
