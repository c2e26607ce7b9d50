using System.Collections.Generic;
using VelkaEngine;

namespace Demo
{
    // Shows the game director's title on its canvas renderer: laid out by a
    // TextGenerator from the renderer's upper left corner, drawn with the
    // font's texture. Logs each glyph's quad, so the picture can be checked.
    public class TitleCard : MonoBehaviour
    {
        public GameObject game;
        public CanvasRenderer label;
        public Font font;
        public Material text;
        public Texture2D fontTexture;

        void Start()
        {
            string title = game.GetComponent<GameDirector>().title;
            List<UIVertex> vertices = GlyphQuads.LayOut(font, title, 1, 0.875f, 0.5f, 600);
            GlyphQuads.Show("Title:", label, vertices, text, fontTexture);
            Debug.Log("Title: \"" + title + "\"");
        }
    }
}
