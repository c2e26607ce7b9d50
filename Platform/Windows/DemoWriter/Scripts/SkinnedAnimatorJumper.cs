using VelkaEngine;

namespace Demo
{
    // Walks its animator from frame 1 and fires "Jump" in frame 10. Game
    // time moves on by a tenth of a second a frame, so the jump has played
    // out well before the show quits, however fast the machine is.
    public class SkinnedAnimatorJumper : MonoBehaviour
    {
        int frames;

        void Update()
        {
            ++frames;
            Animator animator = GetComponent<Animator>();
            if (frames == 1)
            {
                Time.captureFramerate = 10;
                animator.SetFloat("Speed", 1.0f);
            }
            else if (frames == 10)
            {
                Debug.Log("SkinnedAnimatorJumper: trigger");
                animator.SetTrigger("Jump");
            }
        }
    }
}
