using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // Meshes built and edited from a script; each probe answers what the
    // script saw, "|"-separated.
    public static class MeshProbe
    {
        static Vector3 V(float x, float y, float z)
        {
            return new Vector3 { x = x, y = y, z = z };
        }

        static string F(float f)
        {
            return f.ToString(CultureInfo.InvariantCulture);
        }

        static string Ints(int[] values)
        {
            return string.Join(",", values);
        }

        public static string BuildAndRead()
        {
            Mesh m = new Mesh();
            m.name = "Scripted";
            m.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0) };
            m.uv = new Vector2[] { new Vector2 { x = 0, y = 0 }, new Vector2 { x = 1, y = 0 }, new Vector2 { x = 0, y = 1 },
                                   new Vector2 { x = 1, y = 1 } };
            m.colors32 = new Color32[] { new Color32 { r = 1, g = 2, b = 3, a = 4 }, new Color32 { r = 5, g = 6, b = 7, a = 8 },
                                         new Color32(), new Color32() };
            m.triangles = new int[] { 0, 1, 2, 2, 1, 3 };
            m.RecalculateNormals();
            Vector3 n = m.normals[3];
            Bounds b = m.bounds;
            Vector2 uv = m.uv[3];
            return m.GetInstanceID() + "|" + m.vertexCount + "|" + Ints(m.triangles) + "|" + F(n.x) + "," + F(n.y) + "," + F(n.z) + "|" +
                   F(b.m_Center.x) + "," + F(b.m_Center.y) + "," + F(b.m_Extents.x) + "|" + m.colors32[1].b + "|" + F(uv.x) + "," + F(uv.y) +
                   "|" + m.subMeshCount + "|" + m.colors.Length + "|" + m.tangents.Length;
        }

        public static string SubMeshesAndSkin()
        {
            Mesh m = new Mesh();
            m.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(2, 2, 0) };
            m.subMeshCount = 2;
            m.SetTriangles(new int[] { 0, 1, 2 }, 0);
            m.SetIndices(new int[] { 1, 3, 4, 2 }, MeshTopology.Quads, 1);
            m.boneWeights = new BoneWeight[] { new BoneWeight { m_Weight0 = 1, m_BoneIndex0 = 2 }, new BoneWeight(), new BoneWeight(),
                                               new BoneWeight(), new BoneWeight { m_Weight0 = 0.5f, m_BoneIndex1 = 1 } };
            Matrix4x4 pose = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1, m03 = 7 };
            m.bindposes = new Matrix4x4[] { pose, pose };
            return Ints(m.GetTriangles(0)) + "|" + Ints(m.GetTriangles(1)) + "|" + Ints(m.GetIndices(1)) + "|" + (int)m.GetTopology(1) + "|" +
                   Ints(m.triangles) + "|" + m.boneWeights[0].m_BoneIndex0 + "," + F(m.boneWeights[4].m_Weight0) + "|" +
                   m.bindposes.Length + "," + F(m.bindposes[1].m03) + "|" + m.GetInstanceID();
        }

        public static string Refusals()
        {
            Mesh m = new Mesh();
            m.name = "Locked";
            m.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(0, 1, 0) };
            m.SetTriangles(new int[] { 0, 1, 2, 0 }, 0);
            int topology = (int)m.GetTopology(-1);
            m.subMeshCount = -1;
            m.UploadMeshData(true);
            int seen = m.vertices.Length;
            m.vertices = new Vector3[] { V(5, 5, 5) };
            int[] triangles = m.GetTriangles(0);
            return topology + "|" + m.subMeshCount + "|" + m.isReadable + "|" + seen + "|" + m.vertexCount + "|" + triangles.Length;
        }
    }
}
