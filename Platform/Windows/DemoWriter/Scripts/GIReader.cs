using System.Globalization;
using VelkaEngine;

namespace Demo
{
    // Sets the realtime GI's indirect scale and update threshold in the
    // first frame, asks for an environment update, logs what it reads back
    // and quits.
    public class GIReader : MonoBehaviour
    {
        void Update()
        {
            DynamicGI.indirectScale = 1.75f;
            DynamicGI.updateThreshold = 0.5f;
            DynamicGI.UpdateEnvironment();
            Debug.Log("GIReader: indirectScale " + DynamicGI.indirectScale.ToString("0.00", CultureInfo.InvariantCulture) +
                      " updateThreshold " + DynamicGI.updateThreshold.ToString("0.00", CultureInfo.InvariantCulture));
            Application.Quit();
        }
    }
}
