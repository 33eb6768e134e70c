// What the graphics controller and its driver can do, as the renderer found
// out at startup: OpenGL version, vendor and driver texts, the capability
// flags, the numeric limits and what the system registry says about the
// adapter.
//
// The renderer refills the record on every startup, right after init(); the
// resource and drawing code and the demo read it back. The fields are public
// because the renderer writes them one by one as it probes; texts go through
// their setters so that the 255-character cut is applied in one place.
#pragma once

#include <cstdint>

#include "qnConfig.h"
#include "qnEnums.h"

namespace Quarnel_nsp
{

// Every text of the record holds 256 characters including the terminating NUL.
constexpr int QN_HW_CAPS_TEXT_LENGTH = 256;

class QN_API qnHardwareCaps
{
public:
    qnHardwareCaps();

    // Back to the not-probed state: no vendor, no version, every flag false,
    // every text empty, every limit 0 except one texture unit and an
    // anisotropy of 1.0, which every OpenGL context has (code that clamps or
    // loops with them before a probe then still does something sane).
    void init();

    // --- capability flags -------------------------------------------------
    // Flags outside QN_GPU_CAP are ignored on set and read as false.
    void setGPUCap(QN_GPU_CAP cap, QN_BOOLEAN value);
    // Inline: the renderer asks it on every uniform it sends.
    QN_BOOLEAN getGPUCap(QN_GPU_CAP cap) const { return isValidCap(cap) ? m_gpuCaps[cap] : QN_FALSE; }

    // --- OpenGL version -----------------------------------------------------
    // TRUE when the recorded major.minor is at least major.minor. The test uses
    // the two numbers read from GL_VERSION, not the coarse version number,
    // which only knows versions up to 3.0.
    QN_BOOLEAN isOpenGLVersionSupported(int major, int minor) const;

    void setOpenGLVersionNumbers(int major, int minor)
    {
        m_openGLMajorVersion = major;
        m_openGLMinorVersion = minor;
    }
    int getOpenGLMajorVersion() const { return m_openGLMajorVersion; }
    int getOpenGLMinorVersion() const { return m_openGLMinorVersion; }
    void setOpenGLVersion(float version) { m_openGLVersion = version; }
    float getOpenGLVersion() const { return m_openGLVersion; }

    // --- vendor ---------------------------------------------------------------
    void setGPUVendor(QN_GPU_VENDOR vendor) { m_gpuVendor = vendor; }
    QN_GPU_VENDOR getGPUVendor() const { return m_gpuVendor; }

    // The GL_RENDERER text, by which the GPU database and the demo's overlay name the controller.
    const char* getHardwareModelStr() const { return m_rendererStr; }

    // --- texts ------------------------------------------------------------------
    // Each setter keeps at most 255 characters and clears the rest of the
    // field; null or "" empties the field completely.
    void setVendorStr(const char* text) { copyText(m_vendorStr, text); }
    void setRendererStr(const char* text) { copyText(m_rendererStr, text); }
    void setDriverVersionStr(const char* text) { copyText(m_driverVersionStr, text); }
    void setOpenGLVersionStr(const char* text) { copyText(m_openGLVersionStr, text); }
    void setGLSLVersionStr(const char* text) { copyText(m_glslVersionStr, text); }
    void setDeviceDescriptionStr(const char* text) { copyText(m_deviceDescriptionStr, text); }
    void setCatalystVersionStr(const char* text) { copyText(m_catalystVersionStr, text); }
    void setCatalystReleaseVersionStr(const char* text) { copyText(m_catalystReleaseVersionStr, text); }
    void setAdapterStr(const char* text) { copyText(m_adapterStr, text); }
    void setBiosStr(const char* text) { copyText(m_biosStr, text); }
    void setChipTypeStr(const char* text) { copyText(m_chipTypeStr, text); }
    void setDacTypeStr(const char* text) { copyText(m_dacTypeStr, text); }
    void setDriverDescStr(const char* text) { copyText(m_driverDescStr, text); }
    void setDriverDateStr(const char* text) { copyText(m_driverDateStr, text); }

    const char* getVendorStr() const { return m_vendorStr; }
    const char* getRendererStr() const { return m_rendererStr; }
    const char* getDriverVersionStr() const { return m_driverVersionStr; }
    const char* getOpenGLVersionStr() const { return m_openGLVersionStr; }
    const char* getGLSLVersionStr() const { return m_glslVersionStr; }
    const char* getDeviceDescriptionStr() const { return m_deviceDescriptionStr; }
    const char* getCatalystVersionStr() const { return m_catalystVersionStr; }
    const char* getCatalystReleaseVersionStr() const { return m_catalystReleaseVersionStr; }
    const char* getAdapterStr() const { return m_adapterStr; }
    const char* getBiosStr() const { return m_biosStr; }
    const char* getChipTypeStr() const { return m_chipTypeStr; }
    const char* getDacTypeStr() const { return m_dacTypeStr; }
    const char* getDriverDescStr() const { return m_driverDescStr; }
    const char* getDriverDateStr() const { return m_driverDateStr; }

    // --- limits the resource and drawing code reads -----------------------------
    int getMaxTextureSize() const { return m_maxTextureSize; }
    int getMaxRectangleTextureSize() const { return m_maxRectangleTextureSize; }
    int getNumTextureUnits() const { return m_numTextureUnits; }
    float getMaxAnisotropy() const { return m_maxAnisotropy; }
    float getMaxPointSize() const { return m_maxPointSize; }
    int getMaxLights() const { return m_maxLights; }
    int getMaxDrawBuffers() const { return m_maxDrawBuffers; }
    int getNumSamples() const { return m_numSamples; }
    uint32_t getVideoMemorySize() const { return m_videoMemorySize; }

