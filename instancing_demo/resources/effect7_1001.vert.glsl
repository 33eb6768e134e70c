// Fixed-function placement: the planet and the one-draw-per-instance modes,
// whose model matrix is loaded into the modelview.
#include "effect_header.glsl"

void main()
{
    vec4 V = gl_ModelViewMatrix * gl_Vertex;
    normal = gl_NormalMatrix * gl_Normal;
    eyeVec = -V.xyz;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
    for (int i = 0; i < MAX_LIGHTS; ++i)
        lightDir[i] = (ViewMat4x4 * -light_position[i]).xyz - V.xyz;
}
