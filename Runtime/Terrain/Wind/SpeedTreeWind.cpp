/*
 * Eases a tree's wind towards a target direction and strength, turns the result into a table of 15
 * shader rows, and copies that table into material property blocks. A new target only records
 * where and when the easing starts and ends; Advance then moves the current values, runs ten
 * oscillation clocks and rewrites the table. The block functions read the finished table, so they
 * must follow Advance to show the new frame. Full blocks take their clocks from the caller, which
 * lets several renderers share one wind while keeping their own phase.
 */
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
// Entry n names switch m_abOptions[n], so the order must stay in step with the option enum.
constexpr const char* kOptionNames[kWindOptionCount] = {"GLOBAL_WIND",
                                                        "GLOBAL_PRESERVE_SHAPE",
                                                        "BRANCH_SIMPLE_1",
                                                        "BRANCH_DIRECTIONAL_1",
                                                        "BRANCH_DIRECTIONAL_FROND_1",
                                                        "BRANCH_TURBULENCE_1",
                                                        "BRANCH_WHIP_1",
                                                        "BRANCH_OSC_COMPLEX_1",
                                                        "BRANCH_SIMPLE_2",
                                                        "BRANCH_DIRECTIONAL_2",
                                                        "BRANCH_DIRECTIONAL_FROND_2",
                                                        "BRANCH_TURBULENCE_2",
                                                        "BRANCH_WHIP_2",
                                                        "BRANCH_OSC_COMPLEX_2",
                                                        "LEAF_RIPPLE_VERTEX_NORMAL_1",
                                                        "LEAF_RIPPLE_COMPUTED_1",
                                                        "LEAF_TUMBLE_1",
                                                        "LEAF_TWITCH_1",
                                                        "LEAF_OCCLUSION_1",
                                                        "LEAF_RIPPLE_VERTEX_NORMAL_2",
                                                        "LEAF_RIPPLE_COMPUTED_2",
                                                        "LEAF_TUMBLE_2",
                                                        "LEAF_TWITCH_2",
                                                        "LEAF_OCCLUSION_2",
                                                        "FROND_RIPPLE_ONE_SIDED",
                                                        "FROND_RIPPLE_TWO_SIDED",
                                                        "FROND_RIPPLE_ADJUST_LIGHTING",
                                                        "ROLLING"};

// The order is the table's row order: name r goes with floats 4r to 4r + 3 of the shader table.
// Moving a name sends another row's data to the shader.
constexpr const char* kRowNames[kWindShaderRows] = {
    "_ST_WindVector",       "_ST_WindGlobal",           "_ST_WindBranch",      "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
    "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",  "_ST_WindLeaf1Tumble",
    "_ST_WindLeaf1Twitch",  "_ST_WindLeaf2Ripple",      "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple"};

// Rows of the billboard layout, after "_WindEnabled".
constexpr int kBillboardRows[] = {0, 1, 6};

// 2^-23: below this clock rate the twitch sharpness is 0.
constexpr float kMinTwitchRate = 1.1920929e-7f;

// Only a length of exactly zero is caught, which happens for the midpoint of two opposite
// directions; without the check the division would give NaN.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return v / length;
}

void SetRow(float* table, int row, float x, float y, float z, float w)
{
    float* r = table + row * 4;
    r[0] = x;
    r[1] = y;
    r[2] = z;
    r[3] = w;
}

struct WindPropertyNames
{
    Corvex::FastPropertyName enabled;
    Corvex::FastPropertyName rows[kWindShaderRows];
    // In place: before the name registry exists a name is queued by address.
    WindPropertyNames()
    {
        enabled.Init("_WindEnabled");
        for (int i = 0; i < kWindShaderRows; ++i)
            rows[i].Init(kRowNames[i]);
    }
};

// The names are built on the first call and reused afterwards, so filling a block does not look
// them up again.
const WindPropertyNames& PropertyNames()
{
    static const WindPropertyNames s_Names;
    return s_Names;
}

