using VelkaEngine;

namespace Demo
{
    // Turns render textures off before the first frame draws.
    public class RenderTexturesOff : MonoBehaviour
    {
        void Awake()
        {
            RenderTexture.enabled = false;
            Debug.Log("RenderTexturesOff: render textures " + (RenderTexture.enabled ? "on" : "off"));
        }
    }
}
