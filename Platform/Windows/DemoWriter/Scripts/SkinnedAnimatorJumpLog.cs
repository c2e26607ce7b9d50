using VelkaEngine;

namespace Demo
{
    // The Jump state's behaviour: logs what it hears, its first update only.
    public class SkinnedAnimatorJumpLog : StateMachineBehaviour
    {
        bool updated;

        void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            Debug.Log("SkinnedAnimatorJumpLog: OnStateEnter " + animator.name + " Jump " + info.IsName("Base Layer.Jump") + " layer " + layer);
        }

        void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer)
        {
            if (updated)
                return;
            updated = true;
            Debug.Log("SkinnedAnimatorJumpLog: OnStateUpdate " + animator.name + " Jump " + info.IsName("Base Layer.Jump"));
        }

        void OnStateExit(Animator animator, AnimatorStateInfo info, int layer)
        {
            Debug.Log("SkinnedAnimatorJumpLog: OnStateExit " + animator.name + " Jump " + info.IsName("Base Layer.Jump"));
        }
    }
}