// Writes values (13 or 61 floats, the layout's order) over the layout.
void WriteBlockValues(MaterialPropertyBlock& block, bool billboard, const float* values)
{
    const WindPropertyNames& names = PropertyNames();
    block.ReplacePropertyFloat(names.enabled, values[0]);
    if (billboard)
    {
        for (int i = 0; i < 3; ++i)
        {
            // Billboard values are packed without gaps: i = 2 reads values 9 to 12 but writes
            // table row 6.
            const float* v = values + 1 + 4 * i;
            block.ReplacePropertyVector(names.rows[kBillboardRows[i]], Vector4f(v[0], v[1], v[2], v[3]));
        }
        return;
    }
    for (int row = 0; row < kWindShaderRows; ++row)
    {
        const float* v = values + 1 + 4 * row;
        block.ReplacePropertyVector(names.rows[row], Vector4f(v[0], v[1], v[2], v[3]));
    }
}
} // namespace

const char* GetWindOptionName(int option) { return option >= 0 && option < kWindOptionCount ? kOptionNames[option] : ""; }

// An index outside the table, such as -1, names the float that stands before the rows.
const char* GetWindShaderRowName(int row) { return row >= 0 && row < kWindShaderRows ? kRowNames[row] : "_WindEnabled"; }

// Gives the table valid rest values for anyone who reads it before the first Advance.
SpeedTreeWind::SpeedTreeWind() { WriteRestTable(); }

// Takes the direction in xyz and the strength in w. Each is compared with its present target, so
// passing the same wind every frame does not restart an easing. A new easing starts from the
// current value at the time of the last Advance, which keeps the motion continuous when the target
// changes halfway.
void SpeedTreeWind::SetStrengthAndDirection(const Vector4f& wind)
{
    const Vector3f direction(wind.x, wind.y, wind.z);
    if (direction.x != m_TargetDirection.x || direction.y != m_TargetDirection.y || direction.z != m_TargetDirection.z)
    {
        m_StartDirection = m_CurrentDirection;
        m_DirectionStartTime = m_LastTime;
        m_TargetDirection = direction;
        // The turn goes through this middle direction; for opposite directions it is the zero
        // vector.
        m_MiddleDirection = NormalizeOrZero((m_StartDirection + m_TargetDirection) * 0.5f);
        const float dot = m_StartDirection.x * direction.x + m_StartDirection.y * direction.y + m_StartDirection.z * direction.z;
        // For unit vectors u is 0 for no turn, 0.5 for a right angle and 1 for a reversal. The
        // duration grows from half the response to all of it: with r = 2 a right angle takes 1 *
        // 0.5 + 2 * 0.5 = 1.5.
        const double u = 1.0 - (double(dot) + 1.0) / 2.0;
        const double r = m_Params.m_sParams.m_fDirectionResponse;
        m_DirectionEndTime = m_LastTime + r / 2.0 * (1.0 - u) + r * u;
    }
    if (wind.w != m_TargetStrength)
    {
        m_StrengthStartTime = m_LastTime;
        m_StartStrength = m_CurrentStrength;
        const double d = std::fabs(double(wind.w) - double(m_CurrentStrength));
        const double p = m_Params.m_sParams.m_fStrengthResponse;
        // The same formula with the size of the step: p = 2 gives 1.5 for a step of 0.5. A step
        // above 1 goes beyond the full response, so a step of 3 takes 4.
        m_StrengthEndTime = m_LastTime + p / 2.0 * (1.0 - d) + p * d;
        // An infinite step would give no end time at all: take the full response.
        if (!std::isfinite(m_StrengthEndTime))
            m_StrengthEndTime = m_LastTime + p;
        m_TargetStrength = wind.w;
    }
}

namespace
{
// Where the effective strength falls between two curve samples: every curve
// of one advance is read at the same place.
struct CurvePoint
{
    int i0, i1;
    float f;

