using VelkaEngine;

namespace Demo
{
    // Makes a tight sprite of its ring texture in the first frame and shows
    // it on three renderers, red, green and blue; saves the screen in frame
    // 3 and quits in frame 5. Frames are counted, so the picture does not
    // depend on the machine's speed.
    public class SpriteShow : MonoBehaviour
    {
        public Texture2D sheet;
        public SpriteRenderer red;
        public SpriteRenderer green;
        public SpriteRenderer blue;
        int frames;

        static Color Tint(float r, float g, float b)
        {
            Color c; c.r = r; c.g = g; c.b = b; c.a = 1;
            return c;
        }

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                Rect rect; rect.m_XMin = 0; rect.m_YMin = 0; rect.m_Width = 64; rect.m_Height = 64;
                Vector2 pivot; pivot.x = 0.5f; pivot.y = 0.5f;
                Sprite sprite = Sprite.Create(sheet, rect, pivot, 96, 0, SpriteMeshType.Tight);
                red.sprite = sprite;
                green.sprite = sprite;
                blue.sprite = sprite;
                red.color = Tint(1, 0, 0);
                green.color = Tint(0, 1, 0);
                blue.color = Tint(0, 0, 1);
                Debug.Log("SpriteShow: " + sprite.vertices.Length + " vertices " + sprite.triangles.Length + " indices packed " + sprite.packed);
            }
            else if (frames == 3)
                Application.CaptureScreenshot("Sprites.png");
            else if (frames == 5)
                Application.Quit();
        }
    }
}
