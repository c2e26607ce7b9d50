using VelkaEngine;

namespace Demo
{
    // Sends the navigation game's 50 hall agents ("Hall 0" to "Hall 49")
    // across the hall: the first 25 along +x, the others along +z, each
    // 20 m. Logs every agent's position every fifth frame and each arrival.
    public class CrowdCrossing : MonoBehaviour
    {
        public static bool AllArrived;
        const int Count = 50;
        const float Crossing = 20;

        NavMeshAgent[] m_Agents = new NavMeshAgent[Count];
        bool[] m_Arrived = new bool[Count];
        int m_Left = Count;
        int m_Frames;

        void Start()
        {
            AllArrived = false;
            for (int i = 0; i < Count; ++i)
            {
                m_Agents[i] = GameObject.Find("Hall " + i).GetComponent<NavMeshAgent>();
                Vector3 p = m_Agents[i].transform.position;
                m_Agents[i].SetDestination(i < Count / 2 ? new Vector3(p.x + Crossing, p.y, p.z) : new Vector3(p.x, p.y, p.z + Crossing));
            }
        }

        void Update()
        {
            ++m_Frames;
            for (int i = 0; i < Count; ++i)
            {
                NavMeshAgent agent = m_Agents[i];
                if (m_Frames % 5 == 0)
                    Debug.Log("NavGame: at " + m_Frames + " Hall " + i + " " + MazeWalker.Point(agent.transform.position));
                if (m_Arrived[i] || agent.pathPending || agent.remainingDistance > agent.stoppingDistance || m_Frames < 3)
                    continue;
                m_Arrived[i] = true;
                Debug.Log("NavGame: arrived Hall " + i + " " + MazeWalker.Point(agent.transform.position));
                if (--m_Left == 0)
                    AllArrived = true;
            }
        }
    }
}
