// The ground plane: fixed-function placement, no lights.
varying vec3 normal;
varying vec3 eyeVec;

void main()
{
    vec4 V = gl_ModelViewMatrix * gl_Vertex;
    normal = gl_NormalMatrix * gl_Normal;
    eyeVec = -V.xyz;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
