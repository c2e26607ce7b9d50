using System.Globalization;
using System.Runtime.CompilerServices;
using VelkaEngine;

namespace Callbacks
{
    // Inside the IK pass: look-at weights and IK goals, also ones out of range
    // and values that are not finite; logs what the goals read back.
    public class LookAtSetter : MonoBehaviour
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        // The test's reading of the human pose's look-at weights.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string LookAtWeights(Animator a);

        void OnAnimatorIK(int layer)
        {
            Animator a = GetComponent<Animator>();
            a.SetLookAtWeight(0.5f, 0.2f, 0.4f, 0.6f, 0.8f);
            a.SetIKPositionWeight(AvatarIKGoal.LeftHand, 0.75f);
            a.SetIKPositionWeight((AvatarIKGoal)4, 1.0f);
            a.SetIKPositionWeight((AvatarIKGoal)(-1), 1.0f);
            a.SetIKPositionWeight(AvatarIKGoal.RightHand, float.NaN);
            a.SetIKPosition(AvatarIKGoal.LeftFoot, new Vector3 { x = 1, y = 2, z = float.PositiveInfinity });
            Vector3 p = a.GetIKPosition(AvatarIKGoal.LeftFoot);
            Debug.Log("ik " + F(a.GetIKPositionWeight(AvatarIKGoal.LeftHand)) + " " + F(a.GetIKPositionWeight((AvatarIKGoal)4)) + " " +
                      F(a.GetIKPositionWeight(AvatarIKGoal.RightHand)) + " " + (float.IsInfinity(p.z) ? "inf" : "finite") + " " + LookAtWeights(a));
        }
    }
}
