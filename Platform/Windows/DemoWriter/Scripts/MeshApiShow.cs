using System;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace Demo
{
    // Drives the mesh, texture, material, graphics, GL and command-buffer API
    // from a script: a quad mesh built from arrays, a 2 x 2 texture painted
    // with SetPixels32 and encoded as PNG, a command buffer blitting it into
    // a render texture, the quad drawn twice each frame with DrawMesh (the
    // left one tinted by a property block) and a GL quad after the camera
    // renders with a DrawTexture of the painting below it. Logs what the unreadable mesh and texture and the DXT texture
    // answer. Saves the screen in frame 10 and quits in frame 12; frames are
    // counted, so the picture does not depend on the machine's speed.
    public class MeshApiShow : MonoBehaviour
    {
        public Material painted;
        public Material mirror;
        public Material flat;
        public Mesh locked;
        public Texture2D lockedTexture;
        public Texture2D packed;
        Mesh quadLeft, quadRight;
        Texture2D painting;
        MaterialPropertyBlock tint;
        int frames;

        static Vector2 V2(float x, float y)
        {
            Vector2 v;
            v.x = x; v.y = y;
            return v;
        }
        static Color32 C32(byte r, byte g, byte b)
        {
            Color32 c;
            c.r = r; c.g = g; c.b = b; c.a = 255;
            return c;
        }
        static Mesh Quad(float x0, float y0, float x1, float y1)
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(x0, y0, 0), new Vector3(x1, y0, 0), new Vector3(x1, y1, 0), new Vector3(x0, y1, 0) };
            mesh.uv = new Vector2[] { V2(0, 0), V2(1, 0), V2(1, 1), V2(0, 1) };
            mesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
            return mesh;
        }

        void Start()
        {
            quadLeft = Quad(-5, -1.5f, -2, 1.5f);
            quadRight = Quad(2, -1.5f, 5, 1.5f);

            painting = new Texture2D(2, 2, TextureFormat.RGBA32, false);
            painting.filterMode = FilterMode.Point;
            painting.wrapMode = TextureWrapMode.Clamp;
            painting.SetPixels32(new Color32[] { C32(230, 40, 40), C32(40, 200, 60), C32(50, 70, 220), C32(240, 220, 50) });
            painting.Apply();
            byte[] png = painting.EncodeToPNG();
            painted.mainTexture = painting;

            RenderTexture target = new RenderTexture(2, 2, 0);
            target.filterMode = FilterMode.Point;
            CommandBuffer blit = new CommandBuffer();
            blit.name = "Copy";
            blit.Blit(painting, target);
            Graphics.ExecuteCommandBuffer(blit);
            mirror.mainTexture = target;

            tint = new MaterialPropertyBlock();
            Color c;
            c.r = 1; c.g = 0.5f; c.b = 1; c.a = 1;
            tint.SetColor("_Color", c);

            string lockedTextureAnswer;
            try
            {
                lockedTexture.GetPixel(0, 0);
                lockedTextureAnswer = "read";
            }
            catch (Exception e)
            {
                lockedTextureAnswer = e.GetType().Name;
            }
            Debug.Log("MeshApi: mesh " + quadLeft.vertexCount + " " + quadLeft.triangles.Length + " png " + png.Length + " " +
                      (png.Length > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G') + " locked " + locked.vertices.Length + " " +
                      locked.isReadable + " texture " + lockedTextureAnswer + " packed " + packed.format + " " + packed.width + "x" +
                      packed.height);
        }

        void Update()
        {
            ++frames;
            Graphics.DrawMesh(quadLeft, new Vector3(0, 0, 0), Quaternion.identity, painted, 0, null, 0, tint);
            Graphics.DrawMesh(quadRight, new Vector3(0, 0, 0), Quaternion.identity, mirror, 0);
            if (frames == 10)
                Application.CaptureScreenshot("MeshApi.png");
            else if (frames == 12)
                Application.Quit();
        }

        void OnPostRender()
        {
            flat.SetPass(0);
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.QUADS);
            GL.Vertex3(0.45f, 0.8f, 0);
            GL.Vertex3(0.55f, 0.8f, 0);
            GL.Vertex3(0.55f, 0.9f, 0);
            GL.Vertex3(0.45f, 0.9f, 0);
            GL.End();
            // The painting again, in screen pixels from the top left as the
            // GUI counts them: 64 pixels square, its bottom 64 above the
            // screen's bottom.
            GL.LoadPixelMatrix(0, Screen.width, Screen.height, 0);
            Rect screen;
            screen.m_XMin = Screen.width / 2 - 32; screen.m_YMin = Screen.height - 128; screen.m_Width = 64; screen.m_Height = 64;
            Graphics.DrawTexture(screen, painting);
            GL.PopMatrix();
        }
    }
}
