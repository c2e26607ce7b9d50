using System;
using VelkaEngine;

// Scripts of the legacy-networking RPC tests: each RPC logs what it got.
namespace Callbacks
{
    public class RPCReceiver : MonoBehaviour
    {
        [RPC]
        void Hello(bool flag, int number, float ratio, string text, Vector3 place, Quaternion turn, NetworkViewID target, NetworkMessageInfo info)
        {
            Debug.Log("Hello " + flag + " " + number + " " + ratio + " " + text + " " + place.x + "," + place.y + "," + place.z + " " + turn.w +
                      " target " + target.id + " sender " + info.sender.index + " view " + info.viewID.id + " scene " + info.viewID.isSceneID);
        }
        [RPC] void Player(NetworkPlayer who) { Debug.Log("Player " + who.index); }
        void Unmarked(int number) {}
        [RPC] void Mismatch(double value) {}
    }

    public class RPCSecondReceiver : MonoBehaviour
    {
        [RPC]
        void Hello(bool flag, int number, float ratio, string text, Vector3 place, Quaternion turn, NetworkViewID target)
        {
            Debug.Log("Second " + number + " " + text);
        }
    }
}
