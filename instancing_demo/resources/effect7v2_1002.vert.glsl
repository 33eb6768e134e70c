// One ring instance a draw, its position and orientation in two uniforms.
#include "effect_header.glsl"

uniform vec4 position;
uniform vec4 rotation;

#include "instance_transform.glsl"

void main()
{
    placeInstance(rotation, position);
}
