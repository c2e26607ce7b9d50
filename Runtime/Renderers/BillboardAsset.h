#pragma once
// BillboardAsset (class 226): a camera-facing cut-out (an outline mesh in the
// unit square), its size, its atlas images seen from several horizontal
// angles and the material holding the atlas. Also the shader-property form
// in which a billboard and the camera orientation reach billboard shaders.
// Threading: main thread only. Ownership: the render data view points into
// the asset's arrays; CopyBillboardRenderData makes an owning copy that
// FreeBillboardRenderData releases.
// Errors: an asset whose indices reach past its vertices loses its geometry
// with one error naming it, when loaded or edited.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class MaterialPropertyBlock;
struct MessageIdentifier;
class Matrix4x4f;
struct VelkaPropertySheet;
namespace Velka
{
class Material;
}

// The most images one billboard group (and so one asset) may address.
inline constexpr uint32_t kMaxBillboardImages = 32;
// Single precision 2 pi, as the shaders receive it.
inline constexpr float kBillboardTwoPi = 6.2831854820251465f;

struct BillboardAssetRenderData
{
    float width = 0.0f;
    float bottom = 0.0f;
    float height = 0.0f;
    const Vector4f* imageTexCoords = nullptr;
    const uint8_t* rotated = nullptr;
    uint32_t imageCount = 0;
    const Vector2f* vertices = nullptr;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    PPtr<Velka::Material> material;
};

class BillboardAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(BillboardAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    BillboardAsset(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    float GetWidth() const { return m_Width; }
    float GetBottom() const { return m_Bottom; }
    float GetHeight() const { return m_Height; }
    // Users hear kDidModifyBillboardBounds only when the value changes.
    void SetWidth(float value);
    void SetBottom(float value);
    void SetHeight(float value);

    PPtr<Velka::Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Velka::Material> material) { m_Material = material; }

    const std::vector<Vector4f>& GetImageTexCoords() const { return m_ImageTexCoords; }
    const std::vector<uint8_t>& GetRotated() const { return m_Rotated; }
    const std::vector<Vector2f>& GetVertices() const { return m_Vertices; }
    const std::vector<uint16_t>& GetIndices() const { return m_Indices; }
    // One rotated flag per image; a shorter flag list is padded with 0.
    void SetImages(const std::vector<Vector4f>& rects, const std::vector<uint8_t>& rotated);
    // Vertices and indices are checked together: a bad pair drops both.
    void SetGeometry(const std::vector<Vector2f>& vertices, const std::vector<uint16_t>& indices);

    // Users: the renderers bound to this asset.
    void AddUser(ListNode<Object>& node) { m_Users.push_front(node); }
    const ListHead& GetUsers() const { return m_Users; }
    // Sends message to each user's game object with this asset as its data.
    void NotifyUsers(const MessageIdentifier& message);

    // A view of the current fields; no copy.
    BillboardAssetRenderData GetRenderData() const;

private:
    ~BillboardAsset() override = default;
    void SetBoundsValue(float& field, float value);
    // False (and the geometry dropped, with an error) when an index reaches
    // past the vertices.
    bool ValidateGeometry();

    float m_Width = 0.0f;
    float m_Bottom = 0.0f;
    float m_Height = 0.0f;
    std::vector<Vector4f> m_ImageTexCoords;
    std::vector<uint8_t> m_Rotated;
    std::vector<Vector2f> m_Vertices;
    std::vector<uint16_t> m_Indices;
    PPtr<Velka::Material> m_Material;
    ListHead m_Users;
};

void RegisterClass_BillboardAsset();

// An owning copy of the four arrays under label; FreeBillboardRenderData
// releases them and zeroes the record.
BillboardAssetRenderData CopyBillboardRenderData(const BillboardAssetRenderData& source, MemLabelId label);
void FreeBillboardRenderData(BillboardAssetRenderData& data, MemLabelId label);

// Writes "_TreeInfo" slot, "_TreeSize" slot and one "_ImageTexCoords" entry
// per image from runningIndex on into the sheet's vector table, and advances
// runningIndex by the image count. Entries past the 32nd are not written.
void SetBillboardTreeProperties(VelkaPropertySheet& sheet, const BillboardAssetRenderData& data, int slot, int& runningIndex);
// Adds "_BillboardTangent", "_BillboardNormal" and "_CameraXZAngle" for a
// camera with this camera-to-world matrix.
void SetBillboardCameraProperties(const Matrix4x4f& cameraToWorld, MaterialPropertyBlock& block);
// Zeroes the per-tree properties of the material and returns its CRC, the
// batching key of billboards; 0 for no material.
uint32_t ComputeBillboardMaterialCRC(Velka::Material* material);
// The managed MakeMaterialProperties: the block gets slot 0 of the asset and
// the camera's vectors, and its hash.
void MakeBillboardMaterialProperties(MaterialPropertyBlock& block, const Matrix4x4f& cameraToWorld, const BillboardAsset& asset);
