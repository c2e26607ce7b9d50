using System;
using System.Collections.Generic;
using VelkaEngine;

namespace VelkaTests
{
    // Graphics draws and targets from a script; each probe answers its
    // rows, "|"-separated.
    public static class GraphicsProbe
    {
        static string Raised(Action call)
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

        public static string Draws(Transform anchor)
        {
            Mesh m = new Mesh();
            m.vertices = new Vector3[] { new Vector3(), new Vector3 { x = 1 }, new Vector3 { y = 1 } };
            m.triangles = new int[] { 0, 1, 2 };
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloat("_Glow", 4);
            List<string> rows = new List<string>();
            Graphics.DrawMesh(m, new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1, m03 = 2 }, null, 3, null, 0, block, false, true, anchor);
            Graphics.DrawMesh(m, new Vector3 { x = 5 }, new Quaternion { w = 1 }, null, 4);
            rows.Add(Raised(() => Graphics.DrawMeshNow(m, new Matrix4x4())));
            rows.Add(Raised(() => Graphics.DrawMeshNow(null, new Vector3(), new Quaternion { w = 1 })));
            rows.Add(Raised(() => Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null)));
            Graphics.SetRenderTarget((RenderTexture)null);
            rows.Add((RenderTexture.active == null).ToString());
            return string.Join("|", rows.ToArray());
        }
    }
}
