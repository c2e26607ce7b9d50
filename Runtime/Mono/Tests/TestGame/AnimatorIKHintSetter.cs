using System.Globalization;
using VelkaEngine;

// Sets a hint of the game object's animator in each IK pass and logs what
// it reads back there.
namespace Callbacks
{
    public class IKHintSetter : MonoBehaviour
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        void OnAnimatorIK(int layer)
        {
            Animator a = GetComponent<Animator>();
            a.SetIKHintPosition(AvatarIKHint.RightElbow, new Vector3 { x = layer, y = 2, z = 3 });
            a.SetIKHintPositionWeight(AvatarIKHint.RightElbow, 0.25f);
            Vector3 v = a.GetIKHintPosition(AvatarIKHint.RightElbow);
            Debug.Log("hint " + layer + " " + F(v.x) + "," + F(v.y) + "," + F(v.z) + " " + F(a.GetIKHintPositionWeight(AvatarIKHint.RightElbow)));
        }
    }
}
