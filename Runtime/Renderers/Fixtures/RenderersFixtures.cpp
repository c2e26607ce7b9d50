/*
 * Builds billboard, line and trail objects whose fields follow from a small seed, and adds them to
 * a serialized file description. The Fill functions work on an object the caller owns. The Add
 * functions produce a temporary object, fill it, write it into the description and delete it
 * again, in that order. The same seed gives the same fields, so a test can compare a loaded object
 * with a freshly filled one.
 */
#include "Runtime/Renderers/Fixtures/RenderersFixtures.h"

#include <cmath>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

void FillFixtureBillboardAsset(BillboardAsset& asset, int seed)
{
    asset.Reset();
    asset.SetName("billboard");
    if (seed == 0)
        return;
    const float s = float(seed);
    asset.SetWidth(2.0f + s);
    asset.SetBottom(-0.25f * s);
    asset.SetHeight(3.0f * s);
    std::vector<Vector4f> rects;
    std::vector<uint8_t> rotated;
    // Cuts the width into equal strips. Seed 2 gives rectangles starting at 0 and 0.5, each 0.5
    // wide, with the second flagged as rotated.
    for (int i = 0; i < seed; ++i)
    {
        rects.emplace_back(float(i) / s, 0.5f, 1.0f / s, 0.5f);
        rotated.push_back(uint8_t(i % 2));
    }
    asset.SetImages(rects, rotated);
    // A fan around the centre: seed + 2 rim points.
    std::vector<Vector2f> vertices{Vector2f(0.5f, 0.5f)};
    std::vector<uint16_t> indices;
    const int rim = seed + 2;
    // Each step adds one rim point and one triangle from the centre, vertex 0. The modulo closes
    // the fan: seed 2 has 4 rim points, and its last triangle is 0, 4, 1.
    for (int i = 0; i < rim; ++i)
    {
        const float a = 6.2831855f * float(i) / float(rim);
        vertices.emplace_back(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
        indices.push_back(0);
        indices.push_back(uint16_t(1 + i));
        indices.push_back(uint16_t(1 + (i + 1) % rim));
    }
    asset.SetGeometry(vertices, indices);
    asset.SetMaterial(PPtr<Velka::Material>(FixtureReference(1, 80 + seed)));
}

void AddFixtureBillboardAsset(SerializedFileDescription& description, SInt64 localID, int seed)
{
    auto* asset =
        static_cast<BillboardAsset*>(Object::Produce(CLASS_ID(BillboardAsset), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(asset);
    FillFixtureBillboardAsset(*asset, seed);
    AddObjectToDescription(description, *asset, localID);
    DeleteObjectUnlocked(asset);
}

namespace
{
// Produces an object with its class ID cached and its fields reset. The caller must delete it with
// DeleteObjectUnlocked.
template<class T>
T* ProduceForFile()
{
    auto* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    object->Reset();
    return object;
}
} // namespace

void FillFixtureLineRenderer(LineRenderer& line, int seed)
{
    // The count comes first, since the loop sets positions up to index seed + 1. For seed 1 the
    // last of 3 points is (2, 0.5, -0.5).
    line.SetVertexCount(seed + 2);
    for (int i = 0; i < seed + 2; ++i)
        line.SetPosition(i, Vector3f(float(i), float(seed) * 0.5f, -float(i) * 0.25f));
    line.SetWidth(0.25f * float(seed + 1), 1.5f);
    line.SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0.5f, 1, float(seed % 2)));
    line.SetUseWorldSpace(seed % 2 == 0);
    // The setters queue it for an update it will not get here.
    line.UpdateManagerState(false);
}

void AddFixtureLineRenderer(SerializedFileDescription& description, SInt64 localID, int seed)
{
    auto* line = ProduceForFile<LineRenderer>();
    FillFixtureLineRenderer(*line, seed);
    AddObjectToDescription(description, *line, localID);
    DeleteObjectUnlocked(line);
}

void FillFixtureTrailRenderer(TrailRenderer& trail, int seed)
{
    trail.SetTime(0.5f * float(seed + 1));
    trail.SetStartWidth(2.0f);
    trail.SetEndWidth(0.25f * float(seed));
    // The modulo keeps the index between 0 and 4 for seeds from 0 up: seed 7 changes colour 2 and
    // leaves the others as they were.
    trail.GetColors()[seed % 5] = ColorRGBA32(uint8_t(seed), 20, 30, 40);
    trail.SetMinVertexDistance(0.05f * float(seed + 1));
    trail.SetAutodestruct(seed % 2 == 1);
}

void AddFixtureTrailRenderer(SerializedFileDescription& description, SInt64 localID, int seed)
{
    auto* trail = ProduceForFile<TrailRenderer>();
    FillFixtureTrailRenderer(*trail, seed);
    AddObjectToDescription(description, *trail, localID);
    DeleteObjectUnlocked(trail);
}

void AddFixtureBillboardRenderer(SerializedFileDescription& description, SInt64 localID, SInt64 assetLocalID)
{
    auto* renderer = ProduceForFile<BillboardRenderer>();
    // SetBillboard would go on to resolve the reference in this process, while the asset is meant
    // to be found in the file once that is loaded.
    renderer->SetBillboardReferenceForFiles(PPtr<BillboardAsset>(FixtureReference(0, assetLocalID)));
    AddObjectToDescription(description, *renderer, localID);
    DeleteObjectUnlocked(renderer);
}
