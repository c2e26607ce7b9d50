#pragma once
// The SpeedTree wind object: its stored parameter set (1,376 bytes, streamed
// as "SpeedTreeWind" with every float little-endian and 28 one-byte
// switches), the easing of strength and direction towards a wind input, the
// ten oscillation clocks and the fifteen four-float shader constants; and the
// property-block layout the tree renderers copy them into.
// Threading: one thread at a time per object (the wind manager's frame hook
// and the renderers' preparation run on the main thread).
// Ownership: the object holds no heap memory and may be copied byte for byte.
// Errors: none are reported; zero lengths, a zero global height, tiny clock
// rates and out-of-range strengths have defined results.
#include <cstddef>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class MaterialPropertyBlock;

inline constexpr int kWindCurveSamples = 10;
inline constexpr int kWindOscillationCount = 10;
inline constexpr int kWindOptionCount = 28;
inline constexpr int kWindShaderRows = 15;
inline constexpr int kWindShaderFloats = kWindShaderRows * 4;

// Curves hold ten samples over the effective strength: sample i at i / 9.
using WindCurve = float[kWindCurveSamples];

struct SBranchWindLevel
{
    WindCurve m_afDistance = {};
    WindCurve m_afDirectionAdherence = {};
    WindCurve m_afWhip = {};
    float m_fTurbulence = 0.3f;
    float m_fTwitch = 0.75f;
    float m_fTwitchFreqScale = 0.3f;

