using System.Text;
using VelkaEngine;

namespace Demo
{
    // Draws a quad over the left half of the screen every frame and drives
    // the image filters' game: the filters note their turns in frame 2,
    // which frame 3 logs; a throwing filter joins in frame 6, and the
    // inverting filter destroys it in frame 10 while the filters run; frame
    // 11 disables the inverting filter; the screen is saved in frames 4, 9
    // and 12; frame 14 quits. Frames are counted, not timed.
    public class ImageFilterShow : MonoBehaviour
    {
        public Material flat;
        public static int frames;
        public static readonly StringBuilder turns = new StringBuilder();
        Mesh quad;

        public static void NoteTurn(string what, RenderTexture source)
        {
            if (frames == 2)
                turns.Append(what).Append(':').Append(source != null ? source.format.ToString() : "screen").Append(' ');
        }

        void Start()
        {
            // A high-range forward camera draws without multisampling.
            QualitySettings.antiAliasing = 0;
            quad = new Mesh();
            quad.vertices = new Vector3[] { new Vector3(-30, -30, 0), new Vector3(0, -30, 0), new Vector3(0, 30, 0), new Vector3(-30, 30, 0) };
            quad.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
        }

        void Update()
        {
            ++frames;
            Graphics.DrawMesh(quad, new Vector3(0, 0, 0), Quaternion.identity, flat, 0);
            if (frames == 3)
                Debug.Log("ImageFilter turns: " + turns.ToString());
            else if (frames == 4)
                Application.CaptureScreenshot("ImageFilter.png");
            else if (frames == 6)
                gameObject.AddComponent<ThrowingFilter>();
            else if (frames == 9)
                Application.CaptureScreenshot("ImageFilterThrown.png");
            else if (frames == 11)
                GetComponent<InvertFilter>().enabled = false;
            else if (frames == 12)
                Application.CaptureScreenshot("ImageFilterPlain.png");
            else if (frames == 14)
                Application.Quit();
        }
    }

    // Copies the picture; later filters get a low-range picture.
    public class LowRangeCopy : MonoBehaviour
    {
        [ImageEffectTransformsToLDR]
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            ImageFilterShow.NoteTurn("low-range", source);
            Graphics.Blit(source, destination);
        }
    }

    // Inverts the picture through its material; in frame 10 it destroys the
    // throwing filter, which comes after it in the same run.
    public class InvertFilter : MonoBehaviour
    {
        public Material invert;

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            ImageFilterShow.NoteTurn("invert", source);
            if (ImageFilterShow.frames == 10)
                Object.DestroyImmediate(GetComponent<ThrowingFilter>());
            Graphics.Blit(source, destination, invert);
        }
    }

    // Copies the picture once the opaque geometry is drawn.
    public class OpaqueCopy : MonoBehaviour
    {
        [ImageEffectOpaque]
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            ImageFilterShow.NoteTurn("opaque", source);
            Graphics.Blit(source, destination);
        }
    }

    // Passes the picture on, then throws.
    public class ThrowingFilter : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Graphics.Blit(source, destination);
            throw new System.InvalidOperationException("ThrowingFilter failed");
        }
    }
}
