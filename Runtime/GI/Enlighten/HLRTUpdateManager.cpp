// The engine's update manager and the light conversion; see HLRTUpdateManager.h.
#include "Runtime/GI/Enlighten/HLRTUpdateManager.h"

#include <cmath>
#include <new>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

// Builds the update manager and its systems in memory from the runtime's own allocator, and turns
// engine lights into the runtime's input lights. A system takes the owner that is set at the
// moment it is created, so SetOwner has to come first. For lights, ConvertLightToInputLight
// gathers plain values and a pose, and ConvertLightValuesToInputLight does the arithmetic. The
// converted lights share one falloff table.
Enlighten::CpuSystem* HLRTUpdateManager::CreateSystem()
{
    void* memory = Geo::GeoAlignedMalloc(sizeof(AtlasedSystem), 8, "AtlasedSystem");
    return memory != nullptr ? new (memory) AtlasedSystem(m_Owner) : nullptr;
}

HLRTUpdateManager* CreateHLRTUpdateManager(const Enlighten::UpdateManagerWorkerProperties& properties)
{
    void* memory = Geo::GeoAlignedMalloc(sizeof(HLRTUpdateManager), 8, "HLRTManager (properties)");
    return memory != nullptr ? new (memory) HLRTUpdateManager(properties, nullptr) : nullptr;
}

const Enlighten::LightFalloffTable* GetLightFalloffTable()
{
    // The same curve as the light attenuation texture, so bounced light
    // fades like direct light.
    static const Enlighten::LightFalloffTable table = [] {
        Enlighten::LightFalloffTable t;
        Enlighten::FillLightFalloffTable(t, &LightAttenuateNormalized);
        return t;
    }();
    // The table is filled once, on the first call, and lives until the program ends, so the
    // pointer stored in an input light stays valid.
    return &table;
}

bool ConvertLightValuesToInputLight(const GILightValues& light, const Vector3f& position, const Quaternionf& rotation,
                                    Enlighten::InputLight& out)
{
    switch (light.type)
    {
    case kLightSpot: out.m_Type = Enlighten::kInputLightSpot; break;
    case kLightPoint: out.m_Type = Enlighten::kInputLightPoint; break;
    case kLightDirectional: out.m_Type = Enlighten::kInputLightDirectional; break;
    default: out.m_Type = Enlighten::kInputLightInvalid; return false;
    }
    if (light.bounceIntensity == 0.0f)
        return false;
    out.m_Position[0] = position.x;
    out.m_Position[1] = position.y;
    out.m_Position[2] = position.z;
    out.m_Position[3] = 1.0f;
    // A point light has no facing and gets a zero direction; the other kinds take the +Z axis
    // turned by the rotation.
    const Vector3f forward =
        out.m_Type == Enlighten::kInputLightPoint ? Vector3f(0.0f, 0.0f, 0.0f) : RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    out.m_Direction[0] = forward.x;
    out.m_Direction[1] = forward.y;
    out.m_Direction[2] = forward.z;
    out.m_Direction[3] = 0.0f;
    const ColorRGBAf& base = light.color;
    const float channels[4] = {base.r, base.g, base.b, base.a};
    float scaled[4];
    for (int c = 0; c < 4; ++c)
    {
        // Both factors are applied before the conversion to linear, which is a curve, so scaling
        // afterwards would give a different colour. A channel of 0.5 at intensity 2 and bounce 1
        // enters the conversion as 1.0.
        const float withIntensity = float(double(channels[c]) * double(light.intensity));
        scaled[c] = float(double(withIntensity) * double(light.bounceIntensity));
    }
    const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(scaled[0], scaled[1], scaled[2], scaled[3]));
    out.m_Colour[0] = linear.r;
    out.m_Colour[1] = linear.g;
    out.m_Colour[2] = linear.b;
    out.m_Colour[3] = linear.a;
    out.m_Unused = 0.0f;
    out.m_Range = light.range;
    if (out.m_Type == Enlighten::kInputLightSpot)
    {
        constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
        // Degrees to radians: 90 gives about 1.571.
        out.m_SpotAngle = float(double(light.spotAngle) / 360.0 * kTwoPi);
        // The inner cone narrows the tangent of the half angle, not the angle itself. For 90
        // degrees the half is 45, its tangent is 1, and 2 * atan(0.71875) gives about 1.246
        // radians, or 71.4 degrees.
        const float half = light.spotAngle * 0.5f;
        const float s = float(float(double(half) / 360.0) * float(kTwoPi));
        const float t = std::tan(s);
        const float scaledTan = 0.71875f * t;
        out.m_InnerSpotAngle = 2.0f * std::atan(scaledTan);
    }
    else
    {
        // Written for the other kinds too, so a reused out does not keep the angles of an earlier
        // spot light.
        out.m_SpotAngle = 0.0f;
        out.m_InnerSpotAngle = 0.0f;
    }
    out.m_FalloffTable = GetLightFalloffTable();
    return true;
}

bool ConvertLightToInputLight(const Light& light, Enlighten::InputLight& out)
{
    GILightValues values;
    values.type = light.GetType();
    values.color = light.GetColor();
    values.intensity = light.GetIntensity();
    values.bounceIntensity = light.GetBounceIntensity();
    values.range = light.GetRange();
    values.spotAngle = light.GetSpotAngle();
    // These stand when the light has no game object or no transform: the origin, facing +Z.
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity();
    if (Velka::GameObject* go = light.GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
        {
            position = transform->GetPosition();
            rotation = transform->GetRotation();
        }
    return ConvertLightValuesToInputLight(values, position, rotation, out);
}