    explicit CurvePoint(float e)
    {
        // Written so that NaN lands on 0 and the index stays within the curve.
        if (e >= 1.0f)
            e = 1.0f;
        if (!(e > 0.0f))
            e = 0.0f;
        // Samples lie 1/9 apart: e = 0.5 scales to 4.5, which blends samples 4 and 5 equally.
        const float scaled = e * 9.0f;
        i0 = int(scaled);
        i1 = i0 + 1;
        f = scaled - float(i0);
        // At e = 1 the upper index is 10. An index past the curve moves both to the last sample
        // with no blend, so the read stays inside the array.
        if (i1 >= kWindCurveSamples)
        {
            i0 = i1 = kWindCurveSamples - 1;
            f = 0.0f;
        }
    }
    float operator()(const WindCurve& curve) const { return curve[i1] * f + curve[i0] * (1.0f - f); }
};
} // namespace

float SpeedTreeWind::SampleCurve(const WindCurve& curve, float e) { return CurvePoint(e)(curve); }

// Moves the wind to an absolute time; targets should be set before the call to count from it. The
// order inside matters: strength is eased first, the clocks run at the rate it selects, and the
// table then copies both.
void SpeedTreeWind::Advance(bool active, double time)
{
    // A last time of -1 means never advanced; the first step is then 0, so the clocks do not jump
    // by the whole absolute time.
    const double dt = m_LastTime == -1.0 ? 0.0 : time - m_LastTime;
    m_LastTime = time;
    if (!active)
    {
        // Clocks and easing state are kept while inactive. Since the last time has already moved
        // on, the idle period is not added to the clocks when the wind returns.
        WriteRestTable();
        return;
    }

    // Direction: the mean of smoothstep and linear, through the middle.
    double s = 1.0;
    // An easing without length keeps s at 1, which takes the target and avoids dividing by zero.
    if (m_DirectionEndTime != m_DirectionStartTime)
        s = std::clamp((time - m_DirectionStartTime) / (m_DirectionEndTime - m_DirectionStartTime), 0.0, 1.0);
    // At s = 0.25 smoothstep gives 0.15625, so u is 0.078125 + 0.125 = 0.203125. That lies in the
    // first half, where v = 0.40625 blends from the start to the middle.
    const float u = float(((3.0 - 2.0 * s) * s * s) / 2.0 + s / 2.0);
    if (u >= 1.0f)
        m_CurrentDirection = m_TargetDirection; // ended: exactly the target, so IsChanging turns false
    else if (u < 0.5f)
    {
        const float v = 2.0f * u;
        m_CurrentDirection = NormalizeOrZero(m_MiddleDirection * v + m_StartDirection * (1.0f - v));
    }
    else
    {
        const float v = 2.0f * (u - 0.5f);
        m_CurrentDirection = NormalizeOrZero(m_TargetDirection * v + m_MiddleDirection * (1.0f - v));
    }

    // Strength: smoothstep; an easing of length 0 takes its target at once.
    double t = 1.0;
    if (m_StrengthEndTime != m_StrengthStartTime)
    {
        t = (time - m_StrengthStartTime) / (m_StrengthEndTime - m_StrengthStartTime);
        t = t <= 0.0 ? 0.0 : (t >= 1.0 ? 1.0 : t);
    }
    const float c = float((3.0 - 2.0 * t) * t * t);
    // Taking the target itself at the end, not a blend, lets the exact comparison in IsChanging
    // succeed.
    m_CurrentStrength = c >= 1.0f ? m_TargetStrength : m_StartStrength * (1.0f - c) + m_TargetStrength * c;

    // Only this copy is limited to 0 ... 1 for the curves; m_CurrentStrength may go above 1 and
    // keeps easing from there.
    float e = m_CurrentStrength;
    if (e >= 1.0f)
        e = 1.0f;
    if (!(e > 0.0f))
        e = 0.0f;

    const CurvePoint L(e);
    for (int k = 0; k < kWindOscillationCount; ++k)
    {
        // The curve gives a clock's rate, not its phase: rate 2 over 0.02 adds 0.04. Summing steps
        // lets the strength change the speed without a jump in the sway. The step is stored as
        // well, for AccumulateTimes.
        m_ClockIncrements[k] = float(double(L(m_Params.m_sParams.m_afOscillation[k])) * dt);
        m_Clocks[k] += m_ClockIncrements[k];
    }
    WriteShaderTable(e);
}