    // --- adapter identity and the GPU database -------------------------------
    // Reads the display adapter's PCI vendor and device ids (what NVIDIA's
    // control panel shows as the adapter's identity) from the system's
    // display-device list into the record; 0 and 0 when the list names no
    // PCI adapter. Belongs in the renderer's startup, right after init();
    // GPU_DB_GetIndexFromDeviceID reads the ids itself when nobody has.
    void NVIDIA_ControlPanelData_Read();
    uint32_t getPCIVendorID() const { return m_pciVendorId; }
    uint32_t getPCIDeviceID() const { return m_pciDeviceId; }

    // The engine's GPU database: known controllers with a level telling
    // what they can do (200 shader model 2, 300 shader model 3, 400 shader
    // model 4 with instanced drawing, 500 and up later generations).
    // Index of the controller with the record's PCI ids (read first when
    // they were not), -1 when the database does not know it.
    int GPU_DB_GetIndexFromDeviceID();
    // Index of the controller whose name the GL_RENDERER text contains (the
    // longest such name, case ignored); -1 for a null, empty or unknown text.
    static int GPU_DB_GetIndexFromRendererString(const char* rendererStr);
    // The level of a database entry, -1 for an index outside the database.
    static int GPU_DB_Getlevel(int index);
    static const char* GPU_DB_GetName(int index);
    static int GPU_DB_GetNumEntries();

    // Copies at most QN_HW_CAPS_TEXT_LENGTH - 1 characters and zero-fills the rest.
    static void copyText(char (&field)[QN_HW_CAPS_TEXT_LENGTH], const char* text);

    // --- OpenGL version, vendor and driver ----------------------------------------
    QN_GPU_VENDOR m_gpuVendor;
    char m_vendorStr[QN_HW_CAPS_TEXT_LENGTH];              // GL_VENDOR
    char m_rendererStr[QN_HW_CAPS_TEXT_LENGTH];            // GL_RENDERER
    char m_driverVersionStr[QN_HW_CAPS_TEXT_LENGTH];
    uint32_t m_videoMemorySize;                            // bytes
    char m_openGLVersionStr[QN_HW_CAPS_TEXT_LENGTH];       // GL_VERSION; empty when malformed
    float m_openGLVersion;                                 // 1.1 .. 1.5, 2.0, 2.1, 3.0; major.minor from 4.0 on
    int m_openGLMajorVersion;
    int m_openGLMinorVersion;

    // --- limits, in the order startup reads them ----------------------------------
    int m_maxElementsVertices;
    int m_maxElementsIndices;
    int m_maxViewportSize;
    int m_numTextureUnits;
    int m_maxTextureSize;
    int m_numVertexShaderTextureSamplers;
    int m_numPixelShaderTextureSamplers;
    float m_maxAnisotropy;
    int m_maxShininess;
    int m_maxSpotExponent;
    int m_maxVertexUniformComponents;
    int m_maxFragmentUniformComponents;
    int m_maxGeometryUniformComponents;
    int m_maxVaryingFloats;
    int m_maxVertexAttribs;
    char m_glslVersionStr[QN_HW_CAPS_TEXT_LENGTH];         // GL_SHADING_LANGUAGE_VERSION
    float m_maxPointSize;
    int m_maxRectangleTextureSize;
    int m_maxVertexBindableUniforms;
    int m_maxFragmentBindableUniforms;
    int m_maxGeometryBindableUniforms;
    int m_maxBindableUniformSize;
    int m_maxGeometryTextureImageUnits;
    int m_maxGeometryOutputVertices;
    int m_minProgramTexelOffset;
    int m_maxProgramTexelOffset;
    int m_maxArrayTextureLayers;
    int m_maxTextureBufferSize;
    int m_maxDrawBuffers;
    int m_numSamples;                                      // samples of the current frame buffer
    int m_maxLights;

    // --- adapter identity (NVIDIA_ControlPanelData_Read) ------------------------
    uint32_t m_pciVendorId;
    uint32_t m_pciDeviceId;
    bool m_pciIdsRead;

    // --- capability flags, indexed by QN_GPU_CAP -------------------------------------
    QN_BOOLEAN m_gpuCaps[QN_GPU_CAP_COUNT];

    // --- adapter and driver as the system registry describes them -------------------
    char m_deviceDescriptionStr[QN_HW_CAPS_TEXT_LENGTH];
    char m_catalystVersionStr[QN_HW_CAPS_TEXT_LENGTH];
    char m_catalystReleaseVersionStr[QN_HW_CAPS_TEXT_LENGTH];
    char m_adapterStr[QN_HW_CAPS_TEXT_LENGTH];
    char m_biosStr[QN_HW_CAPS_TEXT_LENGTH];
    char m_chipTypeStr[QN_HW_CAPS_TEXT_LENGTH];
    char m_dacTypeStr[QN_HW_CAPS_TEXT_LENGTH];
    char m_driverDescStr[QN_HW_CAPS_TEXT_LENGTH];
    char m_driverDateStr[QN_HW_CAPS_TEXT_LENGTH];

private:
    static bool isValidCap(QN_GPU_CAP cap) { return cap >= 0 && cap < QN_GPU_CAP_COUNT; }
};

} // namespace Quarnel_nsp
