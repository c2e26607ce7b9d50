using VelkaEngine;

namespace Demo
{
    // Holds the arm's "Speed" where the test blends it and, in frame 40,
    // logs the arm's mesh as its animator's skeleton skins it.
    public class SkinnedAnimatorArm : MonoBehaviour
    {
        int frames;

        void Update()
        {
            ++frames;
            if (frames == 1)
                GetComponent<Animator>().SetFloat("Speed", 0.25f);
            else if (frames == 40)
            {
                Mesh baked = new Mesh();
                GetComponent<SkinnedMeshRenderer>().BakeMesh(baked);
                Vector3[] vertices = baked.vertices;
                Debug.Log("SkinnedAnimatorArm: baked " + vertices.Length);
                for (int i = 0; i < vertices.Length; ++i)
                    Debug.Log("SkinnedAnimatorArm: vertex " + i + " " + vertices[i].x.ToString("F4") + " " + vertices[i].y.ToString("F4") + " "
                              + vertices[i].z.ToString("F4"));
            }
        }
    }
}
