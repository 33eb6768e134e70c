// The instance transform of the ring programs 1002..1005: each one only says
// where its instance's orientation and position come from and hands them to
// placeInstance. Needs effect_header.glsl before it.

// Model matrix of one instance: its orientation quaternion (x, y, z, w) as
// the rotation and its position as the translation. The same matrix the
// engine builds on the CPU, so both placements agree.
mat4 quaternionToMatrix(vec4 q, vec4 place)
{
    float xx = q.x * q.x;
    float yy = q.y * q.y;
    float zz = q.z * q.z;
    float xy = q.x * q.y;
    float xz = q.x * q.z;
    float yz = q.y * q.z;
    float wx = q.w * q.x;
    float wy = q.w * q.y;
    float wz = q.w * q.z;
    return mat4(vec4(1.0 - 2.0 * (yy + zz), 2.0 * (xy + wz), 2.0 * (xz - wy), 0.0),
                vec4(2.0 * (xy - wz), 1.0 - 2.0 * (xx + zz), 2.0 * (yz + wx), 0.0),
                vec4(2.0 * (xz + wy), 2.0 * (yz - wx), 1.0 - 2.0 * (xx + yy), 0.0),
                vec4(place.xyz, 1.0));
}

// The instance matrix has no scale, so its rotation part turns normals as it is.
void placeInstance(vec4 q, vec4 place)
{
    mat4 M = ViewMat4x4 * quaternionToMatrix(q, place);
    vec4 P = M * gl_Vertex;
    gl_Position = gl_ProjectionMatrix * P;
    eyeVec = -P.xyz;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    normal = mat3(M[0].xyz, M[1].xyz, M[2].xyz) * gl_Normal;
    for (int i = 0; i < MAX_LIGHTS; ++i)
        lightDir[i] = (ViewMat4x4 * -light_position[i]).xyz - P.xyz;
}
