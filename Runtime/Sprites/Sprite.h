#pragma once
// Sprite (class 213): a rectangle of a Texture2D and the small mesh that
// draws it, either the full-rectangle quad or a tight mesh traced from the
// texture's alpha. Local positions are in units from the pivot, y up.
// Threading: main thread only. Errors: bad geometry from scripts logs with
// the sprite as context and changes nothing; bad creation arguments are
// refused by Sprite::Create with a message and no sprite.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Textures/Texture2D.h"


class Polygon2D;

enum SpritePackingMode
{
    kSPMTight = 0,
    kSPMRectangle = 1,
};

enum SpritePackingRotation
{
    kSPRNone = 0,
    kSPRFlipHorizontal = 1,
    kSPRFlipVertical = 2,
    kSPRRotate180 = 3,
    kSPRRotate90 = 4,
};

enum SpriteMeshType
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1,
};

struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;
};
static_assert(sizeof(SpriteVertex) == 20, "the draw utilities read 20-byte sprite vertices");

// The stored render data of a sprite (the draw utilities' SpriteRenderData is
// the view of it that renderers read).
struct SpriteAssetRenderData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0;
    Vector4f uvTransform = Vector4f(1, 0, 1, 0);
    bool uvDirty = true;

    bool IsPacked() const { return settingsRaw & 1u; }
    SpritePackingMode GetPackingMode() const { return SpritePackingMode((settingsRaw >> 1) & 1u); }
    uint32_t GetPackingRotation() const { return (settingsRaw >> 2) & 0xFu; }
    SpriteMeshType GetMeshType() const { return SpriteMeshType((settingsRaw >> 6) & 1u); }
    void SetMeshType(SpriteMeshType type) { settingsRaw = (settingsRaw & ~(1u << 6)) | (uint32_t(type & 1) << 6); }
};

class Sprite : public NamedObject, public DrawUtilSprite, public IntermediateSprite
{
    REGISTER_DERIVED_CLASS(Sprite, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Sprite(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Fills every member and builds the geometry; pivot normalised to rect.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, uint32_t extrude,
                    SpriteMeshType meshType, const Vector4f& border);
    // The script-side creation: checks the arguments (logging why it refuses)
    // and returns a new, awake sprite, or null.
    static Sprite* Create(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, uint32_t extrude,
                          SpriteMeshType meshType, const Vector4f& border, std::string* error = nullptr);

    SpriteRenderData GetRenderData() const override;
    // What one-frame sprite renderers ask; they are told when the sprite goes.
    const DrawUtilSprite& GetDrawSprite() const override { return *this; }
    ListHead& GetIntermediateUsers() override { return m_IntermediateUsers; }
    void FillTextureProperties(MaterialPropertyBlock& block) const override;
    const SpriteAssetRenderData& GetRD() const { return m_RD; }
    SpriteAssetRenderData& GetRDForTests() { return m_RD; }

    void GenerateUVs(bool force, const Vector2f& pivot, const Rectf& rect);
    AABB GetBounds(const Vector2f& extraOffset = Vector2f(0, 0)) const;
    Vector2f GetPivot() const;
    Vector2f GetTextureRectPivot() const;
    Vector4f GetPadding() const;
    Vector4f GetOuterUVs() const;
    Vector4f GetInnerUVs() const;
    Vector2f GetMinSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }
    // Points in texels from m_Rect's lower-left corner.
    bool OverrideGeometry(const Vector2f* points, size_t count, const uint16_t* indices, size_t indexCount);
    // The script entry: only tight sprites may take new geometry.
    bool OverrideGeometryFromScript(const Vector2f* points, size_t count, const uint16_t* indices, size_t indexCount);
    // extrude < 0: m_Extrude.
    void GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, Polygon2D& paths, int extrude = -1) const;

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }

    // The device fence of the last batch that drew this sprite; waited on
    // before the geometry changes or is freed.
    void SetRenderFence(uint32_t fence)
    {
        m_RenderFence = fence;
        m_RenderFenceValid = true;
    }
    bool HasRenderFence() const { return m_RenderFenceValid; }

protected:
    ~Sprite() override = default;

private:
    void WaitOnRenderFence();
    void BuildFullRectQuad();

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border = Vector4f(0, 0, 0, 0);
    SpriteAssetRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    uint32_t m_RenderFence = 0;
    bool m_RenderFenceValid = false;
    ListHead m_IntermediateUsers;
};

// Every live sprite recomputes its texture coordinates at its next use.
void SetAllSpritesUVDirty();

void RegisterClass_Sprite();

namespace SpriteTransfer
{
struct RectField
{
    Rectf& r;
    static constexpr const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};
struct Vector2Field
{
    Vector2f& v;
    static constexpr const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
    }
};
struct Vector4Field
{
    Vector4f& v;
    static constexpr const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};
// The stored vertex holds only the position; version 1 also stored the
// texture coordinate, which the next coordinate computation overwrites.
struct StoredVertex
{
    float x = 0, y = 0, z = 0;
    Vector2f uv = Vector2f(0, 0);
    static constexpr const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        Vector3Field pos{x, y, z};
        transfer.Transfer(pos, "pos");
        if (transfer.IsOldVersion(1))
        {
            Vector2Field stored{uv};
            transfer.Transfer(stored, "uv");
        }
    }
    struct Vector3Field
    {
        float &x, &y, &z;
        static constexpr const char* GetTypeString() { return "Vector3f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
            transfer.Transfer(z, "z");
        }
    };
};
struct RenderDataField
{
    SpriteAssetRenderData& rd;
    static constexpr const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rd.texture, "texture");
        transfer.Transfer(rd.alphaTexture, "alphaTexture");
        std::vector<StoredVertex> vertices;
        if (!transfer.IsReading())
            for (const SpriteVertex& v : rd.vertices)
                vertices.push_back(StoredVertex{v.pos.x, v.pos.y, v.pos.z});
        transfer.Transfer(vertices, "vertices");
        if (transfer.IsReading())
        {
            rd.vertices.resize(vertices.size());
            for (size_t i = 0; i < vertices.size(); ++i)
                rd.vertices[i] = SpriteVertex{Vector3f(vertices[i].x, vertices[i].y, vertices[i].z), vertices[i].uv};
        }
        transfer.Transfer(rd.indices, "indices");
        transfer.Align();
        RectField textureRect{rd.textureRect};
        transfer.Transfer(textureRect, "textureRect");
        Vector2Field textureRectOffset{rd.textureRectOffset};
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(rd.settingsRaw, "settingsRaw");
        Vector4Field uvTransform{rd.uvTransform};
        transfer.Transfer(uvTransform, "uvTransform");
    }
};
} // namespace SpriteTransfer

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    SpriteTransfer::RectField rect{m_Rect};
    transfer.Transfer(rect, "m_Rect");
    SpriteTransfer::Vector2Field offset{m_Offset};
    transfer.Transfer(offset, "m_Offset");
    SpriteTransfer::Vector4Field border{m_Border};
    transfer.Transfer(border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    SpriteTransfer::RenderDataField rd{m_RD};
    transfer.Transfer(rd, "m_RD");
    transfer.Align();
}
