using System.Runtime.CompilerServices;

namespace VelkaEngine
{
    public enum ForceMode { Force = 0, Acceleration = 5, Impulse = 1, VelocityChange = 2 }
    public enum RigidbodyConstraints
    {
        None = 0, FreezePositionX = 2, FreezePositionY = 4, FreezePositionZ = 8, FreezeRotationX = 16, FreezeRotationY = 32,
        FreezeRotationZ = 64, FreezePosition = 14, FreezeRotation = 112, FreezeAll = 126
    }
    public enum RigidbodyInterpolation { None = 0, Interpolate = 1, Extrapolate = 2 }
    public enum CollisionDetectionMode { Discrete = 0, Continuous = 1, ContinuousDynamic = 2 }

    public sealed partial class Rigidbody : Component
    {
        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float drag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float angularDrag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float maxAngularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float maxDepenetrationVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float sleepThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int solverIterationCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyConstraints constraints
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CollisionDetectionMode collisionDetectionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyInterpolation interpolation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useGravity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isKinematic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool freezeRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool detectCollisions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_velocity(ref Vector3 value);
        public Vector3 velocity { get { Vector3 v; INTERNAL_get_velocity(out v); return v; } set { INTERNAL_set_velocity(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_angularVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_angularVelocity(ref Vector3 value);
        public Vector3 angularVelocity { get { Vector3 v; INTERNAL_get_angularVelocity(out v); return v; } set { INTERNAL_set_angularVelocity(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_centerOfMass(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_centerOfMass(ref Vector3 value);
        public Vector3 centerOfMass { get { Vector3 v; INTERNAL_get_centerOfMass(out v); return v; } set { INTERNAL_set_centerOfMass(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_inertiaTensor(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_inertiaTensor(ref Vector3 value);
        public Vector3 inertiaTensor { get { Vector3 v; INTERNAL_get_inertiaTensor(out v); return v; } set { INTERNAL_set_inertiaTensor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_worldCenterOfMass(out Vector3 value);
        public Vector3 worldCenterOfMass { get { Vector3 v; INTERNAL_get_worldCenterOfMass(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_position(ref Vector3 value);
        public Vector3 position { get { Vector3 v; INTERNAL_get_position(out v); return v; } set { INTERNAL_set_position(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_inertiaTensorRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_inertiaTensorRotation(ref Quaternion value);
        public Quaternion inertiaTensorRotation { get { Quaternion v; INTERNAL_get_inertiaTensorRotation(out v); return v; } set { INTERNAL_set_inertiaTensorRotation(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_rotation(ref Quaternion value);
        public Quaternion rotation { get { Quaternion v; INTERNAL_get_rotation(out v); return v; } set { INTERNAL_set_rotation(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_MovePosition(Rigidbody self, ref Vector3 position);
        public void MovePosition(Vector3 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_MoveRotation(Rigidbody self, ref Quaternion rot);
        public void MoveRotation(Quaternion rot) { INTERNAL_CALL_MoveRotation(this, ref rot); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_AddForce(Rigidbody self, ref Vector3 v, ForceMode mode);
        public void AddForce(Vector3 v, ForceMode mode) { INTERNAL_CALL_AddForce(this, ref v, mode); }
        public void AddForce(Vector3 v) { INTERNAL_CALL_AddForce(this, ref v, ForceMode.Force); }
        public void AddForce(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; AddForce(v); }
        public void AddForce(float x, float y, float z, ForceMode mode) { Vector3 v; v.x = x; v.y = y; v.z = z; AddForce(v, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_AddRelativeForce(Rigidbody self, ref Vector3 v, ForceMode mode);
        public void AddRelativeForce(Vector3 v, ForceMode mode) { INTERNAL_CALL_AddRelativeForce(this, ref v, mode); }
        public void AddRelativeForce(Vector3 v) { INTERNAL_CALL_AddRelativeForce(this, ref v, ForceMode.Force); }
        public void AddRelativeForce(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; AddRelativeForce(v); }
        public void AddRelativeForce(float x, float y, float z, ForceMode mode) { Vector3 v; v.x = x; v.y = y; v.z = z; AddRelativeForce(v, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_AddTorque(Rigidbody self, ref Vector3 v, ForceMode mode);
        public void AddTorque(Vector3 v, ForceMode mode) { INTERNAL_CALL_AddTorque(this, ref v, mode); }
        public void AddTorque(Vector3 v) { INTERNAL_CALL_AddTorque(this, ref v, ForceMode.Force); }
        public void AddTorque(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; AddTorque(v); }
        public void AddTorque(float x, float y, float z, ForceMode mode) { Vector3 v; v.x = x; v.y = y; v.z = z; AddTorque(v, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_AddRelativeTorque(Rigidbody self, ref Vector3 v, ForceMode mode);
        public void AddRelativeTorque(Vector3 v, ForceMode mode) { INTERNAL_CALL_AddRelativeTorque(this, ref v, mode); }
        public void AddRelativeTorque(Vector3 v) { INTERNAL_CALL_AddRelativeTorque(this, ref v, ForceMode.Force); }
        public void AddRelativeTorque(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; AddRelativeTorque(v); }
        public void AddRelativeTorque(float x, float y, float z, ForceMode mode) { Vector3 v; v.x = x; v.y = y; v.z = z; AddRelativeTorque(v, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody self, ref Vector3 force, ref Vector3 position, ForceMode mode);
        public void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) { INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode); }
        public void AddForceAtPosition(Vector3 force, Vector3 position) { AddForceAtPosition(force, position, ForceMode.Force); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_AddExplosionForce(Rigidbody self, float explosionForce, ref Vector3 explosionPosition, float explosionRadius, float upwardsModifier, ForceMode mode);
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius, float upwardsModifier, ForceMode mode) { INTERNAL_CALL_AddExplosionForce(this, explosionForce, ref explosionPosition, explosionRadius, upwardsModifier, mode); }
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius, float upwardsModifier) { AddExplosionForce(explosionForce, explosionPosition, explosionRadius, upwardsModifier, ForceMode.Force); }
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius) { AddExplosionForce(explosionForce, explosionPosition, explosionRadius, 0.0f, ForceMode.Force); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetPointVelocity(Rigidbody self, ref Vector3 point, out Vector3 value);
        public Vector3 GetPointVelocity(Vector3 point) { Vector3 v; INTERNAL_CALL_GetPointVelocity(this, ref point, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetRelativePointVelocity(Rigidbody self, ref Vector3 point, out Vector3 value);
        public Vector3 GetRelativePointVelocity(Vector3 point) { Vector3 v; INTERNAL_CALL_GetRelativePointVelocity(this, ref point, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ClosestPointOnBounds(Rigidbody self, ref Vector3 point, out Vector3 value);
        public Vector3 ClosestPointOnBounds(Vector3 point) { Vector3 v; INTERNAL_CALL_ClosestPointOnBounds(this, ref point, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetDensity(Rigidbody self, float density);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Sleep(Rigidbody self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_WakeUp(Rigidbody self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_IsSleeping(Rigidbody self);
        public void SetDensity(float density) { INTERNAL_CALL_SetDensity(this, density); }
        public void Sleep() { INTERNAL_CALL_Sleep(this); }
        public void WakeUp() { INTERNAL_CALL_WakeUp(this); }
        public bool IsSleeping() { return INTERNAL_CALL_IsSleeping(this); }
        public extern float sleepVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float sleepAngularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useConeFriction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class ConstantForce : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_force(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_force(ref Vector3 value);
        public Vector3 force { get { Vector3 v; INTERNAL_get_force(out v); return v; } set { INTERNAL_set_force(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_relativeForce(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_relativeForce(ref Vector3 value);
        public Vector3 relativeForce { get { Vector3 v; INTERNAL_get_relativeForce(out v); return v; } set { INTERNAL_set_relativeForce(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_torque(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_torque(ref Vector3 value);
        public Vector3 torque { get { Vector3 v; INTERNAL_get_torque(out v); return v; } set { INTERNAL_set_torque(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_relativeTorque(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_relativeTorque(ref Vector3 value);
        public Vector3 relativeTorque { get { Vector3 v; INTERNAL_get_relativeTorque(out v); return v; } set { INTERNAL_set_relativeTorque(ref value); } }
    }
}
