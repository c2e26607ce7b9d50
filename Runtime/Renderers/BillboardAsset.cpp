/*
 * Holds the billboard asset's size, atlas images, outline and material, and turns them into shader
 * properties. Loading and editing both pass the outline through one index check, and size changes
 * are announced to the linked users. GetRenderData exposes the arrays without copying, and the
 * copy and free pair gives a consumer its own arrays. The property functions share one table of
 * shader names: tree values go into a property sheet, camera values into a property block, and
 * MakeBillboardMaterialProperties joins the two.
 */
#include "Runtime/Renderers/BillboardAsset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

IMPLEMENT_REGISTER_CLASS(BillboardAsset)
IMPLEMENT_OBJECT_SERIALIZE(BillboardAsset)

namespace
{
// The names are formatted and initialised once, so the property functions only index into ready
// arrays. treeInfo and treeSize are indexed by group slot, imageTexCoords by the image's position
// within the whole group.
struct BillboardPropertyNames
{
    Corvex::FastPropertyName treeInfo[4];
    Corvex::FastPropertyName treeSize[4];
    Corvex::FastPropertyName imageTexCoords[kMaxBillboardImages];
    Corvex::FastPropertyName tangent, normal, xzAngle;

    BillboardPropertyNames()
    {
        for (int k = 0; k < 4; ++k)
        {
            treeInfo[k].Init(Format("_TreeInfo%d", k).c_str());
            treeSize[k].Init(Format("_TreeSize%d", k).c_str());
        }
        for (uint32_t i = 0; i < kMaxBillboardImages; ++i)
            imageTexCoords[i].Init(Format("_ImageTexCoords%u", i).c_str());
        tangent.Init("_BillboardTangent");
        normal.Init("_BillboardNormal");
        xzAngle.Init("_CameraXZAngle");
    }
};

// The function-local static is built on the first call, so no property name is initialised before
// something needs it.
const BillboardPropertyNames& Names()
{
    static const BillboardPropertyNames names;
    return names;
}

ColorRGBAf AsColor(const Vector4f& v) { return ColorRGBAf(v.x, v.y, v.z, v.w); }

// The stored element forms of the math vectors, which carry no transfer of
// their own.
struct StoredVector2
{
    float x = 0, y = 0;
    // Reports the math type's name, so the stored element type is called Vector2f and not after
    // this helper struct.
    static constexpr const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};
struct StoredVector4
{
    float x = 0, y = 0, z = 0, w = 0;
    static constexpr const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

// Goes through a temporary array in both directions. When writing, the temporary carries the
// values out; when reading, its initial contents are replaced and its new size decides the size of
// values.
template<class TransferFunction>
void TransferVectors(TransferFunction& transfer, std::vector<Vector2f>& values, const char* name)
{
    std::vector<StoredVector2> stored(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        stored[i] = StoredVector2{values[i].x, values[i].y};
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
    {
        values.resize(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            values[i] = Vector2f(stored[i].x, stored[i].y);
    }
}

template<class TransferFunction>
void TransferVectors(TransferFunction& transfer, std::vector<Vector4f>& values, const char* name)
{
    std::vector<StoredVector4> stored(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        stored[i] = StoredVector4{values[i].x, values[i].y, values[i].z, values[i].w};
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
    {
        values.resize(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            values[i] = Vector4f(stored[i].x, stored[i].y, stored[i].z, stored[i].w);
    }
}

// Copies bytes, so T must be trivially copyable. An empty source gives null, which matches the
// null pointers GetRenderData reports for empty arrays.
template<class T>
T* CopyArray(const T* source, uint32_t count, MemLabelId label)
{
    if (source == nullptr || count == 0)
        return nullptr;
    T* copy = static_cast<T*>(VELKA_MALLOC(label, sizeof(T) * count));
    std::memcpy(copy, source, sizeof(T) * count);
    return copy;
}
} // namespace

BillboardAsset::BillboardAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// The order of the fields and the alignment points make up the stored layout, so moving one
// changes how existing data is read. Alignment follows the byte-sized flags and the 16-bit
// indices, whose total size need not be a multiple of four.
template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "width");
    transfer.Transfer(m_Bottom, "bottom");
    transfer.Transfer(m_Height, "height");
    TransferVectors(transfer, m_ImageTexCoords, "imageTexCoords");
    transfer.Transfer(m_Rotated, "rotated");
    transfer.Align();
    TransferVectors(transfer, m_Vertices, "vertices");
    transfer.Align();
    transfer.Transfer(m_Indices, "indices");
    transfer.Align();
    transfer.Transfer(m_Material, "material");
}

// Clears the size, images and outline without telling the users; the material reference and the
// user list are not touched here.
void BillboardAsset::Reset()
{
    Super::Reset();
    m_Width = m_Bottom = m_Height = 0.0f;
    m_ImageTexCoords.clear();
    m_Rotated.clear();
    m_Vertices.clear();
    m_Indices.clear();
}

void BillboardAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded arrays did not pass through SetGeometry, so they are checked here, before users are
    // told to look at the asset again.
    ValidateGeometry();
    NotifyUsers(kDidModifyBillboardBounds);
}

void BillboardAsset::MainThreadCleanup()
{
    // Users are told while the asset's fields are still intact. Only then are their nodes
    // unlinked, so none stays linked to the list head of a destroyed asset.
    NotifyUsers(kDidDeleteBillboard);
    static_cast<ListHead&>(m_Users).UnlinkAll();
    Super::MainThreadCleanup();
}

// The comparison is exact, so setting the stored value again costs no message. NaN differs from
// itself and therefore notifies on every call.
void BillboardAsset::SetBoundsValue(float& field, float value)
{
    if (field == value)
        return;
    field = value;
    NotifyUsers(kDidModifyBillboardBounds);
}

void BillboardAsset::SetWidth(float value) { SetBoundsValue(m_Width, value); }
void BillboardAsset::SetBottom(float value) { SetBoundsValue(m_Bottom, value); }
void BillboardAsset::SetHeight(float value) { SetBoundsValue(m_Height, value); }

void BillboardAsset::SetImages(const std::vector<Vector4f>& rects, const std::vector<uint8_t>& rotated)
{
    m_ImageTexCoords = rects;
    m_Rotated = rotated;
    // Also cuts a longer flag list: 3 rects with 1 flag give that flag followed by two zeros, and
    // 3 rects with 5 flags keep the first three. Users get no message, since images do not affect
    // the bounds; the batch manager notices the change through its checksum.
    m_Rotated.resize(rects.size(), 0);
}

void BillboardAsset::SetGeometry(const std::vector<Vector2f>& vertices, const std::vector<uint16_t>& indices)
{
    m_Vertices = vertices;
    m_Indices = indices;
    // The arrays are stored before they are checked, so rejected input leaves the asset with an
    // empty outline and not with its previous one.
    ValidateGeometry();
}

// With 4 vertices the indices 0 to 3 pass and 4 fails. An empty index list passes, while any index
// fails against an empty vertex list.
bool BillboardAsset::ValidateGeometry()
{
    // The batch expansion indexes the outline with these; one past the end
    // would read outside the copy it hands the device.
    for (uint16_t index : m_Indices)
        if (index >= m_Vertices.size())
        {
            // The message is built before the arrays are cleared, so it reports the vertex count
            // that was exceeded. The function must return right after clearing, because the loop
            // is still walking m_Indices.
            ErrorStringObject(Format("Billboard asset '%s' has an index (%u) beyond its %zu vertices; its geometry is dropped.", GetName(),
                                     unsigned(index), m_Vertices.size())
                                  .c_str(),
                              GetInstanceID());
            m_Vertices.clear();
            m_Indices.clear();
            return false;
        }
    return true;
}

void BillboardAsset::NotifyUsers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetPointer(this, CLASS_ID(BillboardAsset));
    for (ListElement* e = m_Users.begin(); e != m_Users.end();)
    {
        // The successor first: the user may unlink itself.
        ListElement* next = e->GetNext();
        Object* user = static_cast<ListNode<Object>*>(e)->GetData();
        // A component's message goes through its game object, which lets the other components
        // there hear it too. A user that is no component, or a component without a game object, is
        // addressed directly.
        Velka::GameObject* go =
            user->IsDerivedFrom(CLASS_ID(Component)) ? static_cast<Velka::Component*>(user)->GetGameObjectPtr() : nullptr;
        if (go != nullptr)
            go->SendMessageAny(message, data);
        else
            SendMessageToObject(user, message, data);
        e = next;
    }
}

// The pointers lead into the asset's vectors, so the view holds only until those arrays are
// changed or the asset goes away. Anything that outlives that needs CopyBillboardRenderData.
BillboardAssetRenderData BillboardAsset::GetRenderData() const
{
    BillboardAssetRenderData data;
    data.width = m_Width;
    data.bottom = m_Bottom;
    data.height = m_Height;
    // The flags may be shorter than the images in a stored file; the count
    // covers what both arrays hold.
    data.imageCount = uint32_t(std::min(m_ImageTexCoords.size(), m_Rotated.size()));
    data.imageTexCoords = m_ImageTexCoords.empty() ? nullptr : m_ImageTexCoords.data();
    data.rotated = m_Rotated.empty() ? nullptr : m_Rotated.data();
    data.vertexCount = uint32_t(m_Vertices.size());
    data.vertices = m_Vertices.empty() ? nullptr : m_Vertices.data();
    data.indexCount = uint32_t(m_Indices.size());
    data.indices = m_Indices.empty() ? nullptr : m_Indices.data();
    data.material = m_Material;
    return data;
}

BillboardAssetRenderData CopyBillboardRenderData(const BillboardAssetRenderData& source, MemLabelId label)
{
    // The plain assignment brings over the sizes, counts and material, and for a moment the
    // source's pointers; all four are replaced below, so the result shares no array with the
    // source.
    BillboardAssetRenderData copy = source;
    copy.imageTexCoords = CopyArray(source.imageTexCoords, source.imageCount, label);
    copy.rotated = CopyArray(source.rotated, source.imageCount, label);
    copy.vertices = CopyArray(source.vertices, source.vertexCount, label);
    copy.indices = CopyArray(source.indices, source.indexCount, label);
    return copy;
}

// Meant for records made by CopyBillboardRenderData with the same label. A view from GetRenderData
// must not come here, because its pointers belong to the asset's vectors. The casts are needed
// since the record exposes its arrays as const.
void FreeBillboardRenderData(BillboardAssetRenderData& data, MemLabelId label)
{
    VELKA_FREE(label, const_cast<Vector4f*>(data.imageTexCoords));
    VELKA_FREE(label, const_cast<uint8_t*>(data.rotated));
    VELKA_FREE(label, const_cast<Vector2f*>(data.vertices));
    VELKA_FREE(label, const_cast<uint16_t*>(data.indices));
    data = BillboardAssetRenderData();
}

void SetBillboardTreeProperties(VelkaPropertySheet& sheet, const BillboardAssetRenderData& data, int slot, int& runningIndex)
{
    const BillboardPropertyNames& names = Names();
    const uint32_t n = data.imageCount;
    const float count = float(n);
    if (slot >= 0 && slot < 4)
    {
        // The second component is the image count over 2 pi, or images per radian: 8 images give
        // about 1.273. The third tells where this tree's images start among the group's entries.
        sheet.m_Colors[names.treeInfo[slot]] = ColorRGBAf(count, 1.0f / (kBillboardTwoPi / count), float(runningIndex), 0.0f);
        sheet.m_Colors[names.treeSize[slot]] = ColorRGBAf(data.width, data.height, data.bottom, 0.0f);
    }
    for (uint32_t j = 0; j < n; ++j)
    {
        // If earlier trees used 12 entries, image 3 of this tree lands in entry 15.
        const int target = runningIndex + int(j);
        if (target < 0 || target >= int(kMaxBillboardImages))
            continue;
        Vector4f rect = data.imageTexCoords[j];
        // The rotated flag travels in the signs of the rect's last two components, so it needs no
        // property of its own.
        if (data.rotated[j] != 0)
            rect.z = -rect.z, rect.w = -rect.w;
        sheet.m_Colors[names.imageTexCoords[target]] = AsColor(rect);
    }
    // Advances by the full count even when some entries were skipped above, so the start index of
    // the next tree does not depend on the limit.
    runningIndex += int(n);
}

void SetBillboardCameraProperties(const Matrix4x4f& cameraToWorld, MaterialPropertyBlock& block)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // For an identity matrix the z axis is (0, 0, 1), which gives tangent (-1, 0, 0), normal (0,
    // 0, 1) and an angle of pi / 2.
    Vector3f tangent = Cross(cameraToWorld.GetAxisZ(), up);
    // Looking straight up or down the cross product vanishes; the camera's
    // own x axis stands in, as stored.
    if (SqrMagnitude(tangent) <= 1e-6f)
        tangent = cameraToWorld.GetAxisX();
    else
        tangent = Normalize(tangent);
    const Vector3f normal = Normalize(Cross(up, tangent));
    // atan2 returns values from -pi to pi; adding a full turn to the negative ones makes the angle
    // run upwards from 0, so -pi / 2 becomes 3 pi / 2.
    float angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += kBillboardTwoPi;
    const BillboardPropertyNames& names = Names();
    block.AddPropertyVector(names.tangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    block.AddPropertyVector(names.normal, Vector4f(normal.x, normal.y, normal.z, 0.0f));
    block.AddPropertyFloat(names.xzAngle, angle);
}

// Writes the zeros into the passed material's own saved properties, not into a copy. Materials
// that differ just in leftover per-tree values therefore get the same key and can share a group.
uint32_t ComputeBillboardMaterialCRC(Velka::Material* material)
{
    if (material == nullptr)
        return 0;
    const BillboardPropertyNames& names = Names();
    VelkaPropertySheet::ColorMap& colors = material->GetSavedProperties().m_Colors;
    const ColorRGBAf zero(0.0f, 0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k)
    {
        colors[names.treeInfo[k]] = zero;
        colors[names.treeSize[k]] = zero;
    }
    for (const Corvex::FastPropertyName& name : names.imageTexCoords)
        colors[name] = zero;
    return material->ComputeCRC();
}

void MakeBillboardMaterialProperties(MaterialPropertyBlock& block, const Matrix4x4f& cameraToWorld, const BillboardAsset& asset)
{
    block.Clear();
    // The tree values are written to a temporary sheet because SetBillboardTreeProperties fills a
    // sheet, not a block; they are then carried over one by one.
    VelkaPropertySheet sheet;
    int running = 0;
    SetBillboardTreeProperties(sheet, asset.GetRenderData(), 0, running);
    for (const auto& [name, value] : sheet.m_Colors)
        block.AddPropertyVector(name, Vector4f(value.r, value.g, value.b, value.a));
    SetBillboardCameraProperties(cameraToWorld, block);
    // The hash comes last, since it has to reflect the tree and the camera values alike.
    block.ComputeHash();
}
