using VelkaEngine;
using VelkaEngine.VR;

namespace Demo
{
    // Reads the VR layer's settings, the device and each tracked node's
    // position, sets the render scale, logs what it reads ("VRProbe: ..."
    // lines) and quits in its first frame.
    public class VRProbe : MonoBehaviour
    {
        void Update()
        {
            Debug.Log("VRProbe: enabled " + VRSettings.enabled + ", present " + VRDevice.isPresent + ", family " + VRDevice.family
                + ", loaded " + (int)VRSettings.loadedDevice);
            for (int node = 0; node <= 3; ++node)
            {
                Vector3 p = InputTracking.GetLocalPosition((VRNode)node);
                Quaternion q = InputTracking.GetLocalRotation((VRNode)node);
                Debug.Log("VRProbe: node " + node + " at " + p.x + " " + p.y + " " + p.z + " turned " + q.x + " " + q.y + " " + q.z + " " + q.w);
            }
            VRSettings.renderScale = 1.5f;
            Debug.Log("VRProbe: render scale " + VRSettings.renderScale);
            Application.Quit();
        }
    }
}
