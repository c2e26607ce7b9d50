#pragma once
// ParticleRenderer (class 26, renderer type 5): draws the particles of the
// legacy emitter on its game object as camera-facing, stretched or flat
// quads, with an optional texture sheet, into one dynamic-buffer chunk per
// draw. Bounds come from the emitter's box, padded by the largest particle.
// Threading: main thread only.
// Ownership: owns the sheet-frame table; reads the emitter's particles and
// reorders them in the sorted mode.
// Errors: bad stored numbers are repaired by CheckConsistency and the
// setters; a refused buffer chunk draws nothing.
#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Rect.h"

class ParticleEmitter;
class VertexFormat;

enum LegacyParticleRenderMode
{
    kLegacyBillboard = 0,
    kLegacyStretched = 1,
    kLegacySortedBillboard = 2,
    kLegacyStretchedBackward = 3,
    kLegacyHorizontalBillboard = 4,
    kLegacyVerticalBillboard = 5,
};

// One corner: position, normal, colour and first texture coordinate.
struct LegacyParticleVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float uv[2];
};
static_assert(sizeof(LegacyParticleVertex) == 36, "the legacy particle vertex is 36 bytes");

class ParticleRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(ParticleRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleRenderer(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    void BuildUVFrames();
    void SetUVAnimationXTile(int tiles);
    void SetUVAnimationYTile(int tiles);
    void SetUVAnimationCycles(float cycles);
    void SetUVFrames(const Rectf* frames, int count);
    int GetUVAnimationXTile() const { return m_UVAnimation.xTile; }
    int GetUVAnimationYTile() const { return m_UVAnimation.yTile; }
    float GetUVAnimationCycles() const { return m_UVAnimation.cycles; }
    const dynamic_array<Rectf, 16>& GetUVFrames() const { return m_UVFrames; }
    // As given, as a load would store it; CheckConsistency repairs it.
    void SetStoredUVAnimation(int xTile, int yTile, float cycles)
    {
        m_UVAnimation.xTile = xTile;
        m_UVAnimation.yTile = yTile;
        m_UVAnimation.cycles = cycles;
    }

    // The emitter on the renderer's own game object, or null.
    ParticleEmitter* GetEmitter() const;

    // Serialized settings, written directly by the script properties.
    float cameraVelocityScale = 0.0f;
    int stretchParticles = kLegacyBillboard;
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
    float maxParticleSize = 0.25f;

    struct UVAnimation
    {
        int xTile = 1;
        int yTile = 1;
        float cycles = 1.0f;
        static constexpr const char* GetTypeString() { return "UVAnimation"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(xTile, "x Tile");
            transfer.Transfer(yTile, "y Tile");
            transfer.Transfer(cycles, "cycles");
        }
    };

protected:
    ~ParticleRenderer() override = default;

private:
    UVAnimation m_UVAnimation;
    dynamic_array<Rectf, 16> m_UVFrames;
};

void RegisterClass_ParticleRenderer();

// The sheet-frame table of a tile grid: none for one cell, else the cells
// from the top row's left, rows going down. Counts below 1 count as 1; a
// grid whose table would be 4 GiB or more gives none.
void BuildLegacyUVFrames(int xTile, int yTile, dynamic_array<Rectf, 16>& out);

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(stretchParticles, "m_StretchParticles");
    transfer.Transfer(lengthScale, "m_LengthScale");
    transfer.Transfer(velocityScale, "m_VelocityScale");
    transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
    else
        transfer.Transfer(m_UVAnimation, "UV Animation");
}
