#pragma once
// Test data for the legacy particle classes: an ellipsoid or mesh emitter,
// an animator, a renderer or a world collider, written as object 1 of a
// serialized file of either byte order, with or without type trees. The
// component is set up by the test and written as it stands (values outside
// every repair too). Version 1 writes the older layouts: the emitters'
// velocity scale 40 times larger, and the renderer's single tile count in
// place of its sheet settings. Used by the particle tests and fuzz seeds.
// Threading: one fixture per thread; the component's class must be
// registered. Errors: other classes or versions give an empty file.
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

namespace Velka
{
class Component;
}

SerializedFileDescription MakeLegacyParticleFile(Velka::Component& component, int version, bool bigEndian, bool typeTrees);
