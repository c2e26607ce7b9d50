using System;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // Mesh filters, mesh renderers, skinned renderers and combining from a
    // script; each probe answers what the script saw, "|"-separated.
    public static class MeshComponentProbe
    {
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

        static string Id(VelkaEngine.Object o)
        {
            return o == null ? "null" : o.GetInstanceID().ToString();
        }

        static Vector3 V(float x, float y, float z)
        {
            return new Vector3 { x = x, y = y, z = z };
        }

        static Mesh Triangle(string name, float x)
        {
            Mesh m = new Mesh();
            m.name = name;
            m.vertices = new Vector3[] { V(x, 0, 0), V(x + 1, 0, 0), V(x, 1, 0) };
            m.triangles = new int[] { 0, 1, 2 };
            return m;
        }

        static Matrix4x4 Moved(float x)
        {
            return new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1, m03 = x };
        }

        public static string Filters(MeshFilter filter, MeshRenderer renderer, Mesh mesh)
        {
            filter.sharedMesh = mesh;
            string shared = Id(filter.sharedMesh);
            filter.sharedMesh = null;
            string cleared = Id(filter.sharedMesh);
            filter.mesh = mesh;
            string viaMesh = Id(filter.sharedMesh);
            renderer.additionalVertexStreams = mesh;
            string streams = Id(renderer.additionalVertexStreams);
            renderer.additionalVertexStreams = null;
            return shared + "|" + cleared + "|" + viaMesh + "|" + streams + "|" + Id(renderer.additionalVertexStreams);
        }

        public static string Skinned(SkinnedMeshRenderer skin, Transform a, Transform b, Mesh mesh)
        {
            skin.bones = new Transform[] { a, null, b };
            skin.rootBone = b;
            skin.quality = SkinQuality.Bone2;
            skin.updateWhenOffscreen = true;
            skin.sharedMesh = mesh;
            Transform[] bones = skin.bones;
            string seen = bones.Length + "|" + Id(bones[0]) + "," + Id(bones[1]) + "," + Id(bones[2]) + "|" + Id(skin.rootBone) + "|" +
                          (int)skin.quality + "|" + skin.updateWhenOffscreen + "|" + Id(skin.sharedMesh);
            string bake = Kind(() => skin.BakeMesh(null));
            skin.rootBone = null;
            return seen + "|" + bake + "|" + Id(skin.rootBone);
        }

        public static string BonesAfter(SkinnedMeshRenderer skin)
        {
            Transform[] bones = skin.bones;
            string seen = bones.Length + "|" + Id(bones[0]) + "," + Id(bones[2]);
            skin.bones = null;
            return seen + "|" + skin.bones.Length;
        }

        public static string Combine()
        {
            Mesh a = Triangle("A", 0);
            Mesh b = Triangle("B", 5);
            CombineInstance none = new CombineInstance();
            string noMesh = Id(none.mesh);
            CombineInstance[] parts = {
                new CombineInstance { mesh = a, transform = Moved(0) },
                new CombineInstance { mesh = b, transform = Moved(10) },
            };
            string stored = Id(parts[1].mesh) == Id(b) ? "same" : "other";
            Mesh merged = new Mesh();
            merged.CombineMeshes(parts, true, true);
            Mesh split = new Mesh();
            split.CombineMeshes(parts, false, false);
            return noMesh + "|" + stored + "|" + merged.vertexCount + "," + merged.subMeshCount + "," + merged.vertices[3].x + "|" +
                   split.vertexCount + "," + split.subMeshCount + "," + split.vertices[3].x + "|" +
                   string.Join(",", split.GetTriangles(1));
        }

        // The batching calls are the engine assembly's own; reached as its
        // static batching would call them. The combined mesh's wrapper comes
        // back from the test (no class table maps new engine objects here).
        static Mesh[] s_Sources;

        static MethodInfo Batching(string name)
        {
            return typeof(StaticBatchingUtility).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
        }

        public static string BatchVertices()
        {
            s_Sources = new Mesh[] { Triangle("A", 0), Triangle("B", 3) };
            Type meshInstance = typeof(StaticBatchingUtility).GetNestedType("MeshInstance", BindingFlags.NonPublic);
            Array meshes = Array.CreateInstance(meshInstance, 2);
            for (int i = 0; i < 2; ++i)
            {
                object record = Activator.CreateInstance(meshInstance);
                meshInstance.GetField("meshInstanceID").SetValue(record, s_Sources[i].GetInstanceID());
                meshInstance.GetField("transform").SetValue(record, Moved(0));
                meshInstance.GetField("lightmapScaleOffset").SetValue(record, new Vector4 { x = 1, y = 1 });
                meshInstance.GetField("realtimeLightmapScaleOffset").SetValue(record, new Vector4 { x = 1, y = 1 });
                meshes.SetValue(record, i);
            }
            Batching("InternalCombineVertices").Invoke(null, new object[] { meshes, "Batch" });
            return "combined";
        }

        public static string BatchIndices(Mesh combined)
        {
            Type subMeshInstance = typeof(StaticBatchingUtility).GetNestedType("SubMeshInstance", BindingFlags.NonPublic);
            Array subMeshes = Array.CreateInstance(subMeshInstance, 2);
            for (int i = 0; i < 2; ++i)
            {
                object sub = Activator.CreateInstance(subMeshInstance);
                subMeshInstance.GetField("meshInstanceID").SetValue(sub, s_Sources[i].GetInstanceID());
                subMeshInstance.GetField("vertexOffset").SetValue(sub, 3 * i);
                subMeshInstance.GetField("transform").SetValue(sub, Moved(0));
                subMeshes.SetValue(sub, i);
            }
            MethodInfo indices = Batching("InternalCombineIndices");
            string refused = Kind(() => {
                try
                {
                    indices.Invoke(null, new object[] { subMeshes, null });
                }
                catch (TargetInvocationException e)
                {
                    throw e.InnerException;
                }
            });
            string before = combined.vertexCount + "," + combined.isReadable;
            indices.Invoke(null, new object[] { subMeshes, combined });
            return refused + "|" + before + "|" + combined.isReadable;
        }
    }
}
