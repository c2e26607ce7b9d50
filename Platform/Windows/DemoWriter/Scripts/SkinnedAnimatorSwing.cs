using VelkaEngine;

namespace Demo
{
    // Plays the legacy clip "Hold" on its own object beside the animated
    // character: logs its child's place before, in frame 1, and in frame 40.
    public class SkinnedAnimatorSwing : MonoBehaviour
    {
        int frames;

        void Update()
        {
            ++frames;
            Transform hand = transform.GetChild(0);
            Animation animation = GetComponent<Animation>();
            if (frames == 1)
            {
                Debug.Log("SkinnedAnimatorSwing: before " + Place(hand.localPosition));
                animation.Play("Hold");
            }
            else if (frames == 40)
                Debug.Log("SkinnedAnimatorSwing: frame 40 " + Place(hand.localPosition) + " playing " + animation.IsPlaying("Hold"));
        }

        static string Place(Vector3 v)
        {
            return v.x.ToString("F4") + " " + v.y.ToString("F4") + " " + v.z.ToString("F4");
        }
    }
}
