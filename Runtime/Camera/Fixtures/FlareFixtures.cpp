/*
 * Fills flares, halos and projectors from a seed and stores them in a file description. The
 * fillers work on an object the caller supplies. The adding functions hand a filler, as a lambda,
 * to one shared template that produces the object, fills it, writes it out and destroys it. The
 * two layer types pass an empty lambda and are stored as produced.
 */
#include "Runtime/Camera/Fixtures/FlareFixtures.h"

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

void FillFixtureLensFlare(LensFlare& flare, int seed)
{
    flare.Reset();
    // Leaving here also keeps seed 0 away from the division by s below.
    if (seed == 0)
        return;
    const float s = float(seed);
    flare.SetFlareID(FixtureReference(1, 60 + seed));
    flare.SetColor(ColorRGBAf(0.5f, 1.0f / s, 0.25f, 0.75f));
    flare.SetBrightness(0.5f * s);
    flare.SetFadeSpeed(2.0f + s);
    // The low four bits are already set, so seeds 1 to 15 all give 0x00F0000F; seed 16 gives
    // 0x00F0001F.
    flare.SetIgnoreLayers(0x00F0000Fu | uint32_t(seed));
    flare.SetDirectional(seed % 2 == 1);
}

void FillFixtureFlare(Flare& flare, int seed)
{
    flare.SetName("flare");
    // Multiples of 3 store a null texture; seed 4 names local ID 74 of file 1.
    flare.SetTexture(PPtr<Texture>(seed % 3 == 0 ? 0 : FixtureReference(1, 70 + seed)));
    flare.SetTextureLayout(seed % 6);
    // Emptied first, so that filling the same flare again replaces its elements instead of adding
    // to them. Seed 0 leaves the list empty.
    flare.GetElements().clear();
    flare.SetUseFog(seed % 2 == 0);
    for (int i = 0; i < seed; ++i)
    {
        FlareElement e;
        e.m_ImageIndex = uint32_t(seed + i);
        e.m_Position = 0.25f * float(i) - 0.5f;
        e.m_Size = 1.0f + float(seed);
        e.m_Color = ColorRGBAf(0.25f, 0.5f, 1.0f / float(i + 1), 0.75f);
        // Three bits of i drive three flags, so eight elements show every combination. For i = 5
        // the light colour is on, rotation off and zoom off.
        e.m_UseLightColor = (i & 1) != 0;
        e.m_Rotate = (i & 2) != 0;
        e.m_Zoom = (i & 4) == 0;
        e.m_Fade = (i % 3) != 0;
        flare.GetElements().push_back(e);
    }
}

namespace
{
template<class T, class Fill>
void AddFilled(SerializedFileDescription& description, SInt64 localID, int classID, Fill fill)
{
    auto* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    fill(*object);
    // Must come before the delete, since it reads the live object.
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}
} // namespace

void AddFixtureLensFlare(SerializedFileDescription& description, SInt64 localID, int seed)
{
    AddFilled<LensFlare>(description, localID, CLASS_ID(LensFlare), [seed](LensFlare& f) { FillFixtureLensFlare(f, seed); });
}

void AddFixtureFlare(SerializedFileDescription& description, SInt64 localID, int seed)
{
    AddFilled<Flare>(description, localID, CLASS_ID(Flare), [seed](Flare& f) { FillFixtureFlare(f, seed); });
}

void AddFixtureFlareLayer(SerializedFileDescription& description, SInt64 localID)
{
    AddFilled<FlareLayer>(description, localID, CLASS_ID(FlareLayer), [](FlareLayer&) {});
}

void FillFixtureHalo(Halo& halo, int seed)
{
    halo.Reset();
    if (seed == 0)
        return;
    // Each channel wraps at 256: seed 254 gives 254, 255, 0, 1.
    halo.SetColor(ColorRGBA32(uint8_t(seed), uint8_t(seed + 1), uint8_t(seed + 2), uint8_t(seed + 3)));
    halo.SetSize(0.5f * float(seed));
}

void AddFixtureHalo(SerializedFileDescription& description, SInt64 localID, int seed)
{
    AddFilled<Halo>(description, localID, CLASS_ID(Halo), [seed](Halo& h) { FillFixtureHalo(h, seed); });
}

void AddFixtureHaloLayer(SerializedFileDescription& description, SInt64 localID)
{
    AddFilled<HaloLayer>(description, localID, CLASS_ID(HaloLayer), [](HaloLayer&) {});
}

void FillFixtureProjector(Projector& projector, int seed)
{
    projector.Reset();
    if (seed == 0)
        return;
    projector.SetOrthographic(seed % 2 == 1);
    projector.SetNearClipPlane(float(seed));
    // Seed 3 puts both planes at 3, an empty depth range; seed 4 gives 4 and 40.
    projector.SetFarClipPlane(seed % 2 == 1 ? float(seed) : float(seed) * 10.0f);
    projector.SetFieldOfView(30.0f + float(seed));
    projector.SetAspectRatio(1.5f);
    projector.SetOrthographicSize(0.5f * float(seed));
    projector.SetIgnoreLayers(uint32_t(seed) << 4);
    projector.SetMaterial(PPtr<Velka::Material>(FixtureReference(1, 80 + seed)));
}

void AddFixtureProjector(SerializedFileDescription& description, SInt64 localID, int seed)
{
    AddFilled<Projector>(description, localID, CLASS_ID(Projector), [seed](Projector& p) { FillFixtureProjector(p, seed); });
}
