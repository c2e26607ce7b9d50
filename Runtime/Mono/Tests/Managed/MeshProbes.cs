using System;
using System.Collections.Generic;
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

        // Lists with spare capacity: only their items count.
        public static string Lists()
        {
            Mesh m = new Mesh();
            List<Vector3> vertices = new List<Vector3>(16) { V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0) };
            m.SetVertices(vertices);
            m.SetNormals(new List<Vector3>(8) { V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0, 0, 1) });
            m.SetUVs(0, new List<Vector2> { new Vector2 { x = 0, y = 0 }, new Vector2 { x = 1, y = 0 }, new Vector2 { x = 0, y = 1 },
                                            new Vector2 { x = 0.5f, y = 0.25f } });
            m.SetUVs(1, new List<Vector3> { V(1, 2, 3), V(4, 5, 6), V(7, 8, 9), V(10, 11, 12) });
            m.SetColors(new List<Color32> { new Color32(), new Color32 { g = 9 }, new Color32(), new Color32() });
            m.SetTriangles(new List<int>(32) { 0, 1, 2, 2, 1, 3 }, 0);
            Vector2 uv = m.uv[3];
            string seen = m.vertexCount + "|" + Ints(m.triangles) + "|" + F(uv.x) + "," + F(uv.y) + "|" + m.colors32[1].g + "|" +
                          m.normals.Length + "|" + F(m.uv2[2].x);
            m.SetTriangles((List<int>)null, 0);
            string afterNullTriangles = Ints(m.GetTriangles(0));
            m.SetColors((List<Color>)null);
            m.SetVertices(null);
            return seen + "|" + afterNullTriangles + "|" + m.colors.Length + "|" + m.vertexCount + "|" + m.GetInstanceID();
        }

        // Each list setter on a mesh made unreadable logs its own text.
        public static string LockedLists()
        {
            Mesh m = new Mesh();
            m.name = "Sealed";
            m.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(0, 1, 0) };
            m.UploadMeshData(true);
            m.SetVertices(new List<Vector3> { V(1, 1, 1) });
            m.SetNormals(new List<Vector3>());
            m.SetTangents(new List<Vector4>());
            m.SetUVs(2, new List<Vector4>());
            m.SetColors(new List<Color>());
            m.SetColors(new List<Color32>());
            m.SetTriangles(new List<int> { 0, 1, 2 }, 0);
            return m.vertexCount + "|" + m.uv.Length;
        }

        // Indices that reach past the vertices are refused and nothing changes.
        public static string IndicesPastTheVertices()
        {
            Mesh m = new Mesh();
            m.vertices = new Vector3[] { V(0, 0, 0), V(1, 0, 0), V(0, 1, 0) };
            m.triangles = new int[] { 0, 1, 2 };
            m.SetTriangles(new int[] { 0, 1, 3 }, 0);
            m.SetIndices(new int[] { 0, -1 }, MeshTopology.Lines, 0);
            m.SetTriangles(new List<int> { 2, 1, 7 }, 0);
            return Ints(m.triangles) + "|" + (int)m.GetTopology(0);
        }

        static string Raised(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        static string Kind(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        public static Mesh NewMesh()
        {
            return new Mesh();
        }

        public static string BlendShapes(Mesh m)
        {
            return m.blendShapeCount + "|" + m.GetBlendShapeName(1) + "|" + m.GetBlendShapeIndex("blink") + "|" + m.GetBlendShapeIndex("none") +
                   "|" + m.GetBlendShapeIndex(null) + "|" + Raised(() => m.GetBlendShapeName(2)) + "|" +
                   Raised(() => m.GetBlendShapeName(-1));
        }

        public static string Destroyed()
        {
            Mesh m = new Mesh();
            VelkaEngine.Object.DestroyImmediate(m);
            return Kind(() => m.vertexCount.ToString()) + "|" + Kind(() => m.SetVertices(new List<Vector3>())) + "|" +
                   Kind(() => m.blendShapeCount.ToString()) + "|" + Kind(() => m.Optimize());
        }
    }
}
