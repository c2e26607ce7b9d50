/*
 * Holds the environment settings of a scene, the setters that keep dependent state in step with
 * them, and the template code that reads and writes them. Most setters store a value and at once
 * run the matching apply or update method. Transfer instead fills the fields directly, upgrades
 * data of older versions on the way and sends nothing, so AwakeFromLoad has to follow it. Getters
 * that return an object pointer can give null.
 */
#pragma once
// RenderSettings (class 104): a scene's fog, ambient light, skybox,
// default reflection, halo and flare settings and its sun. Fog values and
// keywords reach the device whenever a fog setting changes; the ambient
// colours when a render loop asks (SetupAmbient); the final ambient probe
// is rebuilt whenever an ambient setting changes.
// Threading: main thread only.
// Ownership: every texture, material and light is referenced, never owned.
// Errors: references that do not resolve count as none; no messages.
#include <cstdint>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

// Tag types like this one give PPtr a type string and a class ID, so a reference can be stored by
// instance ID without the real class being included here.
struct MaterialRef
{
    static const char* GetPPtrTypeString() { return "PPtr<Material>"; }
    static constexpr int GetClassIDStatic() { return 21; }
};
struct CubemapRef
{
    static const char* GetPPtrTypeString() { return "PPtr<Cubemap>"; }
    static constexpr int GetClassIDStatic() { return 89; }
};
struct Texture2DRef
{
    static const char* GetPPtrTypeString() { return "PPtr<Texture2D>"; }
    static constexpr int GetClassIDStatic() { return 28; }
};

// Where the default reflection goes (tests listen; the reflection-probe
// manager will when it exists). Null: nobody listens.
using DefaultReflectionSink = void (*)(int cubemapInstanceID, float intensity);
void SetDefaultReflectionSinkForTests(DefaultReflectionSink sink);

class RenderSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(RenderSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // The numbers are stored in scene data through m_AmbientMode, so changing one would alter the
    // meaning of existing scenes. UpdateFinalAmbientProbe tests for skybox, flat and custom; any
    // other number, such as 2, is lit from the three colours like trilight.
    enum AmbientMode
    {
        kAmbientSkybox = 0,
        kAmbientTrilight = 1,
        kAmbientFlat = 3,
        kAmbientCustom = 4,
    };
    // Plain choices, not bits to combine: kUpdateAll is 0, and 1 | 2 = 3 would refresh nothing.
    enum LightsUpdateType
    {
        kUpdateAll = 0,
        kUpdateHalos = 1,
        kUpdateFlares = 2,
    };

    RenderSettings(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    int GetAmbientMode() const { return m_AmbientMode; }
    const SphericalHarmonicsL2& GetFinalAmbientProbe() const { return m_FinalAmbientProbe; }
    // The stored probe for the active colour space, without the intensity that the final probe
    // includes.
    const SphericalHarmonicsL2& GetAmbientProbe() const;
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    bool GetUseFog() const { return m_Fog; }
    int GetFogMode() const { return m_FogMode; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    int GetSkyboxMaterialInstanceID() const { return m_SkyboxMaterial.GetInstanceID(); }
    Object* GetSkyboxMaterial() const;
    Texture* GetDefaultSpotCookie() const;
    int GetSpotCookieInstanceID() const { return m_SpotCookie.GetInstanceID(); }
    int GetCustomReflectionInstanceID() const { return m_CustomReflection.GetInstanceID(); }
    int GetGeneratedSkyboxReflectionInstanceID() const { return m_GeneratedSkyboxReflection.GetInstanceID(); }
    bool IsAmbientFromSkybox() const;
    Light* GetSun() const;
    ColorRGBAf GetFlatAmbientColor() const;
    ColorRGBAf GetFFAmbientDeviceColor() const;
    float CalcFogFactor(float distance) const;

    // Like the other fog setters, this sends the whole fog state again, so changing several values
    // in a row repeats that work.
    void SetFogColor(const ColorRGBAf& c)
    {
        m_FogColor = c;
        ApplyFogParams();
    }
    void SetUseFog(bool fog)
    {
        m_Fog = fog;
        ApplyFogParams();
    }
    // Does the same as SetUseFog, sending included.
    void SetUseFogNoDirty(bool fog) { SetUseFog(fog); }
    void SetFogMode(int mode)
    {
        m_FogMode = mode;
        ApplyFogParams();
    }
    void SetFogDensity(float d)
    {
        m_FogDensity = d;
        ApplyFogParams();
    }
    // The start is not compared with the end here. ApplyFogParams handles a range near zero
    // without dividing, and CheckConsistency moves the end when it next runs.
    void SetLinearFogStart(float v)
    {
        m_LinearFogStart = v;
        ApplyFogParams();
    }
    void SetLinearFogEnd(float v)
    {
        m_LinearFogEnd = v;
        ApplyFogParams();
    }
    void SetAmbientSkyColor(const ColorRGBAf& c)
    {
        m_AmbientSkyColor = c;
        UpdateFinalAmbientProbe();
    }
    void SetAmbientEquatorColor(const ColorRGBAf& c)
    {
        m_AmbientEquatorColor = c;
        UpdateFinalAmbientProbe();
    }
    void SetAmbientGroundColor(const ColorRGBAf& c)
    {
        m_AmbientGroundColor = c;
        UpdateFinalAmbientProbe();
    }
    // Switches between light that is already stored; it does not project the sky, which is the
    // work of CalculateAmbientProbeFromSkybox.
    void SetAmbientMode(int mode)
    {
        m_AmbientMode = mode;
        UpdateFinalAmbientProbe();
    }
    void SetAmbientIntensity(float v)
    {
        m_AmbientIntensity = v;
        UpdateFinalAmbientProbe();
    }
    void SetAmbientLightOld(const ColorRGBAf& c);
    void SetAmbientProbe(const SphericalHarmonicsL2& linear, const SphericalHarmonicsL2& gamma);
    // One probe serves both colour spaces, so its values are used unconverted whichever is active.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe) { SetAmbientProbe(probe, probe); }
    // Stored first, then clamped to the range 1 to 5: 9 becomes 5 and 0 becomes 1. The check runs
    // over the fog, halo and resolution fields as well, so values set earlier may be corrected
    // too.
    void SetReflectionBounces(int v)
    {
        m_ReflectionBounces = v;
        CheckConsistency();
    }
    void SetDefaultReflectionResolution(int v)
    {
        m_DefaultReflectionResolution = v;
        CheckConsistency();
    }
    void SetDefaultReflectionMode(int mode)
    {
        m_DefaultReflectionMode = mode;
        UpdateDefaultReflection();
    }
    // Kept even while the mode is 0; the sink is then given the generated cubemap's ID again.
    void SetCustomReflection(int cubemapInstanceID)
    {
        m_CustomReflection.SetInstanceID(cubemapInstanceID);
        UpdateDefaultReflection();
    }
    void SetGeneratedSkyboxReflection(int cubemapInstanceID);
    void SetReflectionIntensity(float v);
    void SetHaloStrength(float v)
    {
        m_HaloStrength = v;
        ApplyLightChanges(kUpdateHalos);
    }
    void SetFlareStrength(float v)
    {
        m_FlareStrength = v;
        ApplyLightChanges(kUpdateFlares);
    }
    void SetFlareFadeSpeed(float v)
    {
        m_FlareFadeSpeed = v;
        ApplyLightChanges(kUpdateFlares);
    }
    void SetSkyboxMaterial(int materialInstanceID);
    // Cookies are refreshed by kUpdateAll alone, so halos and flares are redone as well.
    void SetSpotCookieInstanceID(int instanceID)
    {
        m_SpotCookie.SetInstanceID(instanceID);
        ApplyLightChanges(kUpdateAll);
    }

    void ApplyFogParams() const;
    void SetupAmbient() const;
    void UpdateFinalAmbientProbe();
    // Skybox ambient with a sky: both stored probes projected from the sky
    // (zero when the projection fails); otherwise only the final probe is
    // rebuilt.
    void CalculateAmbientProbeFromSkybox();
    void UpdateDefaultReflection() const;
    void CleanupGeneratedSkyboxReflection(const char*);
    void ApplyLightChanges(int type) const;
    void ApplyHaloTexture() const;

private:
    void ConvertOldData(int storedVersion);
    template<class TransferFunction>
    void TransferOldAmbient(TransferFunction& transfer);

    bool m_Fog;
    ColorRGBAf m_FogColor;
    int m_FogMode;
    float m_FogDensity;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    // Gamma colours without the intensity. Flat ambient reads the sky colour alone.
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    float m_AmbientIntensity;
    int m_AmbientMode;
    PPtr<MaterialRef> m_SkyboxMaterial;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    PPtr<Texture2DRef> m_HaloTexture;
    PPtr<Texture2DRef> m_SpotCookie;
    int m_DefaultReflectionMode;
    int m_DefaultReflectionResolution;
    int m_ReflectionBounces;
    float m_ReflectionIntensity;
    PPtr<CubemapRef> m_CustomReflection;
    // Ambient light for linear and for gamma projects; SetAmbientProbe replaces this probe and the
    // next together.
    SphericalHarmonicsL2 m_AmbientProbe;
    SphericalHarmonicsL2 m_AmbientProbeInGamma;
    // The default reflection while its mode is 0.
    PPtr<CubemapRef> m_GeneratedSkyboxReflection;
    // Optional: when it gives no light, GetSun searches for one.
    PPtr<Light> m_Sun;
    // Derived and not transferred, so it must be rebuilt after a load and after a change to
    // anything it is computed from.
    SphericalHarmonicsL2 m_FinalAmbientProbe;
};

void RegisterClass_RenderSettings();
RenderSettings& GetRenderSettings();
RenderSettings* GetRenderSettingsPtr();

// Version 1 data has one ambient colour and no mode. The colour fills all three fields and the
// mode becomes flat, which is why Transfer does not read a mode for that version.
template<class TransferFunction>
void RenderSettings::TransferOldAmbient(TransferFunction& transfer)
{
    ColorRGBAf ambient = m_AmbientSkyColor;
    LightColorField field{ambient};
    transfer.Transfer(field, "m_AmbientLight");
    m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
    m_AmbientMode = kAmbientFlat;
}

// The same calls serve reading and writing, so a change to their order, names or types alters the
// stored form and needs a new version number with a step for older data.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Fog, "m_Fog", TransferMetaFlags(0x800));
    transfer.Align();
    LightColorField fogColor{m_FogColor};
    transfer.Transfer(fogColor, "m_FogColor", TransferMetaFlags(0x800));
    transfer.Transfer(m_FogMode, "m_FogMode", TransferMetaFlags(0x800));
    transfer.Transfer(m_FogDensity, "m_FogDensity", TransferMetaFlags(0x800));
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", TransferMetaFlags(0x800));
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", TransferMetaFlags(0x800));
    const bool version1 = transfer.IsVersionSmallerOrEqual(1);
    if (version1)
        TransferOldAmbient(transfer);
    else
    {
        LightColorField sky{m_AmbientSkyColor}, equator{m_AmbientEquatorColor}, ground{m_AmbientGroundColor};
        transfer.Transfer(sky, "m_AmbientSkyColor");
        transfer.Transfer(equator, "m_AmbientEquatorColor");
        transfer.Transfer(ground, "m_AmbientGroundColor");
    }
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    if (!version1)
        transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", TransferMetaFlags(0x800));
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", TransferMetaFlags(0x800));
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    const bool version2 = transfer.IsVersionSmallerOrEqual(2);
    if (!version2)
        transfer.Transfer(m_AmbientProbeInGamma, "m_AmbientProbeInGamma");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", TransferMetaFlags(0x800));
    transfer.Transfer(m_Sun, "m_Sun");
    // Data up to version 2 has one probe, which then serves both colour spaces. The copy must
    // follow the read of m_AmbientProbe.
    if (version2)
        m_AmbientProbeInGamma = m_AmbientProbe;
    // Flat data of versions 2 to 4 has its colour taken from the equator field, because flat
    // ambient reads the sky colour. The mode must have been read before this test.
    if (transfer.IsVersionSmallerOrEqual(4) && !version1 && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    // Comes last because the conversion works on the mode and both intensities read above. It runs
    // for versions 1 to 5, and the argument does not affect the result.
    if (transfer.IsVersionSmallerOrEqual(5))
        ConvertOldData(5);
}
