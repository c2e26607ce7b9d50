#pragma once
// Parameters that the engine, not the material, gives every shader: their
// fixed names and slots, the per-device block of their values, the per-object
// matrix slots of a GPU program, the texture slots with their change stamp,
// and ChannelAssigns, which says which vertex channel feeds which shader
// input.
// Threading: InitBuiltinShaderParamNames runs once at start-up, before any
// look-up; the look-ups then read the tables from any thread. A value block
// belongs to its device. Names given to look-ups are compared exactly. The
// texture slots' stamp is atomic: slots may be written on any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

constexpr int kShaderVecCount = 116;
constexpr int kShaderMatCount = 17;
constexpr int kShaderTexEnvCount = 24;
constexpr int kShaderPerObjectMatCount = 6;
constexpr int kShaderVecAliasCount = 16;
constexpr int kShaderMatAliasCount = 5;

// Vector slots the device itself writes.
enum BuiltinShaderVectorParam
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
    kShaderVecLODFade = 60,
};

enum BuiltinShaderMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1, // the device projection
};

enum BuiltinPerObjectMatrix
{
    kShaderInstanceMatMVP = 0,
    kShaderInstanceMatMV = 1,
    kShaderInstanceMatM = 2,
    kShaderInstanceMatInvM = 3,
    kShaderInstanceMatTransMV = 4,
    kShaderInstanceMatInvTransMV = 5,
};

// Kind bits of an interned property name that is a built-in parameter.
constexpr uint32_t kBuiltinParamVectorBits = 1u << 30;
constexpr uint32_t kBuiltinParamMatrixBits = 2u << 30;
constexpr uint32_t kBuiltinParamTextureBits = 3u << 30;
constexpr uint32_t kBuiltinParamIndexMask = (1u << 30) - 1;

const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTexParamName(int index);
const char* GetBuiltinPerObjectMatrixName(int index);

// True, with the index, when the name or one of its aliases is in the table.
bool IsBuiltinVectorParam(const char* name, int& index);
bool IsBuiltinMatrixParam(const char* name, int& index);
bool IsBuiltinTexParam(const char* name, int& index);
bool IsBuiltinPerObjectMatrix(const char* name, int& index);

void InitBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// The slot stamp: one process-wide count, moved on by every write of a
// field that decides which texture a slot gives a draw (in any slot:
// material, global, built-in or default). A choice of textures made from the
// slots stays right for as long as the stamp reads the same. Slots are
// written in place, by their setters and directly, so the fields count
// their own writes.
inline std::atomic<uint64_t> gTexEnvStamp{1};
inline uint64_t GetTexEnvStamp() { return gTexEnvStamp.load(std::memory_order_relaxed); }
inline void BumpTexEnvStamp() { gTexEnvStamp.fetch_add(1, std::memory_order_relaxed); }

// A slot field that bumps the slot stamp when written. A copy made into a
// new slot does not: no choice has been made from that slot yet.
template<class T>
class TexEnvStampedField
{
public:
    TexEnvStampedField() = default; // as unset as the plain field it stands for
    // Explicit, so that a field and a plain value in one expression meet as plain values.
    constexpr explicit TexEnvStampedField(T value) : m_Value(value) {}
    constexpr TexEnvStampedField(const TexEnvStampedField&) = default;
    TexEnvStampedField& operator=(T value)
    {
        m_Value = value;
        BumpTexEnvStamp();
        return *this;
    }
    TexEnvStampedField& operator=(const TexEnvStampedField& other) { return *this = other.m_Value; }
    constexpr operator T() const { return m_Value; }

private:
    T m_Value;
};

// A texture property's slot as plain data: the shader library's
// Corvex::TexEnv is this record with its operations, so the device keeps its
// built-in slots in the same layout without knowing that library. The four
// stamped fields are the ones a draw's texture choice reads.
struct TexEnvData
{
    TexEnvStampedField<int32_t> dimension;       // TextureDimension now held: 0 none, 1 1D, 2 2D, 3 3D, 4 cube, 5 any
    int32_t declaredDimension;                   // the property's; 5 takes any texture
    TexEnvStampedField<TextureID> textureID;     // 0 when none is assigned
    TexEnvStampedField<TextureID> bindTextureID; // what drawing binds: the texture, else its default
    Corvex::PropertySheet* sheet;                // the owning sheet, null for free-standing slots
    int32_t stOffset;                            // of the "_ST" vector in the sheet's data, -1 none
    float uvScaleX, uvScaleY;                    // multipliers of the scale in "_ST"
    float scaleX, scaleY;
    float offsetX, offsetY;
    TexEnvStampedField<int32_t> defaultName; // property number of the default texture's name, -1 none

    // The slot of a property not in any sheet yet.
    static constexpr TexEnvData Unassigned()
    {
        using Int = TexEnvStampedField<int32_t>;
        using ID = TexEnvStampedField<TextureID>;
        return TexEnvData{Int(0), 5, ID(0), ID(0), nullptr, -1, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, Int(-1)};
    }
};

struct BuiltinShaderParamValues
{
    BuiltinShaderParamValues();

    Vector4f& GetVector(int index) { return vectors[index]; }
    const Vector4f& GetVector(int index) const { return vectors[index]; }
    Matrix4x4f& GetMatrix(int index) { return matrices[index]; }
    const Matrix4x4f& GetMatrix(int index) const { return matrices[index]; }

    Vector4f vectors[kShaderVecCount];
    Matrix4x4f matrices[kShaderMatCount];
    TexEnvData textures[kShaderTexEnvCount];
};

// Where a GPU program reads each per-object matrix; location -1 when unused.
struct BuiltinMatrixParamSlots
{
    struct Entry
    {
        int32_t location;
        int16_t rowCount;
        int16_t columnCount;
        int32_t constantBuffer; // the buffer's key, 0 outside any
    };

    BuiltinMatrixParamSlots() { Reset(); }
    void Reset();
    // Fills the entry when name is a per-object matrix; else false and no change.
    bool TryAdd(const char* name, int location, int rowCount, int columnCount, int constantBuffer);

    Entry entries[kShaderPerObjectMatCount];
};

enum ShaderChannel : int32_t
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

constexpr int kVertexCompCount = 28; // shader input slots

// Upper-cases a to z only, then matches the channel names exactly; -1 when none.
ShaderChannel ShaderChannelFromName(const char* name);
const char* GetShaderChannelName(ShaderChannel channel);

struct ChannelAssigns
{
    ChannelAssigns();
    // target -1 marks the source as read without binding a target.
    void Bind(ShaderChannel source, int target);
    ShaderChannel GetSourceForTarget(int target) const { return static_cast<ShaderChannel>(channels[target]); }
    bool IsEmpty() const { return targetMap == 0; }
    friend bool operator==(const ChannelAssigns& a, const ChannelAssigns& b);

    uint32_t targetMap; // bit t: target t is bound
    uint32_t sourceMap; // bit s: channel s is read
    int8_t channels[kVertexCompCount];
};
static_assert(sizeof(ChannelAssigns) == 36);
static_assert(offsetof(ChannelAssigns, channels) == 8);
