#pragma once
// Renderers for serialized files, for tests, fuzz seeds and benchmarks: a
// concrete renderer under the mesh renderer's class ID (23) with no fields
// of its own, and a filler that sets every Renderer field from a seed.
// Main thread, like the object model.
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

class FixtureRenderer : public Renderer
{
public:
    FixtureRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(23); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode);
    void Render(int, const ChannelAssigns&) override {}
    // Any mode, 2 included, which only other subsystems set.
    void SetLightProbeMode(int mode) { m_LightProbeUsage = mode; }
};

// Registers Renderer (and Component below it when missing) and the fixture
// renderer; for StartObjectModel's class list.
void RegisterFixtureRendererClasses();

// Every serialized Renderer field set from seed (two materials, subset
// indices, a batch root and probe anchor reference, lightmap data,
// sorting, light probes on unless seed is a multiple of 5). The added
// renderers of odd seeds carry light probe mode 2.
void FillFixtureRenderer(Renderer& renderer, int seed);

// A filled fixture renderer added to the description under localID.
void AddFixtureRenderer(SerializedFileDescription& description, SInt64 localID, int seed);
