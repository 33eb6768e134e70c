// Formats whose codec libraries are not part of the Windows build.
// FreeImage numbers its formats by registration order, so each one still
// registers under its usual name and extensions (FIF_PFM and FIF_PICT keep
// their ids), but without load or save entry points: FreeImage reports the
// format as neither readable nor writable and FreeImage_Load returns NULL.
#include "FreeImage.h"
#include "Plugin.h"

#define QN_ABSENT_PLUGIN(init, name, text, extensions)                      \
  static const char* DLL_CALLCONV init##Format() { return name; }           \
  static const char* DLL_CALLCONV init##Description() { return text; }      \
  static const char* DLL_CALLCONV init##Extensions() { return extensions; } \
  void DLL_CALLCONV init(Plugin* plugin, int /*format_id*/) {               \
    plugin->format_proc = init##Format;                                     \
    plugin->description_proc = init##Description;                           \
    plugin->extension_proc = init##Extensions;                              \
  }

QN_ABSENT_PLUGIN(InitEXR, "EXR", "ILM OpenEXR (not built)", "exr")
QN_ABSENT_PLUGIN(InitJ2K, "J2K", "JPEG-2000 codestream (not built)", "j2k,j2c")
QN_ABSENT_PLUGIN(InitJP2, "JP2", "JPEG-2000 File Format (not built)", "jp2")
QN_ABSENT_PLUGIN(InitRAW, "RAW", "RAW camera image (not built)",
                 "3fr,arw,bay,bmq,cap,cine,cr2,crw,cs1,dc2,dcr,drf,dsc,dng,erf,fff,ia,iiq,k25,kc2,kdc,mdc,mef,mos,mrw,"
                 "nef,nrw,orf,pef,ptx,pxn,qtk,raf,raw,rdc,rw2,rwl,rwz,sr2,srf,srw,sti,x3f")
QN_ABSENT_PLUGIN(InitWEBP, "WebP", "Google WebP image format (not built)", "webp")
QN_ABSENT_PLUGIN(InitJXR, "JPEG-XR", "JPEG XR image format (not built)", "jxr,wdp,hdp")
