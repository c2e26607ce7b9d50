using VelkaEngine;

namespace Demo
{
    // Drives the character's Animator: sets "Speed" to 1 in walkFrame, which takes
    // the controller from Idle to Walk; logs each change of the state it
    // plays, and in the first and last frames the top corner of its mesh as
    // the animator skins it.
    public class Walker : MonoBehaviour
    {
        public Animator animator;
        public int walkFrame;
        public int lastFrame;

        string state = "";

        void Update()
        {
            int frame = Time.frameCount;
            if (frame == walkFrame)
            {
                animator.SetFloat("Speed", 1.0f);
                Debug.Log(name + ": frame " + frame + " - SetFloat(\"Speed\", 1)");
            }
        }

        void LateUpdate()
        {
            int frame = Time.frameCount;
            AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
            string now = info.IsName("Walk") ? "Walk" : info.IsName("Idle") ? "Idle" : "another state";
            if (now != state)
                Debug.Log(name + ": frame " + frame + " - the Animator plays " + now);
            state = now;
            if (frame != 1 && frame != lastFrame)
                return;
            Mesh baked = new Mesh();
            animator.GetComponent<SkinnedMeshRenderer>().BakeMesh(baked);
            Vector3[] vertices = baked.vertices;
            Vector3 top = vertices[vertices.Length - 1];
            Debug.Log(name + ": frame " + frame + " - the strip's top corner at (" + top.x.ToString("F3") + ", " + top.y.ToString("F3") + ", " +
                      top.z.ToString("F3") + ")");
        }
    }
}
