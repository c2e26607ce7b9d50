using System;
using System.Collections;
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
        [RPC]
        void Arrays(int[] numbers, Vector3[] places, bool[] flags, byte[] raw)
        {
            Debug.Log("Arrays " + numbers.Length + ":" + string.Join(",", Array.ConvertAll(numbers, n => n.ToString())) + " " + places.Length +
                      ":" + (places.Length > 1 ? places[1].y.ToString() : "-") + " " + flags.Length + ":" + (flags.Length > 0 ? flags[0].ToString() : "-") +
                      " " + raw.Length);
        }
        [RPC] void Names(string[] names) {}
        void Unmarked(int number) {}
        [RPC] void Mismatch(double value) {}
        // Runs on as a coroutine: one step a frame after the call's own.
        [RPC]
        IEnumerator Countdown(int from, string label)
        {
            for (int left = from; left > 0; --left)
            {
                Debug.Log(label + " " + left);
                yield return null;
            }
            Debug.Log(label + " done");
        }
    }

    // The RPC benchmark's receiver: four arguments folded into a sum read back
    // after the run.
    public class RPCFourReceiver : MonoBehaviour
    {
        public static double sum;
        public static int calls;
        [RPC]
        void Four(int a, int b, float c, bool d)
        {
            sum += a + b + c + (d ? 1 : 0);
            ++calls;
        }
        public static int Calls() { return calls; }
    }

    public class Spawned : MonoBehaviour
    {
        void OnNetworkInstantiate(NetworkMessageInfo info) { Debug.Log(gameObject.name + " spawned by " + info.sender.index + " at " + info.timestamp); }
    }

    public class StateScript : MonoBehaviour
    {
        bool on = true;
        int count = 7;
        float speed = 2.5f;
        Vector3 place = new Vector3(1, 2, 3);
        Quaternion turn = new Quaternion(0, 0.6f, 0, 0.8f);
        string label = "hi";
        short small = -3;
        char letter = 'k';
        NetworkViewID id;

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            stream.Serialize(ref on);
            stream.Serialize(ref count);
            stream.Serialize(ref speed);
            stream.Serialize(ref place);
            stream.Serialize(ref turn);
            stream.Serialize(ref label);
            stream.Serialize(ref small);
            stream.Serialize(ref letter);
            stream.Serialize(ref id);
            Debug.Log((stream.isReading ? "read " : "wrote ") + on + " " + count + " " + speed + " " + place.y + " " + turn.y + " " + label + " " +
                      small + " " + letter + " " + id.id + " sender " + info.sender.index + (stream.isWriting ? " writing" : ""));
        }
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
