// The ground plane: the colour map weighted by how squarely the surface faces
// the viewer. Drawn additively, so grazing parts fade out.
uniform sampler2D colorMap;

varying vec3 normal;
varying vec3 eyeVec;

void main()
{
    vec3 c = texture2D(colorMap, gl_TexCoord[0].st).rgb;
    float facing = abs(dot(normalize(normal), normalize(eyeVec)));
    gl_FragColor = vec4(c * facing, 1.0);
}
