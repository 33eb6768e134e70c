// What every lit effect's vertex program declares: the two lights (set once
// when the effect is built), the camera's view matrix (set every frame) and
// the varyings the lighting pixel program (1000) reads.
#define MAX_LIGHTS 2

uniform mat4 ViewMat4x4;
uniform vec4 light_position[MAX_LIGHTS];

varying vec3 lightDir[MAX_LIGHTS];
varying vec3 normal;
varying vec3 eyeVec;