// Expects the clocks and the direction of this step to be up to date, and e within 0 ... 1.
// Columns that are not assigned here keep their earlier contents. The column of each clock is also
// fixed in kClockIndices of FillWindPropertyBlock, so moving one means changing both.
void SpeedTreeWind::WriteShaderTable(float e)
{
    const SParams& p = m_Params.m_sParams;
    const SBranchWindLevel& bl1 = p.BranchLevel1;
    const SBranchWindLevel& bl2 = p.BranchLevel2;
    const SWindGroup& lg1 = p.LeafGroup1;
    const SWindGroup& lg2 = p.LeafGroup2;
    float* t = m_ShaderTable;
    const CurvePoint L(e);
    const Vector3f& d = m_CurrentDirection;

    SetRow(t, 0, d.x, d.y, d.z, e);
    // A height of 0 gives the factor 1 instead of a division by zero.
    SetRow(t, 1, m_Clocks[0], L(p.m_afGlobalDistance), p.m_fGlobalHeight == 0.0f ? 1.0f : 1.0f / p.m_fGlobalHeight,
           p.m_fGlobalHeightExponent);
    SetRow(t, 2, m_Clocks[1], L(bl1.m_afDistance), m_Clocks[2], L(bl2.m_afDistance));
    SetRow(t, 3, bl1.m_fTwitch, bl1.m_fTwitchFreqScale, bl2.m_fTwitch, bl2.m_fTwitchFreqScale);
    t[4 * 4 + 0] = L(bl1.m_afWhip);
    t[4 * 4 + 1] = L(bl2.m_afWhip);

    // The anchor is the wind direction, tilted by the offset in y, scaled to the branch length and
    // moved by the stored base anchor.
    const Vector3f a = NormalizeOrZero(Vector3f(d.x, d.y + p.m_fAnchorOffset, d.z));
    const Vector3f b = a * (m_Params.m_fMaxBranchLevel1Length * p.m_fAnchorDistanceScale) +
                       Vector3f(m_Params.BranchWindAnchor0, m_Params.BranchWindAnchor1, m_Params.BranchWindAnchor2);
    const float length = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    // Stored as a unit direction with its length in w: (3, 0, 4) becomes (0.6, 0, 0.8, 5). A zero
    // vector has no direction and gives a zero row.
    if (length == 0.0f)
        SetRow(t, 5, 0.0f, 0.0f, 0.0f, 0.0f);
    else
        SetRow(t, 5, b.x / length, b.y / length, b.z / length, length);

    float adherence1 = L(bl1.m_afDirectionAdherence);
    // The switch decides the unit: off leaves the plain curve value, on multiplies it by the
    // branch length.
    if (m_Params.m_abOptions[BRANCH_DIRECTIONAL_1])
        adherence1 *= m_Params.m_fMaxBranchLevel1Length;
    float adherence2 = L(bl2.m_afDirectionAdherence);
    if (m_Params.m_abOptions[BRANCH_DIRECTIONAL_2])
        adherence2 *= m_Params.m_fMaxBranchLevel1Length;
    t[6 * 4 + 0] = L(p.m_afGlobalDirectionAdherence);
    t[6 * 4 + 1] = adherence1;
    t[6 * 4 + 2] = adherence2;
    t[7 * 4 + 0] = bl1.m_fTurbulence;
    t[7 * 4 + 1] = bl2.m_fTurbulence;

    // Sharpness falls as the twitch clock runs faster: rate 2 with a group sharpness of 0.5 gives
    // 0.5 * 0.5 * 10 = 2.5. The clock passed must be the one written beside it, 5 for the first
    // group and 8 for the second.
    auto sharpness = [&](int clock, const SWindGroup& group) {
        const float r = L(p.m_afOscillation[clock]);
        return r < kMinTwitchRate ? 0.0f : (1.0f / r) * group.m_fTwitchSharpness * 10.0f;
    };
    t[8 * 4 + 0] = m_Clocks[3];
    t[8 * 4 + 1] = L(lg1.m_afRippleDistance);
    t[8 * 4 + 2] = lg1.m_fLeewardScalar;
    SetRow(t, 9, m_Clocks[4], L(lg1.m_afTumbleFlip), L(lg1.m_afTumbleTwist), L(lg1.m_afTumbleDirectionAdherence));
    t[10 * 4 + 0] = L(lg1.m_afTwitchThrow);
    t[10 * 4 + 1] = sharpness(5, lg1);
    t[10 * 4 + 2] = m_Clocks[5];
    // Rows 11 to 13 repeat the layout of rows 8 to 10 for the second leaf group, with clocks 6 to
    // 8.
    t[11 * 4 + 0] = m_Clocks[6];
    t[11 * 4 + 1] = L(lg2.m_afRippleDistance);
    t[11 * 4 + 2] = lg2.m_fLeewardScalar;
    SetRow(t, 12, m_Clocks[7], L(lg2.m_afTumbleFlip), L(lg2.m_afTumbleTwist), L(lg2.m_afTumbleDirectionAdherence));
    t[13 * 4 + 0] = L(lg2.m_afTwitchThrow);
    t[13 * 4 + 1] = sharpness(8, lg2);
    t[13 * 4 + 2] = m_Clocks[8];
    SetRow(t, 14, m_Clocks[9], L(p.m_afFrondRippleDistance), p.m_fFrondRippleTile, p.m_fFrondRippleLightingScalar);
}

