// qnHardwareCaps: reset, capability flags, version test and text fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_api/qnHardwareCaps.h"

using Quarnel_nsp::qnHardwareCaps;
using Quarnel_nsp::QN_HW_CAPS_TEXT_LENGTH;

namespace
{

// Every flag value the engine can name, including the engine-side ones.
void expectAllCapsFalse(const qnHardwareCaps& caps)
{
    for (int cap = 0; cap < QN_GPU_CAP_COUNT; ++cap)
        EXPECT_EQ(QN_FALSE, caps.getGPUCap(static_cast<QN_GPU_CAP>(cap))) << "cap " << cap;
}

// A record that looks like a probed NVIDIA OpenGL 2.1 driver.
void fillAsProbed(qnHardwareCaps& caps)
{
    caps.setGPUVendor(QN_GPU_VENDOR_NVIDIA);
    caps.setVendorStr("NVIDIA Corporation");
    caps.setRendererStr("GeForce 8800 GTX/PCI/SSE2");
    caps.setOpenGLVersionStr("2.1.2 NVIDIA 169.21");
    caps.setDriverVersionStr("6.14.11.6921");
    caps.setGLSLVersionStr("1.20 NVIDIA via Cg compiler");
    caps.setAdapterStr("GeForce 8800 GTX");
    caps.setDriverDateStr("12-4-2007");
    caps.setOpenGLVersionNumbers(2, 1);
    caps.setOpenGLVersion(2.1f);
    caps.m_videoMemorySize = 768u << 20;
    caps.m_numTextureUnits = 8;
    caps.m_maxTextureSize = 8192;
    caps.m_maxAnisotropy = 16.0f;
    caps.m_maxLights = 8;
    caps.m_maxDrawBuffers = 8;
    caps.m_maxTextureBufferSize = 128 << 20;
    for (int cap = 0; cap < QN_GPU_CAP_COUNT; ++cap)
        caps.setGPUCap(static_cast<QN_GPU_CAP>(cap), QN_TRUE);
}

} // namespace

TEST(HardwareCaps, FreshRecordIsNotProbed)
{
    qnHardwareCaps caps;
    EXPECT_EQ(QN_GPU_VENDOR_NONE, caps.getGPUVendor());
    EXPECT_EQ(0, caps.getOpenGLMajorVersion());
    EXPECT_EQ(0, caps.getOpenGLMinorVersion());
    EXPECT_STREQ("", caps.getHardwareModelStr());
    EXPECT_EQ(QN_FALSE, caps.isOpenGLVersionSupported(1, 1));
    expectAllCapsFalse(caps);
}

TEST(HardwareCaps, InitClearsEverythingAProbeWrote)
{
    qnHardwareCaps caps;
    fillAsProbed(caps);
    ASSERT_EQ(QN_TRUE, caps.getGPUCap(QN_GPU_CAP_GLSL));

    caps.init();

    EXPECT_EQ(QN_GPU_VENDOR_NONE, caps.getGPUVendor());
    EXPECT_EQ(0, caps.getOpenGLMajorVersion());
    EXPECT_EQ(0, caps.getOpenGLMinorVersion());
    EXPECT_FLOAT_EQ(0.0f, caps.getOpenGLVersion());
    EXPECT_EQ(QN_FALSE, caps.isOpenGLVersionSupported(2, 0));
    expectAllCapsFalse(caps);

    for (const char* text : {caps.getVendorStr(), caps.getRendererStr(), caps.getOpenGLVersionStr(),
                             caps.getDriverVersionStr(), caps.getGLSLVersionStr(), caps.getAdapterStr(),
                             caps.getDriverDateStr()})
        EXPECT_STREQ("", text);

    EXPECT_EQ(0u, caps.getVideoMemorySize());
    EXPECT_EQ(0, caps.getMaxTextureSize());
    EXPECT_EQ(0, caps.getMaxLights());
    EXPECT_EQ(0, caps.getMaxDrawBuffers());
    EXPECT_EQ(0, caps.m_maxTextureBufferSize);
    // The two limits every GL context has stay usable before a probe.
    EXPECT_EQ(1, caps.getNumTextureUnits());
    EXPECT_FLOAT_EQ(1.0f, caps.getMaxAnisotropy());
}

