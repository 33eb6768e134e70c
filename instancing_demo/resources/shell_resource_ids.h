// Ids of the shell's resources and menu commands.
#pragma once

#define IDD_ABOUTBOX 103
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDI_DEMO 107
#define IDI_DEMO_SMALL 108
#define IDR_MAINMENU 109
