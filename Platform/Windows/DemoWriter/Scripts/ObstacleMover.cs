using VelkaEngine;

namespace Demo
{
    // Slides the navigation game's carving crate across the maze and stops
    // it; once it has stood still past its time to stationary, logs whether
    // the mesh still has a point at its centre and the mesh's triangle count
    // from before it moved and now.
    public class ObstacleMover : MonoBehaviour
    {
        public static bool Sampled;
        static readonly Vector3 Stop = new Vector3(9.6f, 0, 18.4f);
        const float Speed = 2;

        NavMeshObstacle m_Obstacle;
        int m_TrianglesBefore;
        int m_StillFrames = -1;

        static int Triangles()
        {
            Vector3[] vertices;
            int[] indices;
            NavMesh.Triangulate(out vertices, out indices);
            return indices.Length / 3;
        }

        void Start()
        {
            Sampled = false;
            m_Obstacle = GetComponent<NavMeshObstacle>();
            m_TrianglesBefore = Triangles();
        }

        void Update()
        {
            if (Sampled)
                return;
            if (m_StillFrames < 0)
            {
                Vector3 p = transform.position;
                float step = Speed * Time.deltaTime;
                if (Stop.x - p.x > step)
                {
                    transform.position = new Vector3(p.x + step, p.y, p.z);
                    return;
                }
                transform.position = Stop;
                m_StillFrames = 0;
                Debug.Log("NavGame: crate stopped " + MazeWalker.Point(transform.position));
                return;
            }
            if (++m_StillFrames * Time.deltaTime < 2 * m_Obstacle.carvingTimeToStationary + 0.5f)
                return;
            NavMeshHit hit;
            bool found = NavMesh.SamplePosition(Stop, out hit, 0.1f, NavMesh.AllAreas);
            Debug.Log("NavGame: crate sample " + found + " triangles " + m_TrianglesBefore + " " + Triangles());
            Sampled = true;
        }
    }
}
