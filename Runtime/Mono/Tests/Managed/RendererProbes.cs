using VelkaEngine;

namespace VelkaTests
{
    // Line, trail and billboard calls from a script; each answer lists what
    // reads back.
    public static class RendererProbe
    {
        public static string Line(LineRenderer line)
        {
            line.SetVertexCount(3);
            line.SetPosition(2, new Vector3 { x = 1, y = 2, z = 3 });
            line.SetPosition(3, new Vector3());
            line.SetVertexCount(-1);
            line.SetVertexCount(2);
            line.SetWidth(0.5f, 2f);
            line.SetColors(new Color { r = 1, g = 0, b = 0, a = 1 }, new Color { r = 0, g = 0, b = 2, a = 0 });
            line.useWorldSpace = false;
            return line.useWorldSpace.ToString();
        }

        public static string Trail(TrailRenderer trail)
        {
            trail.time = 2.5f;
            trail.startWidth = 3f;
            trail.endWidth = 0.25f;
            trail.autodestruct = true;
            return trail.time + "|" + trail.startWidth + "|" + trail.endWidth + "|" + trail.autodestruct;
        }

        public static string Billboard(BillboardAsset asset, BillboardRenderer renderer, Material material, Mesh render, Mesh preview)
        {
            asset.width = 2f;
            asset.height = 4f;
            asset.bottom = -1f;
            asset.material = material;
            string named = asset.material == null ? "null" : asset.material.name;
            asset.MakeRenderMesh(render, 1.5f, 2.5f, 3.5f);
            asset.MakePreviewMesh(preview);
            renderer.billboard = asset;
            string before = renderer.billboard == null ? "null" : "set";
            renderer.billboard = null;
            string after = renderer.billboard == null ? "null" : "set";
            string gone;
            try
            {
                asset.MakePreviewMesh(null);
                gone = "no exception";
            }
            catch (System.NullReferenceException)
            {
                gone = "NullReferenceException";
            }
            return asset.width + "|" + asset.height + "|" + asset.bottom + "|" + asset.imageCount + "|" + asset.vertexCount + "|" +
                   asset.indexCount + "|" + named + "|" + before + "|" + after + "|" + gone;
        }
    }
}
