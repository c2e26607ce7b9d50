using System.Collections.Generic;
using VelkaEngine;

namespace Demo
{
    // Shows a sprite beside the title on its canvas renderer: one quad of
    // the sprite's size in texels from the renderer's upper left corner,
    // textured by the sprite's texture over the rectangle its uvs span.
    public class SpriteIcon : MonoBehaviour
    {
        public Sprite sprite;
        public CanvasRenderer label;
        public Material material;

        static UIVertex Corner(float x, float y, float u, float v)
        {
            UIVertex vertex = new UIVertex();
            vertex.position.x = x; vertex.position.y = y;
            vertex.color.r = 255; vertex.color.g = 255; vertex.color.b = 255; vertex.color.a = 255;
            vertex.uv0.x = u; vertex.uv0.y = v;
            return vertex;
        }

        void Start()
        {
            Vector2[] uv = sprite.uv;
            float uMin = 1, vMin = 1, uMax = 0, vMax = 0;
            foreach (Vector2 p in uv)
            {
                uMin = System.Math.Min(uMin, p.x); uMax = System.Math.Max(uMax, p.x);
                vMin = System.Math.Min(vMin, p.y); vMax = System.Math.Max(vMax, p.y);
            }
            Rect r = sprite.textureRect;
            var quad = new List<UIVertex>();
            quad.Add(Corner(0, -r.m_Height, uMin, vMin));
            quad.Add(Corner(0, 0, uMin, vMax));
            quad.Add(Corner(r.m_Width, 0, uMax, vMax));
            quad.Add(Corner(r.m_Width, -r.m_Height, uMax, vMin));
            label.SetVertices(quad);
            label.materialCount = 1;
            label.SetMaterial(material, 0);
            label.SetTexture(sprite.texture);
            Debug.Log(name + ": sprite \"" + sprite.name + "\" of " + r.m_Width + " x " + r.m_Height + " texels, " + uv.Length + " vertices");
        }
    }
}