    static const char* GetTypeString() { return "SBranchWindLevel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SWindGroup
{
    WindCurve m_afRippleDistance = {};
    WindCurve m_afTumbleFlip = {};
    WindCurve m_afTumbleTwist = {};
    WindCurve m_afTumbleDirectionAdherence = {};
    WindCurve m_afTwitchThrow = {};
    float m_fTwitchSharpness = 20.0f;
    float m_fRollMaxScale = 1.0f;
    float m_fRollMinScale = 1.0f;
    float m_fRollSpeed = 0.3f;
    float m_fRollSeparation = 0.005f;
    float m_fLeewardScalar = 1.0f;

    static const char* GetTypeString() { return "SWindGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SParams
{
    float m_fStrengthResponse = 5.0f;
    float m_fDirectionResponse = 2.5f;
    float m_fAnchorOffset = 0.0f;
    float m_fAnchorDistanceScale = 1.0f;
    // Curve K drives clock K (global sway, branch levels 1 and 2, then
    // ripple, tumble and twitch of leaf groups 1 and 2, frond ripple).
    float m_afOscillation[kWindOscillationCount][kWindCurveSamples] = {};
    float m_fGlobalHeight = 50.0f;
    float m_fGlobalHeightExponent = 2.0f;
    WindCurve m_afGlobalDistance = {};
    WindCurve m_afGlobalDirectionAdherence = {};
    SBranchWindLevel BranchLevel1;
    SBranchWindLevel BranchLevel2;
    SWindGroup LeafGroup1;
    SWindGroup LeafGroup2;
    WindCurve m_afFrondRippleDistance = {};
    float m_fFrondRippleTile = 10.0f;
    float m_fFrondRippleLightingScalar = 1.0f;
    // Carried through loading and saving; nothing reads them.
    float m_fRollingNoiseSize = 0.005f;
    float m_fRollingNoiseTwist = 9.0f;
    float m_fRollingNoiseTurbulence = 32.0f;
    float m_fRollingNoisePeriod = 0.4f;
    float m_fRollingNoiseSpeed = 0.05f;
    float m_fRollingBranchFieldMin = 0.5f;
    float m_fRollingBranchLightingAdjust = 0.5f;
    float m_fRollingBranchVerticalOffset = -0.5f;
    float m_fRollingLeafRippleMin = 0.5f;
    float m_fRollingLeafTumbleMin = 0.5f;
    float m_fGustFrequency = 0.0f;
    float m_fGustStrengthMin = 0.5f;
    float m_fGustStrengthMax = 1.0f;
    float m_fGustDurationMin = 1.0f;
    float m_fGustDurationMax = 4.0f;
    float m_fGustRiseScalar = 1.0f;
    float m_fGustFallScalar = 1.0f;

    static const char* GetTypeString() { return "SParams"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The option switches, in stored order.
enum WindOption
{
    GLOBAL_WIND,
    GLOBAL_PRESERVE_SHAPE,
    BRANCH_SIMPLE_1,
    BRANCH_DIRECTIONAL_1,
    BRANCH_DIRECTIONAL_FROND_1,
    BRANCH_TURBULENCE_1,
    BRANCH_WHIP_1,
    BRANCH_OSC_COMPLEX_1,
    BRANCH_SIMPLE_2,
    BRANCH_DIRECTIONAL_2,
    BRANCH_DIRECTIONAL_FROND_2,
    BRANCH_TURBULENCE_2,
    BRANCH_WHIP_2,
    BRANCH_OSC_COMPLEX_2,
    LEAF_RIPPLE_VERTEX_NORMAL_1,
    LEAF_RIPPLE_COMPUTED_1,
    LEAF_TUMBLE_1,
    LEAF_TWITCH_1,
    LEAF_OCCLUSION_1,
    LEAF_RIPPLE_VERTEX_NORMAL_2,
    LEAF_RIPPLE_COMPUTED_2,
    LEAF_TUMBLE_2,
    LEAF_TWITCH_2,
    LEAF_OCCLUSION_2,
    FROND_RIPPLE_ONE_SIDED,
    FROND_RIPPLE_TWO_SIDED,
    FROND_RIPPLE_ADJUST_LIGHTING,
    ROLLING,
};
// The stored field name of each switch.
const char* GetWindOptionName(int option);

// The stored part of a wind object, byte for byte as streamed.
struct SpeedTreeWindParameters
{
    SParams m_sParams;
    float BranchWindAnchor0 = 0.0f;
    float BranchWindAnchor1 = 0.0f;
    float BranchWindAnchor2 = 0.0f;
    float m_fMaxBranchLevel1Length = 0.0f;
    bool m_abOptions[kWindOptionCount] = {};
};
static_assert(sizeof(SBranchWindLevel) == 132);
static_assert(sizeof(SWindGroup) == 224);
static_assert(sizeof(SParams) == 1332);
static_assert(offsetof(SParams, m_fGlobalHeight) == 416);
static_assert(offsetof(SParams, BranchLevel1) == 504);
static_assert(offsetof(SParams, LeafGroup1) == 768);
static_assert(offsetof(SParams, m_afFrondRippleDistance) == 1216);
static_assert(offsetof(SParams, m_fRollingNoiseSize) == 1264);
static_assert(offsetof(SParams, m_fGustFallScalar) == 1328);
static_assert(offsetof(SpeedTreeWindParameters, BranchWindAnchor0) == 1332);
static_assert(offsetof(SpeedTreeWindParameters, m_abOptions) == 1348);
static_assert(sizeof(SpeedTreeWindParameters) == 1376);

// A renderer's own clock record: the manager time of its last update and
// its copies of the ten clocks.
struct SpeedTreeWindTimes
{
    float stamp = 0.0f;
    float clocks[kWindOscillationCount] = {};
};

class SpeedTreeWind
{
public:
    SpeedTreeWind();

    static const char* GetTypeString() { return "SpeedTreeWind"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Direction in x, y, z (unit length), strength in w; starts a new easing
    // of whichever differs from its current target, from the last advance.
    void SetStrengthAndDirection(const Vector4f& wind);
    // Moves to time; inactive only writes the rest table.
    void Advance(bool active, double time);
    void SetLastTime(double time) { m_LastTime = time; }
    bool IsChanging() const;
    const float* GetShaderTable() const { return m_ShaderTable; }
    // The stored part only; the run-time state stays.
    void CopyParameters(const SpeedTreeWind& other) { m_Params = other.m_Params; }
    void AccumulateTimes(float (&clocks)[kWindOscillationCount]) const;

    SpeedTreeWindParameters& GetParameters() { return m_Params; }
    const SpeedTreeWindParameters& GetParameters() const { return m_Params; }

    float GetCurrentStrength() const { return m_CurrentStrength; }
    const Vector3f& GetCurrentDirection() const { return m_CurrentDirection; }
    float GetTargetStrength() const { return m_TargetStrength; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    const Vector3f& GetMiddleDirection() const { return m_MiddleDirection; }
    double GetLastTime() const { return m_LastTime; }
    double GetStrengthEndTime() const { return m_StrengthEndTime; }
    double GetDirectionEndTime() const { return m_DirectionEndTime; }
    const float* GetClocks() const { return m_Clocks; }
    const float* GetClockIncrements() const { return m_ClockIncrements; }

    // The value of a curve at effective strength e (clamped to 0 ... 1).
    static float SampleCurve(const WindCurve& curve, float e);

private:
    void WriteRestTable();
    void WriteShaderTable(float e);

    SpeedTreeWindParameters m_Params;

    float m_CurrentStrength = 0.0f;
    Vector3f m_CurrentDirection{1.0f, 0.0f, 0.0f};
    double m_LastTime = -1.0;
    float m_TargetStrength = 0.0f;
    double m_StrengthStartTime = 0.0;
    double m_StrengthEndTime = 0.0;
    float m_StartStrength = 0.0f;
    Vector3f m_TargetDirection{1.0f, 0.0f, 0.0f};
    Vector3f m_MiddleDirection{1.0f, 0.0f, 0.0f};
    double m_DirectionStartTime = 0.0;
    double m_DirectionEndTime = 0.0;
    Vector3f m_StartDirection{1.0f, 0.0f, 0.0f};
    float m_ClockIncrements[kWindOscillationCount] = {};
    float m_Clocks[kWindOscillationCount] = {};
    float m_ShaderTable[kWindShaderFloats] = {};
};

// The shader property name of each table row, and "_WindEnabled".
const char* GetWindShaderRowName(int row);
inline constexpr int kWindBlockFloatsFull = 61;
inline constexpr int kWindBlockFloatsBillboard = 13;

// Clears the block and adds "_WindEnabled" then the rows: 0, 1 and 6 for a
// billboard, all fifteen otherwise. Row n of the layout sits at 1 + 4n.
void SetupWindPropertyBlockLayout(MaterialPropertyBlock& block, bool billboard);
// Copies the wind's table with the renderer's clocks (a billboard's global
// clock is 0) and hashes; without a wind, zeroes the values once.
void FillWindPropertyBlock(MaterialPropertyBlock& block, bool layoutBuilt, bool billboard, const SpeedTreeWind* wind,
                           const SpeedTreeWindTimes& times);
// The billboard set from a block with the full layout; the hash is left to
// the caller.
void MakeBillboardWindPropertyBlock(MaterialPropertyBlock& dst, const MaterialPropertyBlock& src);
// The tree code's names for the two block operations.
inline void SetSpeedTreeWindProperties(MaterialPropertyBlock& block, bool layoutBuilt, bool billboard, const SpeedTreeWind* wind,
                                       const SpeedTreeWindTimes& times)
{
    FillWindPropertyBlock(block, layoutBuilt, billboard, wind, times);
}
inline void CopySpeedTreeWindProperties(MaterialPropertyBlock& dst, const MaterialPropertyBlock& src)
{
    MakeBillboardWindPropertyBlock(dst, src);
}

// The stored field names: a curve's samples are its name with "_0" ... "_9".
namespace windnames
{
#define VELKA_WIND_CURVE_NAMES(p)                                                      \
    {                                                                                  \
        p "_0", p "_1", p "_2", p "_3", p "_4", p "_5", p "_6", p "_7", p "_8", p "_9" \
    }
using CurveNames = const char* const[kWindCurveSamples];
inline constexpr CurveNames kOscillation[kWindOscillationCount] = {
    VELKA_WIND_CURVE_NAMES("Oscillation0"), VELKA_WIND_CURVE_NAMES("Oscillation1"), VELKA_WIND_CURVE_NAMES("Oscillation2"),
    VELKA_WIND_CURVE_NAMES("Oscillation3"), VELKA_WIND_CURVE_NAMES("Oscillation4"), VELKA_WIND_CURVE_NAMES("Oscillation5"),
    VELKA_WIND_CURVE_NAMES("Oscillation6"), VELKA_WIND_CURVE_NAMES("Oscillation7"), VELKA_WIND_CURVE_NAMES("Oscillation8"),
    VELKA_WIND_CURVE_NAMES("Oscillation9")};
inline constexpr CurveNames kGlobalDistance = VELKA_WIND_CURVE_NAMES("m_afGlobalDistance");
inline constexpr CurveNames kGlobalDirectionAdherence = VELKA_WIND_CURVE_NAMES("m_afGlobalDirectionAdherence");
inline constexpr CurveNames kDistance = VELKA_WIND_CURVE_NAMES("m_afDistance");
inline constexpr CurveNames kDirectionAdherence = VELKA_WIND_CURVE_NAMES("m_afDirectionAdherence");
inline constexpr CurveNames kWhip = VELKA_WIND_CURVE_NAMES("m_afWhip");
inline constexpr CurveNames kRippleDistance = VELKA_WIND_CURVE_NAMES("m_afRippleDistance");
inline constexpr CurveNames kTumbleFlip = VELKA_WIND_CURVE_NAMES("m_afTumbleFlip");
inline constexpr CurveNames kTumbleTwist = VELKA_WIND_CURVE_NAMES("m_afTumbleTwist");
inline constexpr CurveNames kTumbleDirectionAdherence = VELKA_WIND_CURVE_NAMES("m_afTumbleDirectionAdherence");
inline constexpr CurveNames kTwitchThrow = VELKA_WIND_CURVE_NAMES("m_afTwitchThrow");
inline constexpr CurveNames kFrondRippleDistance = VELKA_WIND_CURVE_NAMES("m_afFrondRippleDistance");
#undef VELKA_WIND_CURVE_NAMES

template<class TransferFunction>
void TransferCurve(TransferFunction& transfer, WindCurve& curve, const CurveNames& names)
{
    for (int i = 0; i < kWindCurveSamples; ++i)
        transfer.Transfer(curve[i], names[i]);
}
} // namespace windnames

template<class TransferFunction>
void SBranchWindLevel::Transfer(TransferFunction& transfer)
{
    windnames::TransferCurve(transfer, m_afDistance, windnames::kDistance);
    windnames::TransferCurve(transfer, m_afDirectionAdherence, windnames::kDirectionAdherence);
    windnames::TransferCurve(transfer, m_afWhip, windnames::kWhip);
    transfer.Transfer(m_fTurbulence, "m_fTurbulence");
    transfer.Transfer(m_fTwitch, "m_fTwitch");
    transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
}

template<class TransferFunction>
void SWindGroup::Transfer(TransferFunction& transfer)
{
    windnames::TransferCurve(transfer, m_afRippleDistance, windnames::kRippleDistance);
    windnames::TransferCurve(transfer, m_afTumbleFlip, windnames::kTumbleFlip);
    windnames::TransferCurve(transfer, m_afTumbleTwist, windnames::kTumbleTwist);
    windnames::TransferCurve(transfer, m_afTumbleDirectionAdherence, windnames::kTumbleDirectionAdherence);
    windnames::TransferCurve(transfer, m_afTwitchThrow, windnames::kTwitchThrow);
    transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
    transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
    transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
    transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
    transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
    transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
}

template<class TransferFunction>
void SParams::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
    transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
    transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
    transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
    for (int k = 0; k < kWindOscillationCount; ++k)
        windnames::TransferCurve(transfer, m_afOscillation[k], windnames::kOscillation[k]);
    transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
    transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
    windnames::TransferCurve(transfer, m_afGlobalDistance, windnames::kGlobalDistance);
    windnames::TransferCurve(transfer, m_afGlobalDirectionAdherence, windnames::kGlobalDirectionAdherence);
    transfer.Transfer(BranchLevel1, "BranchLevel1");
    transfer.Transfer(BranchLevel2, "BranchLevel2");
    transfer.Transfer(LeafGroup1, "LeafGroup1");
    transfer.Transfer(LeafGroup2, "LeafGroup2");
    windnames::TransferCurve(transfer, m_afFrondRippleDistance, windnames::kFrondRippleDistance);
    transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
    transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
    transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
    transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
    transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
    transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
    transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
    transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
    transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
    transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
    transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
    transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
    transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
    transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
    transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
    transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
    transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
    transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
    transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
}

template<class TransferFunction>
void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Params.m_sParams, "m_sParams");
    transfer.Transfer(m_Params.BranchWindAnchor0, "BranchWindAnchor0");
    transfer.Transfer(m_Params.BranchWindAnchor1, "BranchWindAnchor1");
    transfer.Transfer(m_Params.BranchWindAnchor2, "BranchWindAnchor2");
    transfer.Transfer(m_Params.m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
    for (int n = 0; n < kWindOptionCount; ++n)
        transfer.Transfer(m_Params.m_abOptions[n], GetWindOptionName(n));
}
