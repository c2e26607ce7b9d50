using System.Collections.Generic;
using VelkaEngine;

namespace Demo
{
    // Gives the camera canvas's and the world canvas's panels their quads,
    // material, texture and colours in the first frame; saves the screen in
    // frame 5, recolours the world panel in frame 6, saves again in frame 9
    // and quits in frame 11. Frames are counted, so the pictures do not
    // depend on the machine's speed.
    public class CanvasSpacesShow : MonoBehaviour
    {
        public CanvasRenderer cameraPanel;
        public CanvasRenderer worldPanel;
        public Material ui;
        public Texture2D white;
        int frames;

        static UIVertex Corner(float x, float y)
        {
            UIVertex vertex = new UIVertex();
            vertex.position.x = x; vertex.position.y = y;
            vertex.normal.z = -1;
            vertex.color.r = 255; vertex.color.g = 255; vertex.color.b = 255; vertex.color.a = 255;
            vertex.tangent.x = 1; vertex.tangent.w = -1;
            return vertex;
        }

        static Color Rgb(float r, float g, float b)
        {
            Color color;
            color.r = r; color.g = g; color.b = b; color.a = 1;
            return color;
        }

        void Build(CanvasRenderer panel, float xMin, float yMin, float xMax, float yMax, Color color)
        {
            var quad = new List<UIVertex>();
            quad.Add(Corner(xMin, yMin));
            quad.Add(Corner(xMin, yMax));
            quad.Add(Corner(xMax, yMax));
            quad.Add(Corner(xMax, yMin));
            panel.SetVertices(quad);
            panel.materialCount = 1;
            panel.SetMaterial(ui, 0);
            panel.SetTexture(white);
            panel.SetColor(color);
        }

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                Build(cameraPanel, -320, -60, -40, 180, Rgb(1, 0.25f, 0.25f));
                Build(worldPanel, 0, 0, 300, 250, Rgb(0.25f, 0.5f, 1));
                Debug.Log("CanvasSpacesShow: built");
            }
            else if (frames == 5)
                Application.CaptureScreenshot("Spaces.png");
            else if (frames == 6)
                worldPanel.SetColor(Rgb(1, 0.875f, 0.25f));
            else if (frames == 9)
                Application.CaptureScreenshot("SpacesSecond.png");
            else if (frames == 11)
                Application.Quit();
        }
    }
}
