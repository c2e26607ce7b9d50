using VelkaEngine;

namespace Demo
{
    // Reads the clip its field names, logs what scripts see of it and quits.
    public class ClipReader : MonoBehaviour
    {
        public AnimationClip clip;

        void Update()
        {
            if (clip == null)
                Debug.Log("ClipReader: no clip");
            else
                Debug.Log("ClipReader: length " + clip.length + " frameRate " + clip.frameRate + " legacy " + clip.legacy +
                          " humanMotion " + clip.humanMotion);
            Application.Quit();
        }
    }
}
