using System;
using System.Globalization;
using System.Reflection;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace VelkaTests
{
    // Renderer material slots, shadows, sorting and bounds from a script;
    // each answers what it saw, or the exception's type and message.
    public static class RendererSlotProbe
    {
        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
        static string Name(Material m) { return m == null ? "null" : m.name; }
        static string Names(Material[] materials)
        {
            string all = "";
            foreach (Material m in materials)
                all += (all.Length > 0 ? "," : "") + Name(m);
            return all;
        }
        static string Failure(Exception e) { return e.GetType().Name + ": " + e.Message; }

        public static string SetShared(Renderer renderer, Material material)
        {
            try
            {
                renderer.sharedMaterial = material;
                return Name(renderer.sharedMaterial) + "|" + Names(renderer.sharedMaterials);
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        public static string Set(Renderer renderer, Material material)
        {
            renderer.material = material;
            return Name(renderer.sharedMaterial);
        }

        // The renderer's own copy: "copy|shared after|copy again is the same".
        public static string Own(Renderer renderer)
        {
            Material own = renderer.material;
            return Name(own) + "|" + Name(renderer.sharedMaterial) + "|" + (renderer.material == own);
        }

        // materials set from the given ones (null: a null array).
        public static string SetMany(Renderer renderer, Material[] materials)
        {
            try
            {
                renderer.sharedMaterials = materials;
                return Names(renderer.sharedMaterials);
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        public static string SortingOrder(Renderer renderer, int order)
        {
            renderer.sortingOrder = order;
            return renderer.sortingOrder.ToString();
        }

        // Shadows-only, then castShadows set true: "cast while shadows-only|mode after".
        public static string Shadows(Renderer renderer)
        {
            renderer.shadowCastingMode = ShadowCastingMode.ShadowsOnly;
            bool casts = renderer.castShadows;
            renderer.castShadows = true;
            string after = renderer.shadowCastingMode.ToString();
            renderer.castShadows = false;
            return casts + "|" + after + "|" + renderer.shadowCastingMode;
        }

        public static string Bounds(Renderer renderer)
        {
            Bounds b = renderer.bounds;
            return F(b.m_Center.x) + " " + F(b.m_Center.y) + " " + F(b.m_Center.z) + "|" + F(b.m_Extents.x) + " " + F(b.m_Extents.y) + " " +
                   F(b.m_Extents.z);
        }

        // Lightmap fields, the probe flags and the batch root: one line.
        public static string Fields(Renderer renderer, Transform root)
        {
            try
            {
                renderer.lightmapIndex = 3;
                Vector4 st;
                st.x = 0.5f; st.y = 0.5f; st.z = 0.25f; st.w = 0;
                renderer.lightmapScaleOffset = st;
                renderer.useLightProbes = true;
                renderer.receiveShadows = false;
                // The batch root is the engine's own; reached by reflection.
                var rootProperty = typeof(Renderer).GetProperty("staticBatchRootTransform", BindingFlags.NonPublic | BindingFlags.Instance);
                string rootBefore = rootProperty.GetValue(renderer, null) == null ? "null" : "root";
                rootProperty.SetValue(renderer, root, null);
                return renderer.lightmapIndex + " " + renderer.realtimeLightmapIndex + " " + F(renderer.lightmapScaleOffset.z) + " " +
                       renderer.useLightProbes + " " + renderer.receiveShadows + " " + rootBefore + " " +
                       (rootProperty.GetValue(renderer, null) == null ? "null" : "root");
            }
            catch (TargetInvocationException e)
            {
                return Failure(e.InnerException);
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        // Sets a block holding "_Glow" = value (or null), then reads the
        // renderer's block back into a fresh one.
        public static string PropertyBlock(Renderer renderer, bool withBlock, float value)
        {
            try
            {
                MaterialPropertyBlock block = null;
                if (withBlock)
                {
                    block = new MaterialPropertyBlock();
                    block.SetFloat("_Glow", value);
                }
                renderer.SetPropertyBlock(block);
                if (block != null)
                    block.SetFloat("_Glow", value + 1);
                var read = new MaterialPropertyBlock();
                read.SetFloat("_Other", 7);
                renderer.GetPropertyBlock(read);
                return read.isEmpty ? "empty" : F(read.GetFloat("_Glow")) + " " + F(read.GetFloat("_Other"));
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        public static string ReadPropertyBlockInto(Renderer renderer, MaterialPropertyBlock dest)
        {
            try
            {
                renderer.GetPropertyBlock(dest);
                return "read";
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        // The benchmarks' loops: count calls, one binding call an item.
        public static int MainCameraLoop(int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if ((object)Camera.main != null)
                    ++found;
            return found;
        }
        public static int SharedMaterialLoop(Renderer renderer, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if ((object)renderer.sharedMaterial != null)
                    ++found;
            return found;
        }
        public static void IntensityLoop(Light light, int count)
        {
            for (int i = 0; i < count; ++i)
                light.intensity = i & 1;
        }
        // count sets and gets of the whole vertex array.
        public static void MeshVerticesLoop(Mesh mesh, Vector3[] vertices, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                mesh.vertices = vertices;
                if (mesh.vertices.Length != vertices.Length)
                    throw new Exception("the vertices did not come back");
            }
        }
        public static void MeshVerticesSetLoop(Mesh mesh, Vector3[] vertices, int count)
        {
            for (int i = 0; i < count; ++i)
                mesh.vertices = vertices;
        }
        public static int MeshVerticesGetLoop(Mesh mesh, int count)
        {
            int total = 0;
            for (int i = 0; i < count; ++i)
                total += mesh.vertices.Length;
            return total;
        }
        public static void PropertyBlockSetFloatLoop(int nameID, int count)
        {
            var block = new MaterialPropertyBlock();
            for (int i = 0; i < count; ++i)
                block.SetFloat(nameID, i & 1);
        }
        public static void CommandBufferDrawMeshLoop(Mesh mesh, Material material, int count)
        {
            var buffer = new CommandBuffer();
            Matrix4x4 matrix = new Matrix4x4();
            matrix.m00 = matrix.m11 = matrix.m22 = matrix.m33 = 1;
            for (int i = 0; i < count; ++i)
                buffer.DrawMesh(mesh, matrix, material);
            buffer.Dispose();
        }
    }
}
