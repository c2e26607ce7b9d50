using VelkaEngine;

// Scripts that each take some of the engine messages a game object's
// supported-messages mask records, for the mask tests.
namespace Callbacks
{
    public class StaysInContact : MonoBehaviour
    {
        void OnCollisionStay() {}
    }

    public class EntersContact : MonoBehaviour
    {
        void OnCollisionEnter() {}
        void OnTriggerStay() {}
    }

    public class Animated : MonoBehaviour
    {
        void OnAnimatorMove() {}
        void OnAnimatorIK(int layer) {}
        void OnCollisionExit2D() {}
    }
}
