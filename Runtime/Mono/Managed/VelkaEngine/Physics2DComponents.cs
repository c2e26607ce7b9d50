using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum ForceMode2D { Force = 0, Impulse = 1 }
    public enum RigidbodyInterpolation2D { None = 0, Interpolate = 1, Extrapolate = 2 }
    public enum RigidbodySleepMode2D { NeverSleep = 0, StartAwake = 1, StartAsleep = 2 }
    public enum CollisionDetectionMode2D { None = 0, Discrete = 0, Continuous = 1 }
    public enum RigidbodyConstraints2D { None = 0, FreezePositionX = 1, FreezePositionY = 2, FreezeRotation = 4, FreezePosition = 3, FreezeAll = 7 }

    // One point of a 2D collision, as the receiving side sees it.
    public struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Collider2D m_OtherCollider;
        internal Collider2D m_Collider;
        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Collider2D otherCollider { get { return m_OtherCollider; } }
        public Collider2D collider { get { return m_Collider; } }
    }

    // What a 2D collision message carries: the other side, the receiver's view.
    public class Collision2D
    {
        internal Rigidbody2D m_Rigidbody;
        internal Collider2D m_Collider;
        internal ContactPoint2D[] m_Contacts;
        internal Vector2 m_RelativeVelocity;
        internal bool m_Enabled;
        public bool enabled { get { return m_Enabled; } }
        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; } }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
    }

    public sealed partial class Physics2D
    {
        public const int AllLayers = ~0;
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IgnoreCollision(Collider2D collider1, Collider2D collider2, bool ignore);
        public static void IgnoreCollision(Collider2D collider1, Collider2D collider2) { IgnoreCollision(collider1, collider2, true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetIgnoreCollision(Collider2D collider1, Collider2D collider2);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsTouching(Collider2D collider1, Collider2D collider2);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsTouchingLayers(Collider2D collider, int layerMask);
        public static bool IsTouchingLayers(Collider2D collider) { return IsTouchingLayers(collider, AllLayers); }
    }

    public sealed class Rigidbody2D : Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_position(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_position(ref Vector2 value);
        public Vector2 position { get { Vector2 v; INTERNAL_get_position(out v); return v; } set { INTERNAL_set_position(ref value); } }
        public extern float rotation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_MovePosition(Rigidbody2D self, ref Vector2 position);
        public void MovePosition(Vector2 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_MoveRotation(Rigidbody2D self, float angle);
        public void MoveRotation(float angle) { INTERNAL_CALL_MoveRotation(this, angle); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_velocity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_velocity(ref Vector2 value);
        public Vector2 velocity { get { Vector2 v; INTERNAL_get_velocity(out v); return v; } set { INTERNAL_set_velocity(ref value); } }
        public extern float angularVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float mass { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_centerOfMass(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_centerOfMass(ref Vector2 value);
        public Vector2 centerOfMass { get { Vector2 v; INTERNAL_get_centerOfMass(out v); return v; } set { INTERNAL_set_centerOfMass(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_worldCenterOfMass(out Vector2 value);
        public Vector2 worldCenterOfMass { get { Vector2 v; INTERNAL_get_worldCenterOfMass(out v); return v; } }
        public extern float inertia { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float drag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float angularDrag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float gravityScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isKinematic { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool fixedAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool freezeRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RigidbodyConstraints2D constraints { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsSleeping();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsAwake();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Sleep();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void WakeUp();
        public extern bool simulated { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RigidbodyInterpolation2D interpolation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RigidbodySleepMode2D sleepMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CollisionDetectionMode2D collisionDetectionMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouching(Collider2D collider);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouchingLayers(int layerMask);
        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_AddForce(Rigidbody2D self, ref Vector2 force, ForceMode2D mode);
        public void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D.Force) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_AddRelativeForce(Rigidbody2D self, ref Vector2 relativeForce, ForceMode2D mode);
        public void AddRelativeForce(Vector2 relativeForce, ForceMode2D mode = ForceMode2D.Force) { INTERNAL_CALL_AddRelativeForce(this, ref relativeForce, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody2D self, ref Vector2 force, ref Vector2 position, ForceMode2D mode);
        public void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode = ForceMode2D.Force) { INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void AddTorque(float torque, ForceMode2D mode = ForceMode2D.Force);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(Rigidbody2D self, ref Vector2 point, out Vector2 value);
        public Vector2 GetPoint(Vector2 point) { Vector2 v; INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(this, ref point, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(Rigidbody2D self, ref Vector2 relativePoint, out Vector2 value);
        public Vector2 GetRelativePoint(Vector2 relativePoint) { Vector2 v; INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(this, ref relativePoint, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(Rigidbody2D self, ref Vector2 vector, out Vector2 value);
        public Vector2 GetVector(Vector2 vector) { Vector2 v; INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(this, ref vector, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(Rigidbody2D self, ref Vector2 relativeVector, out Vector2 value);
        public Vector2 GetRelativeVector(Vector2 relativeVector) { Vector2 v; INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(this, ref relativeVector, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(Rigidbody2D self, ref Vector2 point, out Vector2 value);
        public Vector2 GetPointVelocity(Vector2 point) { Vector2 v; INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(this, ref point, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(Rigidbody2D self, ref Vector2 relativePoint, out Vector2 value);
        public Vector2 GetRelativePointVelocity(Vector2 relativePoint) { Vector2 v; INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(this, ref relativePoint, out v); return v; }
    }

    public class Collider2D : Behaviour
    {
        public extern bool isTrigger { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool usedByEffector { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_offset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_offset(ref Vector2 value);
        public Vector2 offset { get { Vector2 v; INTERNAL_get_offset(out v); return v; } set { INTERNAL_set_offset(ref value); } }
        public extern Rigidbody2D attachedRigidbody { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int shapeCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_bounds(out Bounds value);
        public Bounds bounds { get { Bounds b; INTERNAL_get_bounds(out b); return b; } }
        public extern int errorState { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_OverlapPoint(Collider2D self, ref Vector2 point);
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }
        public extern PhysicsMaterial2D sharedMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouching(Collider2D collider);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouchingLayers(int layerMask);
        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
    }

    public sealed class CircleCollider2D : Collider2D
    {
        public extern float radius { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class BoxCollider2D : Collider2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_size(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_size(ref Vector2 value);
        public Vector2 size { get { Vector2 v; INTERNAL_get_size(out v); return v; } set { INTERNAL_set_size(ref value); } }
    }

    public sealed class EdgeCollider2D : Collider2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Reset();
        public extern int edgeCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int pointCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Vector2[] points { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class PolygonCollider2D : Collider2D
    {
        public extern Vector2[] points { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector2[] GetPath(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPath(int index, Vector2[] points);
        public extern int pathCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetTotalPointCount();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_CreatePrimitive(PolygonCollider2D self, int sides, ref Vector2 scale, ref Vector2 offset);
        public void CreatePrimitive(int sides) { Vector2 one; one.x = 1; one.y = 1; CreatePrimitive(sides, one, new Vector2()); }
        public void CreatePrimitive(int sides, Vector2 scale) { CreatePrimitive(sides, scale, new Vector2()); }
        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset) { INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset); }
    }

    // A 2D component acting once per fixed step.
    public class PhysicsUpdateBehaviour2D : Behaviour
    {
    }

    // Pushes the rigidbody on its game object every fixed step; the torque is in degrees.
    public sealed class ConstantForce2D : PhysicsUpdateBehaviour2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_force(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_force(ref Vector2 value);
        public Vector2 force { get { Vector2 v; INTERNAL_get_force(out v); return v; } set { INTERNAL_set_force(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_relativeForce(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_relativeForce(ref Vector2 value);
        public Vector2 relativeForce { get { Vector2 v; INTERNAL_get_relativeForce(out v); return v; } set { INTERNAL_set_relativeForce(ref value); } }
        public extern float torque { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public enum EffectorSelection2D { Rigidbody = 0, Collider = 1 }
    public enum EffectorForceMode2D { Constant = 0, InverseLinear = 1, InverseSquared = 2 }

    // Changes how the colliders of its game object marked usedByEffector act on bodies.
    public class Effector2D : Behaviour
    {
        public extern bool useColliderMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int colliderMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool requiresCollider { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool designedForTrigger { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool designedForNonTrigger { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public sealed class AreaEffector2D : Effector2D
    {
        public extern float forceAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useGlobalAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float forceMagnitude { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float forceVariation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float drag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float angularDrag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern EffectorSelection2D forceTarget { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class PointEffector2D : Effector2D
    {
        public extern float forceMagnitude { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float forceVariation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float distanceScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float drag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float angularDrag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern EffectorSelection2D forceSource { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern EffectorSelection2D forceTarget { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern EffectorForceMode2D forceMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class PlatformEffector2D : Effector2D
    {
        public extern bool useOneWay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useOneWayGrouping { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useSideFriction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useSideBounce { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float surfaceArc { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sideArc { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class SurfaceEffector2D : Effector2D
    {
        public extern float speed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float speedVariation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float forceScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useContactForce { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useFriction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useBounce { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public enum JointLimitState2D { Inactive = 0, LowerLimit = 1, UpperLimit = 2, EqualLimits = 3 }

    public struct JointMotor2D
    {
        float m_MotorSpeed;
        float m_MaximumMotorTorque;
        public float motorSpeed { get { return m_MotorSpeed; } set { m_MotorSpeed = value; } }
        public float maxMotorTorque { get { return m_MaximumMotorTorque; } set { m_MaximumMotorTorque = value; } }
    }

    public struct JointAngleLimits2D
    {
        float m_LowerAngle;
        float m_UpperAngle;
        public float min { get { return m_LowerAngle; } set { m_LowerAngle = value; } }
        public float max { get { return m_UpperAngle; } set { m_UpperAngle = value; } }
    }

    public struct JointTranslationLimits2D
    {
        float m_LowerTranslation;
        float m_UpperTranslation;
        public float min { get { return m_LowerTranslation; } set { m_LowerTranslation = value; } }
        public float max { get { return m_UpperTranslation; } set { m_UpperTranslation = value; } }
    }

    public struct JointSuspension2D
    {
        float m_DampingRatio;
        float m_Frequency;
        float m_Angle;
        public float dampingRatio { get { return m_DampingRatio; } set { m_DampingRatio = value; } }
        public float frequency { get { return m_Frequency; } set { m_Frequency = value; } }
        public float angle { get { return m_Angle; } set { m_Angle = value; } }
    }

    // Ties this game object's rigidbody to another or to the world.
    public class Joint2D : Behaviour
    {
        public extern Rigidbody2D connectedBody { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool enableCollision { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public class AnchoredJoint2D : Joint2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_anchor(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_anchor(ref Vector2 value);
        public Vector2 anchor { get { Vector2 v; INTERNAL_get_anchor(out v); return v; } set { INTERNAL_set_anchor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_connectedAnchor(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_connectedAnchor(ref Vector2 value);
        public Vector2 connectedAnchor { get { Vector2 v; INTERNAL_get_connectedAnchor(out v); return v; } set { INTERNAL_set_connectedAnchor(ref value); } }
    }

    public sealed class SpringJoint2D : AnchoredJoint2D
    {
        public extern float distance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float dampingRatio { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SpringJoint2D_CUSTOM_INTERNAL_GetReactionForce(float timeStep, out Vector2 value);
        public Vector2 GetReactionForce(float timeStep) { Vector2 v; SpringJoint2D_CUSTOM_INTERNAL_GetReactionForce(timeStep, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float INTERNAL_CALL_GetReactionTorque(float timeStep);
        public float GetReactionTorque(float timeStep) { return INTERNAL_CALL_GetReactionTorque(timeStep); }
    }

    public sealed class DistanceJoint2D : AnchoredJoint2D
    {
        public extern float distance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool maxDistanceOnly { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void DistanceJoint2D_CUSTOM_INTERNAL_GetReactionForce(float timeStep, out Vector2 value);
        public Vector2 GetReactionForce(float timeStep) { Vector2 v; DistanceJoint2D_CUSTOM_INTERNAL_GetReactionForce(timeStep, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float INTERNAL_CALL_GetReactionTorque(float timeStep);
        public float GetReactionTorque(float timeStep) { return INTERNAL_CALL_GetReactionTorque(timeStep); }
    }

    public sealed class HingeJoint2D : AnchoredJoint2D
    {
        public extern bool useMotor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useLimits { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_motor(out JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_motor(ref JointMotor2D value);
        public JointMotor2D motor { get { JointMotor2D v; INTERNAL_get_motor(out v); return v; } set { INTERNAL_set_motor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_limits(out JointAngleLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_limits(ref JointAngleLimits2D value);
        public JointAngleLimits2D limits { get { JointAngleLimits2D v; INTERNAL_get_limits(out v); return v; } set { INTERNAL_set_limits(ref value); } }
        public extern JointLimitState2D limitState { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float referenceAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void HingeJoint2D_CUSTOM_INTERNAL_GetReactionForce(float timeStep, out Vector2 value);
        public Vector2 GetReactionForce(float timeStep) { Vector2 v; HingeJoint2D_CUSTOM_INTERNAL_GetReactionForce(timeStep, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float INTERNAL_CALL_GetReactionTorque(float timeStep);
        public float GetReactionTorque(float timeStep) { return INTERNAL_CALL_GetReactionTorque(timeStep); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float INTERNAL_CALL_GetMotorTorque(float timeStep);
        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(timeStep); }
    }

    public sealed class SliderJoint2D : AnchoredJoint2D
    {
        public extern float angle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useMotor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useLimits { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_motor(out JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_motor(ref JointMotor2D value);
        public JointMotor2D motor { get { JointMotor2D v; INTERNAL_get_motor(out v); return v; } set { INTERNAL_set_motor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_limits(out JointTranslationLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_limits(ref JointTranslationLimits2D value);
        public JointTranslationLimits2D limits { get { JointTranslationLimits2D v; INTERNAL_get_limits(out v); return v; } set { INTERNAL_set_limits(ref value); } }
        public extern JointLimitState2D limitState { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float referenceAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointTranslation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float INTERNAL_CALL_GetMotorForce(float timeStep);
        public float GetMotorForce(float timeStep) { return INTERNAL_CALL_GetMotorForce(timeStep); }
    }

    public sealed class WheelJoint2D : AnchoredJoint2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_suspension(out JointSuspension2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_suspension(ref JointSuspension2D value);
        public JointSuspension2D suspension { get { JointSuspension2D v; INTERNAL_get_suspension(out v); return v; } set { INTERNAL_set_suspension(ref value); } }
        public extern bool useMotor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_motor(out JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_motor(ref JointMotor2D value);
        public JointMotor2D motor { get { JointMotor2D v; INTERNAL_get_motor(out v); return v; } set { INTERNAL_set_motor(ref value); } }
        public extern float jointTranslation { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float jointSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float INTERNAL_CALL_GetMotorTorque(float timeStep);
        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(timeStep); }
    }
}
