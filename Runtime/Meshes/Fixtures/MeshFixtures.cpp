/*
 * Builds meshes with predictable contents and puts them, serialized, into a
 * SerializedFileDescription. MakeFixtureMesh fills a live Mesh by formula from its options;
 * AddMeshFixture makes sure the description has a Mesh type and stores the bytes that
 * WriteMeshBytes produces. Legacy meshes take another path: StoredLegacyMesh writes the older
 * field layout straight from plain arrays, with no Mesh object involved. Vertex values depend only
 * on the vertex number and the options, so equal options give equal data.
 */
#include "Runtime/Meshes/Fixtures/MeshFixtures.h"

#include <cmath>
#include <cstring>

#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Serialize/Fixtures/StoredObjectFixtures.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// The channel must exist, hold floats and have at least as many components as values are given, or
// the copy runs into neighbouring data.
void PutFloats(Mesh& mesh, ShaderChannel channel, uint32_t v, std::initializer_list<float> values)
{
    uint8_t* p = mesh.GetChannelPointer(channel, v);
    size_t i = 0;
    for (float value : values)
        std::memcpy(p + 4 * i++, &value, 4);
}

// The weight rows cycle with v and use one, two, four and three bones in turn. Bone indices stay
// within 0 to 2 to match the three bind poses. Vertex 5 gets weights 0.5, 0.5 and bones 2, 0, 1,
// 2.
void FillBoneInfluence(BoneInfluence& b, uint32_t v)
{
    static const float kWeights[4][4] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.4f, 0.3f, 0.2f, 0.1f}, {0.7f, 0.2f, 0.1f, 0}};
    for (int j = 0; j < 4; ++j)
    {
        b.weight[j] = kWeights[v % 4][j];
        b.boneIndex[j] = int32_t((v + uint32_t(j)) % 3);
    }
}

// The version 5 layout, field for field.
struct StoredLegacyMesh
{
    // Held by reference, so the fixture must outlive this object.
    const LegacyMeshFixture& source;
    VelkaStr name;

    static const char* GetTypeString() { return "Mesh"; }
    template<class Stored>
    static std::vector<Stored> Group(const std::vector<float>& values, size_t width)
    {
        // Stored must be exactly width floats with no padding, as the copy is bytewise. Floats
        // left over are dropped: 7 values at width 3 give 2 items.
        std::vector<Stored> out(values.size() / width);
        if (!out.empty())
            std::memcpy(static_cast<void*>(out.data()), values.data(), out.size() * sizeof(Stored));
        return out;
    }
    template<class Stored, class TransferFunction>
    void TransferSubMeshes(TransferFunction& transfer)
    {
        std::vector<Stored> subMeshes;
        for (const LegacyMeshFixture::Range& r : source.subMeshes)
        {
            Stored s;
            // Ranges count indices, the stored field counts bytes: index 6 starts at byte 12.
            s.s.firstByte = r.firstIndex * 2;
            s.s.indexCount = r.indexCount;
            s.s.topology = r.strip ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
            s.s.vertexCount = uint32_t(source.vertices.size() / 3);
            subMeshes.push_back(s);
        }
        transfer.Transfer(subMeshes, "m_SubMeshes");
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of the calls from here on is the order of the stored fields, so moving one
        // changes the layout.
        transfer.SetVersion(source.version);
        transfer.Transfer(name, "m_Name", kHideInEditorMask);
        if (source.subMeshVersion == 1)
            TransferSubMeshes<StoredSubMeshOfVersion<1>>(transfer);
        else
            TransferSubMeshes<StoredSubMesh>(transfer);
        // Bind poses, like the skin further down, are written as empty arrays; they still have to
        // be there to keep the later fields in place.
        std::vector<StoredMatrix4x4> poses;
        transfer.Transfer(poses, "m_BindPose");
        UInt8 compression = 0;
        bool readable = true, keepVertices = false, keepIndices = false;
        transfer.Transfer(compression, "m_MeshCompression");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Transfer(keepVertices, "m_KeepVertices");
        transfer.Transfer(keepIndices, "m_KeepIndices");
        transfer.Align();
        std::vector<UInt8> indexBytes(source.indices.size() * 2);
        if (!indexBytes.empty())
            std::memcpy(indexBytes.data(), source.indices.data(), indexBytes.size());
        // The indices go out as single bytes, which carry no 16-bit order of their own, so each
        // pair is swapped here when the target order differs. The swap is done on a copy; the
        // source stays as it was.
        if (transfer.ConvertEndianess())
            for (size_t i = 0; i + 1 < indexBytes.size(); i += 2)
                std::swap(indexBytes[i], indexBytes[i + 1]);
        transfer.Transfer(indexBytes, "m_IndexBuffer");
        // An odd number of indices ends off a four-byte boundary: 3 indices take 6 bytes.
        transfer.Align();
        std::vector<StoredBoneInfluence> skin;
        transfer.Transfer(skin, "m_Skin");
        auto vertices = Group<StoredVector3>(source.vertices, 3);
        auto uv = Group<StoredVector2>(source.uv, 2);
        auto uv1 = Group<StoredVector2>(source.uv1, 2);
        auto tangents = Group<StoredVector4>(source.tangents, 4);
        auto normals = Group<StoredVector3>(source.normals, 3);
        std::vector<StoredColorRGBA> colors;
        for (uint32_t c : source.colors)
            colors.push_back(StoredColorRGBA{c});
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(uv1, "m_UV1");
        transfer.Transfer(tangents, "m_Tangents");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
        StoredAABB box;
        transfer.Transfer(box, "m_LocalAABB");
        int usage = 0;
        transfer.Transfer(usage, "m_MeshUsageFlags");
    }
};
} // namespace