TEST(HardwareCaps, EachCapIsItsOwnFlag)
{
    // Setting one flag must leave every other one alone, the highest one
    // (multisample, value 32) included: it does not fit a 32-bit word.
    for (int cap = 0; cap < QN_GPU_CAP_COUNT; ++cap)
    {
        qnHardwareCaps caps;
        caps.setGPUCap(static_cast<QN_GPU_CAP>(cap), QN_TRUE);
        for (int other = 0; other < QN_GPU_CAP_COUNT; ++other)
            EXPECT_EQ(other == cap ? QN_TRUE : QN_FALSE, caps.getGPUCap(static_cast<QN_GPU_CAP>(other)))
                << "set " << cap << ", read " << other;

        caps.setGPUCap(static_cast<QN_GPU_CAP>(cap), QN_FALSE);
        EXPECT_EQ(QN_FALSE, caps.getGPUCap(static_cast<QN_GPU_CAP>(cap)));
    }
}

TEST(HardwareCaps, UnknownCapsAreIgnoredAndReadFalse)
{
    qnHardwareCaps caps;
    for (int cap : {-1, static_cast<int>(QN_GPU_CAP_COUNT), 1000})
    {
        caps.setGPUCap(static_cast<QN_GPU_CAP>(cap), QN_TRUE);
        EXPECT_EQ(QN_FALSE, caps.getGPUCap(static_cast<QN_GPU_CAP>(cap))) << "cap " << cap;
    }
    expectAllCapsFalse(caps);
}

TEST(HardwareCaps, OpenGLVersionComparesMajorThenMinor)
{
    struct Case
    {
        int recordedMajor, recordedMinor, askedMajor, askedMinor;
        QN_BOOLEAN expected;
    };
    const Case cases[] = {
        {4, 5, 2, 0, QN_TRUE},  // newer major, smaller minor asked: still supported
        {1, 5, 2, 0, QN_FALSE}, // older major, larger minor recorded: not supported
        {2, 1, 2, 0, QN_TRUE},
        {2, 0, 2, 0, QN_TRUE},  // equal is enough
        {2, 0, 2, 1, QN_FALSE},
        {3, 0, 2, 1, QN_TRUE},
        {1, 5, 1, 3, QN_TRUE},
        {1, 2, 1, 3, QN_FALSE},
        {1, 1, 1, 2, QN_FALSE},
        {2, 0, 3, 0, QN_FALSE},
    };
    for (const Case& c : cases)
    {
        qnHardwareCaps caps;
        caps.setOpenGLVersionNumbers(c.recordedMajor, c.recordedMinor);
        // The coarse number of a 4.x driver is 1.1; the test must not use it.
        caps.setOpenGLVersion(1.1f);
        EXPECT_EQ(c.expected, caps.isOpenGLVersionSupported(c.askedMajor, c.askedMinor))
            << c.recordedMajor << "." << c.recordedMinor << " vs " << c.askedMajor << "." << c.askedMinor;
    }
}

TEST(HardwareCaps, TextsAreCutTo255CharactersAndLeaveNoResidue)
{
    qnHardwareCaps caps;
    const std::string longText(300, 'x');
    caps.setRendererStr(longText.c_str());
    EXPECT_EQ(std::string(255, 'x'), caps.getRendererStr());
    EXPECT_EQ('\0', caps.m_rendererStr[QN_HW_CAPS_TEXT_LENGTH - 1]);

    // A shorter text replaces the whole field, not just its head.
    caps.setRendererStr("Mesa");
    EXPECT_STREQ("Mesa", caps.getRendererStr());
    for (int i = 4; i < QN_HW_CAPS_TEXT_LENGTH; ++i)
        ASSERT_EQ('\0', caps.m_rendererStr[i]) << "byte " << i;

    // A malformed GL_VERSION is recorded as a fully cleared text.
    caps.setOpenGLVersionStr("garbage");
    caps.setOpenGLVersionStr(nullptr);
    const char zeros[QN_HW_CAPS_TEXT_LENGTH] = {};
    EXPECT_EQ(0, std::memcmp(zeros, caps.m_openGLVersionStr, sizeof(zeros)));
}

TEST(HardwareCaps, HardwareModelIsTheRendererText)
{
    qnHardwareCaps caps;
    caps.setRendererStr("llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_STREQ("llvmpipe (LLVM 15.0.6, 256 bits)", caps.getHardwareModelStr());
}
