/*
 * Registers the component and gives it its defaults on Reset: a unit-sized volume centred on zero,
 * marked as a view volume.
 */
#include "Runtime/Camera/OcclusionArea.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(OcclusionArea)
IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea)

OcclusionArea::OcclusionArea(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

void OcclusionArea::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f(0, 0, 0);
    m_IsViewVolume = true;
}