// Writes a still wind: direction +x, strength 0, no movement, and 1 for factors such as the
// inverse height and the leeward scalars. Only the clocks' columns become 0; the clocks themselves
// are untouched.
void SpeedTreeWind::WriteRestTable()
{
    float* t = m_ShaderTable;
    SetRow(t, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    SetRow(t, 1, 0.0f, 0.0f, 1.0f, 1.0f);
    SetRow(t, 2, 0.0f, 0.0f, 0.0f, 0.0f);
    SetRow(t, 3, 0.0f, 0.0f, 0.0f, 0.0f);
    t[4 * 4 + 0] = t[4 * 4 + 1] = 0.0f;
    t[5 * 4 + 0] = t[5 * 4 + 1] = t[5 * 4 + 2] = 0.0f;
    t[6 * 4 + 0] = t[6 * 4 + 1] = t[6 * 4 + 2] = 0.0f;
    t[7 * 4 + 0] = t[7 * 4 + 1] = 0.0f;
    t[8 * 4 + 0] = t[8 * 4 + 1] = 0.0f;
    t[8 * 4 + 2] = 1.0f;
    SetRow(t, 9, 0.0f, 0.0f, 0.0f, 0.0f);
    t[10 * 4 + 0] = t[10 * 4 + 1] = t[10 * 4 + 2] = 0.0f;
    t[11 * 4 + 0] = t[11 * 4 + 1] = 0.0f;
    t[11 * 4 + 2] = 1.0f;
    SetRow(t, 12, 0.0f, 0.0f, 0.0f, 0.0f);
    t[13 * 4 + 0] = t[13 * 4 + 1] = t[13 * 4 + 2] = 0.0f;
    SetRow(t, 14, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Exact comparison works because Advance assigns the targets themselves when an easing ends.
bool SpeedTreeWind::IsChanging() const
{
    return m_CurrentDirection.x != m_TargetDirection.x || m_CurrentDirection.y != m_TargetDirection.y ||
           m_CurrentDirection.z != m_TargetDirection.z || m_CurrentStrength != m_TargetStrength;
}

// Adds the last step to the caller's clocks instead of copying the wind's own. Call it once per
// Advance, since a second call would count the same step twice.
void SpeedTreeWind::AccumulateTimes(float (&clocks)[kWindOscillationCount]) const
{
    for (int k = 0; k < kWindOscillationCount; ++k)
        clocks[k] += m_ClockIncrements[k];
}

// The order of adding fixes the float offsets used elsewhere: the enabled flag is float 0 and row
// r starts at 1 + 4r. The full layout has 1 + 15 * 4 = 61 floats, the billboard one 1 + 3 * 4 =
// 13.
void SetupWindPropertyBlockLayout(MaterialPropertyBlock& block, bool billboard)
{
    const WindPropertyNames& names = PropertyNames();
    block.Clear();
    block.AddPropertyFloat(names.enabled, 0.0f);
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    if (billboard)
    {
        for (int row : kBillboardRows)
            block.AddPropertyVector(names.rows[row], zero);
        return;
    }
    for (int row = 0; row < kWindShaderRows; ++row)
        block.AddPropertyVector(names.rows[row], zero);
}

// Pass layoutBuilt as true only for a block already laid out for the same billboard choice,
// because the values are written over existing properties. A null wind writes zeros, including the
// enabled flag.
void FillWindPropertyBlock(MaterialPropertyBlock& block, bool layoutBuilt, bool billboard, const SpeedTreeWind* wind,
                           const SpeedTreeWindTimes& times)
{
    if (!layoutBuilt)
        SetupWindPropertyBlockLayout(block, billboard);
    float values[kWindBlockFloatsFull] = {};
    if (wind == nullptr)
    {
        // The zero hash marks a block that already holds the windless values, so repeated fills
        // without wind cost nothing.
        if (block.GetHash() == MaterialPropertyBlock::s_ZeroHash)
            return;
        WriteBlockValues(block, billboard, values);
        block.ComputeZeroHash();
        return;
    }
    const float* table = wind->GetShaderTable();
    values[0] = 1.0f;
    if (billboard)
    {
        // Rows 0 and 1 land in values 1 to 8 and row 6 in values 9 to 12, matching the packed
        // billboard layout.
        std::copy(table, table + 8, values + 1);
        std::copy(table + 6 * 4, table + 7 * 4, values + 9);
        // Value 5 is the first column of row 1, the global clock; billboards get 0 there and
        // ignore the caller's times.
        values[5] = 0.0f;
    }
    else
    {
        std::copy(table, table + kWindShaderFloats, values + 1);
        // The renderer's own clocks replace the wind's.
        constexpr int kClockIndices[kWindOscillationCount] = {5, 9, 11, 33, 37, 43, 45, 49, 55, 57};
        // Each index is 1 + 4 * row + column: clock 5 sits in row 10, column 2, hence 43.
        for (int k = 0; k < kWindOscillationCount; ++k)
            values[kClockIndices[k]] = times.clocks[k];
    }
    WriteBlockValues(block, billboard, values);
    block.ComputeHash();
}

// Derives the billboard values from a filled full block, without needing the wind itself. It reads
// the raw buffer by offset, so the source must have the full layout from
// SetupWindPropertyBlockLayout.
void MakeBillboardWindPropertyBlock(MaterialPropertyBlock& dst, const MaterialPropertyBlock& src)
{
    SetupWindPropertyBlockLayout(dst, true);
    float values[kWindBlockFloatsBillboard] = {};
    const float* begin = src.GetBufferBegin();
    const size_t count = size_t(src.GetBufferEnd() - begin);
    // A shorter source, such as an empty block, leaves the values at zero, which means wind off.
    if (count >= size_t(kWindBlockFloatsFull))
    {
        std::copy(begin, begin + 9, values);
        // Row 6 starts at float 1 + 6 * 4 = 25 of the full layout.
        std::copy(begin + 25, begin + 29, values + 9);
    }
    values[5] = 0.0f;
    WriteBlockValues(dst, true, values);
}
