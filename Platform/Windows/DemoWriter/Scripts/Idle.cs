using VelkaEngine;

namespace Demo
{
    // A behaviour with no callbacks, for scenes that need crowds of script
    // components that do nothing.
    public class Idle : MonoBehaviour
    {
    }
}
