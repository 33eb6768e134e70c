// The shell's resources: menu 109, the About dialog 103 and the icon groups
// 107 (32 x 32 and 16 x 16) and 108 (16 x 16). The icons are drawn here at
// start-up: a planet with a tilted ring of small spheres, the demo's scene.
#include <cmath>
#include <cstdint>

#include "demo_logic.h"
#include "platform/win32_api.h"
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
    {QN_DLG_STATIC, SS_LEFT, -1, 10, 22, 180, 8, "OpenGL geometry instancing benchmark, by the Quarnel team."},
    {QN_DLG_STATIC, SS_LEFT, -1, 10, 36, 180, 8, "More at the Quarnel web page: " QN_DEMO_HOMEPAGE},
    {QN_DLG_BUTTON, BS_DEFPUSHBUTTON, IDOK, 203, 7, 50, 14, "OK"},
};
const qnDialogTemplate kAbout = {DS_MODALFRAME | DS_SETFONT | 0x00C80000L /* caption, system menu */,
                                 260, 59, "About", "MS Sans Serif", 8, 4, kAboutItems};

uint32_t g_icon32[32 * 32];
uint32_t g_icon16[16 * 16];
uint32_t g_iconSmall16[16 * 16];

uint32_t argb(double a, double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0)); };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// A shaded planet in the middle and eight ring spheres on a tilted ellipse
// around it; each pixel is sampled 4 x 4 times for smooth edges.
void drawIcon(uint32_t* pixels, int size) {
  const double kPi = 3.14159265358979323846;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double accA = 0, accR = 0, accG = 0, accB = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          // Icon space: -1..1, y down.
          double x = ((px + (sx + 0.5) / 4.0) / size) * 2.0 - 1.0;
          double y = ((py + (sy + 0.5) / 4.0) / size) * 2.0 - 1.0;
          double a = 0, r = 0, g = 0, b = 0;
          double pr = 0.46, d2 = x * x + y * y;
          if (d2 < pr * pr) {
            double z = std::sqrt(pr * pr - d2) / pr;
            double light = 0.25 + 0.75 * std::fmax(0.0, (-x / pr * 0.5 - y / pr * 0.6 + z * 0.62) / 0.9797);
            a = 1, r = 0.85 * light, g = 0.45 * light, b = 0.20 * light;
          }
          for (int k = 0; k < 8; ++k) {
            double t = k * 2.0 * kPi / 8.0 + 0.3;
            double cx = 0.80 * std::cos(t), cy = 0.30 * std::sin(t) - 0.12 * std::cos(t);
            bool behind = std::sin(t) < 0 && d2 < pr * pr;
            double rr = 0.13, dx = x - cx, dy = y - cy;
            if (!behind && dx * dx + dy * dy < rr * rr) {
              double shade = 0.55 + 0.45 * (1.0 - (dx * dx + dy * dy) / (rr * rr));
              a = 1, r = 0.35 * shade, g = 0.75 * shade, b = 1.0 * shade;
            }
          }
          accA += a, accR += r * a, accG += g * a, accB += b * a;
        }
      }
      double n = 16.0;
      double alpha = accA / n;
      pixels[py * size + px] = alpha > 0 ? argb(alpha, accR / accA, accG / accA, accB / accA) : 0;
    }
  }
}

const qnIconImage kImages107[] = {{32, 32, g_icon32}, {16, 16, g_icon16}};
const qnIconGroupTemplate kIcon107 = {2, kImages107};
const qnIconImage kImages108[] = {{16, 16, g_iconSmall16}};
const qnIconGroupTemplate kIcon108 = {1, kImages108};

struct ShellResources {
  ShellResources() {
    drawIcon(g_icon32, 32);
    drawIcon(g_icon16, 16);
    drawIcon(g_iconSmall16, 16);
    qnPlatformRegisterResource(IDR_MAINMENU, RT_MENU, &kMenu, sizeof(kMenu));
    qnPlatformRegisterResource(IDD_ABOUTBOX, RT_DIALOG, &kAbout, sizeof(kAbout));
    qnPlatformRegisterResource(IDI_DEMO, RT_GROUP_ICON, &kIcon107, sizeof(kIcon107));
    qnPlatformRegisterResource(IDI_DEMO_SMALL, RT_GROUP_ICON, &kIcon108, sizeof(kIcon108));
  }
} g_shellResources;

}  // namespace
