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
