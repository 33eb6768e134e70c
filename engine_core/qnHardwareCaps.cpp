// The hardware-capability record: reset, capability flags, version test and
// the one place where driver and registry texts are cut to the field size.
#include "engine_api/qnHardwareCaps.h"

#include <cstring>

namespace Quarnel_nsp
{

qnHardwareCaps::qnHardwareCaps()
{
    init();
}

// Returns the record to its unknown state, both at construction and whenever it is to be filled
// anew. Any new field needs a line here, or it would keep its old value across a reset.
void qnHardwareCaps::init()
{
    m_gpuVendor = QN_GPU_VENDOR_NONE;
    copyText(m_vendorStr, nullptr);
    copyText(m_rendererStr, nullptr);
    copyText(m_driverVersionStr, nullptr);
    m_videoMemorySize = 0;
    copyText(m_openGLVersionStr, nullptr);
    m_openGLVersion = 0.0f;
    m_openGLMajorVersion = 0;
    m_openGLMinorVersion = 0;

    m_maxElementsVertices = 0;
    m_maxElementsIndices = 0;
    m_maxViewportSize = 0;
    // Starts at 1 rather than 0, so a caller sees one texture unit before any query has run.
    m_numTextureUnits = 1;
    m_maxTextureSize = 0;
    m_numVertexShaderTextureSamplers = 0;
    m_numPixelShaderTextureSamplers = 0;
    // 1.0 is the OpenGL value for no anisotropic filtering.
    m_maxAnisotropy = 1.0f;
    m_maxShininess = 0;
    m_maxSpotExponent = 0;
    m_maxVertexUniformComponents = 0;
    m_maxFragmentUniformComponents = 0;
    m_maxGeometryUniformComponents = 0;
    m_maxVaryingFloats = 0;
    m_maxVertexAttribs = 0;
    copyText(m_glslVersionStr, nullptr);
    m_maxPointSize = 0.0f;
    m_maxRectangleTextureSize = 0;
    m_maxVertexBindableUniforms = 0;
    m_maxFragmentBindableUniforms = 0;
    m_maxGeometryBindableUniforms = 0;
    m_maxBindableUniformSize = 0;
    m_maxGeometryTextureImageUnits = 0;
    m_maxGeometryOutputVertices = 0;
    m_minProgramTexelOffset = 0;
    m_maxProgramTexelOffset = 0;
    m_maxArrayTextureLayers = 0;
    m_maxTextureBufferSize = 0;
    m_maxDrawBuffers = 0;
    m_numSamples = 0;
    m_maxLights = 0;
    m_pciVendorId = 0;
    m_pciDeviceId = 0;
    // Makes the next device-id lookup read the adapter ids again instead of trusting the zeros
    // above.
    m_pciIdsRead = false;

    for (QN_BOOLEAN& cap : m_gpuCaps)
        cap = QN_FALSE;

    copyText(m_deviceDescriptionStr, nullptr);
    copyText(m_catalystVersionStr, nullptr);
    copyText(m_catalystReleaseVersionStr, nullptr);
    copyText(m_adapterStr, nullptr);
    copyText(m_biosStr, nullptr);
    copyText(m_chipTypeStr, nullptr);
    copyText(m_dacTypeStr, nullptr);
    copyText(m_driverDescStr, nullptr);
    copyText(m_driverDateStr, nullptr);
}

void qnHardwareCaps::setGPUCap(QN_GPU_CAP cap, QN_BOOLEAN value)
{
    // Values outside the capability range are dropped without notice; they must not index the
    // array.
    if (isValidCap(cap))
        m_gpuCaps[cap] = value;
}

QN_BOOLEAN qnHardwareCaps::isOpenGLVersionSupported(int major, int minor) const
{
    // The minor number counts only when the majors are equal. A 3.0 context supports 2.1 although
    // 0 is less than 1, and a 2.1 context does not support 3.0. After init() the version is 0.0,
    // so a request for 1.0 or later fails.
    if (m_openGLMajorVersion != major)
        return m_openGLMajorVersion > major ? QN_TRUE : QN_FALSE;
    return m_openGLMinorVersion >= minor ? QN_TRUE : QN_FALSE;
}

// Taking the field as an array reference fixes its size at compile time, so a bare pointer is not
// accepted. A null text leaves the field empty, and a long one is cut with the last byte still
// zero.
void qnHardwareCaps::copyText(char (&field)[QN_HW_CAPS_TEXT_LENGTH], const char* text)
{
    // Clearing the whole field first means an old, longer text never shows
    // through behind a shorter new one.
    std::memset(field, 0, sizeof(field));
    if (text != nullptr)
        std::strncpy(field, text, sizeof(field) - 1);
}

} // namespace Quarnel_nsp
