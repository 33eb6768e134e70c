// The shell's resources on Linux: menu 109, the About dialog 103 and the icon
// groups 107 (32 x 32 and 16 x 16) and 108 (16 x 16), registered with the
// platform layer. The icons are drawn at start-up (demo_icon.h). On Windows
// the same resources are a resource script (instancing_demo.rc): keep both
// in step.
#include <cstdint>

#include "demo_logic.h"
#include "platform/win32_api.h"
#include "resources/demo_icon.h"
#include "resources/shell_resource_ids.h"

namespace {

const qnMenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&File", 1},
    {MF_STRING, IDM_EXIT, "E&xit", 0},
    {MF_POPUP, 0, "&Help", 1},
    {MF_STRING, IDM_ABOUT, "&About ...", 0},
};
const qnMenuTemplate kMenu = {4, kMenuItems};

const qnDialogItemTemplate kAboutItems[] = {
    {QN_DLG_STATIC, SS_LEFT, -1, 10, 8, 180, 8, "Quarnel Engine Demo"},
    {QN_DLG_STATIC, SS_LEFT, -1, 10, 22, 240, 8, "OpenGL geometry instancing benchmark, by the Quarnel team."},
    {QN_DLG_STATIC, SS_LEFT, -1, 10, 36, 240, 8, "More at the Quarnel web page: " QN_DEMO_HOMEPAGE},
    {QN_DLG_BUTTON, BS_DEFPUSHBUTTON, IDOK, 203, 7, 50, 14, "OK"},
};
const qnDialogTemplate kAbout = {DS_MODALFRAME | DS_SETFONT | 0x00C80000L /* caption, system menu */,
                                 0, 0, 260, 59, "About", "MS Sans Serif", 8, 4, kAboutItems};

uint32_t g_icon32[32 * 32];
uint32_t g_icon16[16 * 16];
uint32_t g_iconSmall16[16 * 16];

const qnIconImage kImages107[] = {{32, 32, g_icon32}, {16, 16, g_icon16}};
const qnIconGroupTemplate kIcon107 = {2, kImages107};
const qnIconImage kImages108[] = {{16, 16, g_iconSmall16}};
const qnIconGroupTemplate kIcon108 = {1, kImages108};

struct ShellResources {
  ShellResources() {
    demo::drawIcon(g_icon32, 32);
    demo::drawIcon(g_icon16, 16);
    demo::drawIcon(g_iconSmall16, 16);
    qnPlatformRegisterResource(IDR_MAINMENU, RT_MENU, &kMenu, sizeof(kMenu));
    qnPlatformRegisterResource(IDD_ABOUTBOX, RT_DIALOG, &kAbout, sizeof(kAbout));
    qnPlatformRegisterResource(IDI_DEMO, RT_GROUP_ICON, &kIcon107, sizeof(kIcon107));
    qnPlatformRegisterResource(IDI_DEMO_SMALL, RT_GROUP_ICON, &kIcon108, sizeof(kIcon108));
  }
} g_shellResources;

}  // namespace