Mesh* MakeFixtureMesh(const MeshFixtureOptions& options)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->SetName(options.name);
    const uint32_t n = options.vertexCount;
    mesh->ResizeVertices(n, options.channels);
    const bool byteTexCoord1 = options.byteTexCoord1 != 0 && mesh->HasChannel(kShaderChannelTexCoord1);
    if (byteTexCoord1)
        mesh->CreateCustomFormatChannel(kShaderChannelTexCoord1, kChannelFormatByte, options.byteTexCoord1);
    for (uint32_t v = 0; v < n; ++v)
    {
        const float a = 6.2831853f * float(v) / float(n == 0 ? 1 : n);
        const float c = std::cos(a), s = std::sin(a);
        if (mesh->HasChannel(kShaderChannelVertex))
            PutFloats(*mesh, kShaderChannelVertex, v, {2.0f * c, float(v % 5) * 0.25f - 0.5f, 2.0f * s});
        if (mesh->HasChannel(kShaderChannelNormal))
            PutFloats(*mesh, kShaderChannelNormal, v, {c * 0.6f, 0.8f * (v % 2 ? 1.0f : -1.0f), s * 0.6f});
        if (mesh->HasChannel(kShaderChannelTangent))
            PutFloats(*mesh, kShaderChannelTangent, v, {-s, 0.0f, c, v % 3 ? 1.0f : -1.0f});
        for (int k = 0; k < 4; ++k)
        {
            const ShaderChannel channel = ShaderChannel(kShaderChannelTexCoord0 + k);
            if (channel == kShaderChannelTexCoord1 && byteTexCoord1)
                std::memset(mesh->GetChannelPointer(channel, v), int(v % 100), options.byteTexCoord1);
            else if (mesh->HasChannel(channel))
                PutFloats(*mesh, channel, v, {float(v) / float(n) + 0.1f * float(k), 1.0f - float(v % 4) * 0.25f});
        }
        if (mesh->HasChannel(kShaderChannelColor))
        {
            uint32_t color = MeshFixtureColor(v);
            // Swaps the lowest and third bytes and keeps the other two: 0x11223344 becomes
            // 0x11443322.
            if (options.swizzled)
                color = (color & 0xFF00FF00u) | (color & 0xFFu) << 16 | (color >> 16 & 0xFFu);
            std::memcpy(mesh->GetChannelPointer(kShaderChannelColor, v), &color, 4);
        }
    }
    // The flag has to agree with the byte order just written, so it stays off when there is no
    // colour channel.
    mesh->SetVertexColorsSwizzled(options.swizzled && mesh->HasChannel(kShaderChannelColor));

    // Triangle fans over the ring, one strip of triangles per sub-mesh.
    const int subMeshes = options.subMeshCount < 1 ? 1 : options.subMeshCount;
    std::vector<std::vector<uint16_t>> lists(static_cast<size_t>(subMeshes));
    // Triangles are dealt out in turn: 5 vertices and 2 sub-meshes give (0,1,2) and (0,3,4) to the
    // first and (0,2,3) to the second. Below 3 vertices the lists stay empty, but the sub-meshes
    // are still made. Indices are 16-bit, so vertexCount must not exceed 65536.
    for (uint32_t t = 0; n >= 3 && t + 2 < n; ++t)
    {
        auto& list = lists[t % uint32_t(subMeshes)];
        list.insert(list.end(), {uint16_t(0), uint16_t(t + 1), uint16_t(t + 2)});
    }
    mesh->SetSubMeshes(lists, std::vector<GfxPrimitiveType>(lists.size(), kPrimitiveTriangles));

    if (options.skin && n > 0)
    {
        std::vector<BoneInfluence> skin(n);
        for (uint32_t v = 0; v < n; ++v)
            FillBoneInfluence(skin[v], v);
        mesh->SetBoneWeights(skin.data(), skin.size());
        // One pose for each bone index that FillBoneInfluence hands out. Every element differs:
        // element 3 of pose 1 is 9.5.
        Matrix4x4f poses[3];
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < 16; ++i)
                poses[b][i] = float(b * 16 + i) * 0.5f;
        mesh->SetBindposes(poses, 3);
    }
    // The blend shape entries refer to vertices 0 to 3, so at least four must exist.
    if (options.blendShapes && n >= 4)
    {
        BlendShapeData shapes;
        for (uint32_t i = 0; i < 4; ++i)
            shapes.vertices.push_back(
                BlendShapeVertex{Vector3f(0.0f, float(i) + 1.0f, 0.0f), Vector3f(0.1f, 0, 0), Vector3f(0, 0, 0.1f), i});
        shapes.shapes.push_back(MeshBlendShape{0, 2, true, true});
        shapes.shapes.push_back(MeshBlendShape{2, 2, true, false});
        shapes.channels.push_back(MeshBlendShapeChannel{"smile", 0x1234u, 0, 1});
        shapes.channels.push_back(MeshBlendShapeChannel{"blink", 0x5678u, 1, 1});
        shapes.fullWeights.push_back(100.0f);
        shapes.fullWeights.push_back(50.0f);
        mesh->SwapBlendShapeData(shapes);
    }
    mesh->SetLocalAABB(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.5f, 2.0f)));
    mesh->SetRootBonePathHash(0xBEEFu);
    mesh->SetMeshCompression(options.compression);
    mesh->SetMeshUsageFlags(options.usageFlags);
    mesh->SetIsReadable(options.readable);
    mesh->SetKeepVertices(options.keepVertices);
    mesh->SetKeepIndices(options.keepIndices);
    return mesh;
}

