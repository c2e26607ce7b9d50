// Reads fuzzed stored sprites through the native and the byte-swapping
// streamed readers and the read-by-name reader, wakes them, then reads their
// render data, bounds and UV rectangles and feeds their own vertices back
// through the checked geometry override, where the sanitizers see any index
// the load let through. Aborts when the render data's counts disagree with
// its arrays. Stored sprite renderers go through the same readers and are
// asked for their geometry and colour.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name; 3 to 5 the
// same for a sprite renderer), then the stored bytes. Built with VELKA_SPRITE_SEEDS it is instead the seed writer:
//   VelkaSpriteSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FixtureSeeds.h"
#include "Fuzz/FuzzedObjectRead.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"

namespace
{
void Start() { StartObjectModel({&RegisterClass_Sprite, &RegisterClass_Renderer, &RegisterClass_SpriteRenderer}); }

Sprite* NewSprite()
{
    auto* sprite = static_cast<Sprite*>(Object::Produce(CLASS_ID(Sprite), 0, kMemBaseObject, kObjectCreationLocked));
    sprite->Reset();
    return sprite;
}

SpriteRenderer* NewRenderer()
{
    return static_cast<SpriteRenderer*>(Object::Produce(CLASS_ID(SpriteRenderer), 0, kMemBaseObject, kObjectCreationLocked));
}
} // namespace

#ifdef VELKA_SPRITE_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        // Without a texture the quad is built all the same; every rotation, packed and not.
        for (uint32_t rotation = 0; rotation < 6; ++rotation)
        {
            Sprite* sprite = NewSprite();
            sprite->Initialize(nullptr, Rectf(2, 3, 40, 20), Vector2f(0.5f, 0.25f), 100, 1, kSpriteMeshTypeFullRect, Vector4f(1, 2, 3, 4));
            sprite->SetName("Seed");
            sprite->GetRDForTests().settingsRaw |= (rotation % 2) | (rotation << 2);
            WriteFixtureSeeds(corpus, "sprite-", *sprite);
            DestroySingleObject(sprite);
        }
        SpriteRenderer* renderer = NewRenderer();
        renderer->SetColor(ColorRGBAf(1, 0.5f, 0.25f, 0.75f));
        renderer->SetSpriteReferenceForTests(PPtr<Sprite>(12345));
        WriteFixtureSeeds(corpus, "sprite-renderer-", *renderer, 3);
        DestroySingleObject(renderer);
    });
}
#else
namespace
{
struct FuzzState
{
    TypeTree currentTree;
    TypeTree rendererTree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        Sprite* sprite = NewSprite();
        BuildTypeTree(*sprite, currentTree, kDontRequireAllMetaFlags);
        DestroySingleObject(sprite);
        SpriteRenderer* renderer = NewRenderer();
        BuildTypeTree(*renderer, rendererTree, kDontRequireAllMetaFlags);
        DestroySingleObject(renderer);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    if (data[0] % 6 >= 3)
    {
        SpriteRenderer* renderer = NewRenderer();
        FuzzReadEveryWay(*renderer, state->rendererTree, data, size);
        uint32_t indices = 0, vertices = 0;
        const bool drawable = renderer->GetGeometrySize(indices, vertices);
        volatile float sink = renderer->GetColor().r + renderer->GetColor().a + float(drawable) + float(indices + vertices);
        (void)sink;
        DestroySingleObject(renderer);
        return 0;
    }
    Sprite* sprite = NewSprite();
    FuzzReadEveryWay(*sprite, state->currentTree, data, size);
    sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
    const SpriteRenderData view = sprite->GetRenderData();
    if (view.vertexCount != sprite->GetRD().vertices.size() || view.indexCount != sprite->GetRD().indices.size())
        abort();
    volatile float sink =
        sprite->GetBounds().GetExtent().x + sprite->GetPadding().z + sprite->GetInnerUVs().w + sprite->GetTextureRectPivot().x;
    (void)sink;
    std::vector<Vector2f> points;
    for (const SpriteVertex& v : sprite->GetRD().vertices)
        points.push_back(Vector2f(v.pos.x, v.pos.y));
    const std::vector<uint16_t> indices = sprite->GetRD().indices;
    sprite->OverrideGeometry(points.data(), points.size(), indices.data(), indices.size());
    DestroySingleObject(sprite);
    return 0;
}
#endif
