using System.Collections.Generic;
using VelkaEngine;

namespace Demo
{
    // The line under the title: the frame number and how many of the dropped
    // bodies are at rest, laid out again every frame on its canvas renderer.
    // Logs the line when the count changes and, in the last frame, each
    // glyph's quad, so the picture can be checked.
    public class StatusLine : MonoBehaviour
    {
        public GameObject game;
        public CanvasRenderer label;
        public Font font;
        public Material text;
        public Texture2D fontTexture;

        Body[] bodies;
        int lastFrame;
        int reported = -1;

        void Start()
        {
            bodies = FindObjectsOfType<Body>();
            lastFrame = game.GetComponent<GameDirector>().framesToRun;
        }

        void Update()
        {
            int frame = Time.frameCount;
            int atRest = 0;
            foreach (Body body in bodies)
                if (body.atRest)
                    ++atRest;
            string line = "Frame " + frame + ": " + atRest + " of " + bodies.Length + " bodies at rest";
            List<UIVertex> vertices = GlyphQuads.LayOut(font, line, 0.85f, 0.9f, 1.0f, 600, font.fontSize);
            if (frame == lastFrame)
                GlyphQuads.Show("Status:", label, vertices, text, fontTexture);
            else
                GlyphQuads.Hand(label, vertices, text, fontTexture);
            if (atRest != reported || frame == lastFrame)
                Debug.Log("Status: \"" + line + "\"");
            reported = atRest;
        }
    }
}