// Replaces whatever out held. Byte order is a template argument of the writer, hence two branches
// that differ only in that and in the swap flag; a change to one belongs in the other. Read out
// only after Close.
void WriteMeshBytes(Mesh& mesh, bool bigEndian, SerializeByteArray& out, UInt32 flags)
{
    out.clear();
    ByteArrayCacheWriter sink(out);
    if (bigEndian)
    {
        StreamedBinaryWrite<true> writer;
        CachedWriter& cache = writer.Init(flags | kTransferSwapBytes, BuildTargetSelection::NoTarget());
        cache.Open(sink);
        mesh.VirtualRedirectTransfer(writer);
        cache.Close();
    }
    else
    {
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(flags, BuildTargetSelection::NoTarget());
        cache.Open(sink);
        mesh.VirtualRedirectTransfer(writer);
        cache.Close();
    }
}

void AddMeshFixture(SerializedFileDescription& description, Mesh& mesh, SInt64 localID)
{
    bool known = false;
    for (const FixtureType& type : description.types)
        known = known || type.typeID == CLASS_ID(Mesh);
    // The type is added once, with a tree built from the first mesh; later meshes share it.
    if (!known)
    {
        description.types.emplace_back();
        description.types.back().typeID = CLASS_ID(Mesh);
        BuildTypeTree(mesh, description.types.back().tree, kDontRequireAllMetaFlags);
    }
    FixtureObject entry;
    entry.localID = localID;
    entry.typeID = CLASS_ID(Mesh);
    entry.classID = SInt16(CLASS_ID(Mesh));
    // The bytes are made now, so description.bigEndian must be set before the first fixture is
    // added.
    WriteMeshBytes(mesh, description.bigEndian, entry.data);
    description.objects.push_back(std::move(entry));
}

void AddLegacyMeshFixture(SerializedFileDescription& description, const LegacyMeshFixture& mesh, SInt64 localID)
{
    // stored refers to mesh without copying its arrays, so it is good only within this call.
    StoredLegacyMesh stored{mesh, VelkaStr(mesh.name)};
    AddStoredObjectToDescription(description, CLASS_ID(Mesh), localID, stored);
}
