using VelkaEngine;

namespace Demo
{
    // Drives the strip's animator: "Speed" goes from 0 in frame 1 to 1 in
    // frame 31 and stays there. Saves the screen in frame 1 and in frame
    // 40, where it also logs the strip's vertices baked from the animator's
    // skeleton, and quits in frame 42; frames are counted, so the pictures
    // do not depend on the machine's speed.
    public class SkinnedAnimatorShow : MonoBehaviour
    {
        public Animator animator;
        int frames;

        void Update()
        {
            ++frames;
            float speed = frames > 31 ? 1.0f : (frames - 1) / 30.0f;
            animator.SetFloat("Speed", speed);
            if (frames == 1)
            {
                Debug.Log("SkinnedAnimatorShow: hierarchy " + animator.hasTransformHierarchy + " speed " + animator.GetFloat("Speed"));
                Application.CaptureScreenshot("AnimatorSkin0.png");
            }
            else if (frames == 40)
            {
                Debug.Log("SkinnedAnimatorShow: frame 40 speed " + animator.GetFloat("Speed"));
                Application.CaptureScreenshot("AnimatorSkin1.png");
                // The strip as the last evaluation skinned it, read back.
                Mesh baked = new Mesh();
                animator.GetComponent<SkinnedMeshRenderer>().BakeMesh(baked);
                Vector3[] vertices = baked.vertices;
                Debug.Log("SkinnedAnimatorShow: baked " + vertices.Length);
                for (int i = 0; i < vertices.Length; ++i)
                    Debug.Log("SkinnedAnimatorShow: vertex " + i + " " + vertices[i].x.ToString("F4") + " " + vertices[i].y.ToString("F4") + " "
                              + vertices[i].z.ToString("F4"));
            }
            else if (frames == 42)
                Application.Quit();
        }
    }
}
