// The shell's icons on Linux: the groups 107 (32 x 32 and 16 x 16) and 108
// (16 x 16), drawn at start-up (demo_icon.h) and registered with the platform
// layer. The menu and the About dialog come from the resource script
// (instancing_demo.rc), through the tables the build writes from it.
#include <cstdint>

#include "demo_logic.h"
#include "platform/win32_api.h"
#include "resources/demo_icon.h"
#include "resources/shell_resource_ids.h"

namespace {

uint32_t g_icon32[32 * 32];
uint32_t g_icon16[16 * 16];
uint32_t g_iconSmall16[16 * 16];

const qnIconImage kImages107[] = {{32, 32, g_icon32}, {16, 16, g_icon16}};
const qnIconGroupTemplate kIcon107 = {2, kImages107};
const qnIconImage kImages108[] = {{16, 16, g_iconSmall16}};
const qnIconGroupTemplate kIcon108 = {1, kImages108};

struct ShellIcons {
  ShellIcons() {
    demo::drawIcon(g_icon32, 32);
    demo::drawIcon(g_icon16, 16);
    demo::drawIcon(g_iconSmall16, 16);
    qnPlatformRegisterResource(IDI_DEMO, RT_GROUP_ICON, &kIcon107, sizeof(kIcon107));
    qnPlatformRegisterResource(IDI_DEMO_SMALL, RT_GROUP_ICON, &kIcon108, sizeof(kIcon108));
  }
} g_shellIcons;

}  // namespace
