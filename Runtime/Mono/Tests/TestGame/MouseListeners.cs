using VelkaEngine;

// Scripts with and without the mouse messages, for the count of behaviours
// that listen to the mouse.
namespace Callbacks
{
    public class PressListener : MonoBehaviour
    {
        void OnMouseDown() {}
    }

    public class HoverListenerBase : MonoBehaviour
    {
        protected void OnMouseOver() {}
    }

    // Listens through its base's handler.
    public class InheritedHoverListener : HoverListenerBase
    {
    }

    public class DeafToTheMouse : MonoBehaviour
    {
        void OnMouseDownSoon() {}
        void Update() {}
    }
}
