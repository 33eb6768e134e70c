// Reads the images freeimage_smoke_images wrote, through the static Windows
// build of FreeImage, and checks formats, sizes and pixels; also the formats
// left out of that build, a BMP header Debian's patches refuse, damaged data,
// and writing PNG/JPEG to memory; then DXT blocks through libsquish.
//
//   freeimage_smoke.exe <folder with the sample images>
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "freeimage_smoke_pattern.h"
#include "squish_smoke.h"

namespace {

// _check is the one place that changes these tallies. A failed check is counted and the run goes
// on, so one run shows every failure it reaches; main turns g_failed into the exit status.
int g_passed = 0;
int g_failed = 0;
// Set once by main before the first check, because _path builds each sample's location from it.
std::string g_dir;

void _check(bool ok, const std::string& what) {
  if (ok) {
    ++g_passed;
    std::printf("ok   %s\n", what.c_str());
  } else {
    ++g_failed;
    std::printf("FAIL %s\n", what.c_str());
  }
}

// Prints FreeImage's own explanation beneath the checks without touching the tallies, since files
// that are meant to be refused can produce messages too.
void _onMessage(FREE_IMAGE_FORMAT fif, const char* message) {
  std::printf("     (FreeImage, format %d: %s)\n", int(fif), message);
}

std::string _path(const char* name) { return g_dir + "/" + name; }

// Takes y from the top, as the pattern does, while FreeImage's scanline 0 is the bottom row: with
// 23 rows, y = 0 reads scanline 22. Handles 8-bit palette images and whole-byte pixels of 24 or 32
// bits; x and y must lie inside the bitmap.
qn_smoke::Rgba _at(FIBITMAP* dib, int x, int y) {
  const unsigned bpp = FreeImage_GetBPP(dib);
  const BYTE* row = FreeImage_GetScanLine(dib, int(FreeImage_GetHeight(dib)) - 1 - y);
  if (bpp == 8) {
    const RGBQUAD& c = FreeImage_GetPalette(dib)[row[x]];
    return qn_smoke::Rgba{c.rgbRed, c.rgbGreen, c.rgbBlue, 255};
  }
  const BYTE* px = row + x * (bpp / 8);
  // The FI_RGBA_ offsets follow the byte order FreeImage was built with. Without an alpha byte the
  // pixel counts as opaque.
  return qn_smoke::Rgba{px[FI_RGBA_RED], px[FI_RGBA_GREEN], px[FI_RGBA_BLUE],
                        BYTE(bpp == 32 ? px[FI_RGBA_ALPHA] : 255)};
}

// kExact wants every compared channel equal, kExactIndices wants the same palette entries and
// index bytes, and kLossy accepts the small errors of JPEG.
enum class Match { kExact, kExactIndices, kLossy };

// Largest channel difference to the pattern, and the mean one.
void _compare(FIBITMAP* dib, bool alpha, int& worst, double& mean) {
  worst = 0;
  long total = 0;
  for (int y = 0; y < qn_smoke::kHeight; ++y) {
    for (int x = 0; x < qn_smoke::kWidth; ++x) {
      const qn_smoke::Rgba got = _at(dib, x, y), want = qn_smoke::pixel(x, y);
      // The 8-bit channels widen to int before the subtraction, so a negative difference survives
      // until abs. Without alpha the fourth entry is 0 and changes neither result.
      const int d[4] = {std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b),
                        alpha ? std::abs(got.a - want.a) : 0};
      for (int c : d) {
        worst = c > worst ? c : worst;
        total += c;
      }
    }
  }
  // The divisor counts only the compared channels: 37 * 23 * 3 = 2553 without alpha, 3404 with it,
  // so the zero put in for a skipped alpha does not lower the mean.
  mean = double(total) / (qn_smoke::kWidth * qn_smoke::kHeight * (alpha ? 4 : 3));
}

bool _indicesMatch(FIBITMAP* dib) {
  if (FreeImage_GetBPP(dib) != 8) return false;
  // The largest index is at the bottom right corner, 36 + 3 * 22 = 102. Palette entries above it
  // are not compared.
  for (int i = 0; i < 103; ++i) {  // the indices the pattern uses
    const RGBQUAD& c = FreeImage_GetPalette(dib)[i];
    const qn_smoke::Rgba want = qn_smoke::paletteEntry(i);
    if (c.rgbRed != want.r || c.rgbGreen != want.g || c.rgbBlue != want.b) return false;
  }
  for (int y = 0; y < qn_smoke::kHeight; ++y) {
    const BYTE* row = FreeImage_GetScanLine(dib, qn_smoke::kHeight - 1 - y);
    for (int x = 0; x < qn_smoke::kWidth; ++x)
      if (row[x] != qn_smoke::index(x, y)) return false;
  }
  return true;
}

// Checks recognition, loading, size and pixels in that order. The load uses the expected format
// rather than the detected one, so a recognition failure does not hide whether the codec works.
void _checkFile(const char* name, FREE_IMAGE_FORMAT fif, unsigned bpp, Match match) {
  const std::string path = _path(name);
  _check(FreeImage_GetFileType(path.c_str()) == fif, std::string(name) + ": recognised by its signature");
  FIBITMAP* dib = FreeImage_Load(fif, path.c_str());
  _check(dib != nullptr, std::string(name) + ": loads");
  if (!dib) return;
  char what[200];
  std::snprintf(what, sizeof what, "%s: %ux%u, %u bpp", name, FreeImage_GetWidth(dib), FreeImage_GetHeight(dib),
                FreeImage_GetBPP(dib));
  _check(FreeImage_GetWidth(dib) == unsigned(qn_smoke::kWidth) &&
             FreeImage_GetHeight(dib) == unsigned(qn_smoke::kHeight) && FreeImage_GetBPP(dib) == bpp,
         what);
  // Colours looked up through the palette would also match if a codec had reordered the entries,
  // so indexed images are compared by palette and raw index instead.
  if (match == Match::kExactIndices) {
    _check(_indicesMatch(dib), std::string(name) + ": palette and indices exact");
  } else if (FreeImage_GetBPP(dib) == bpp) {
    int worst;
    double mean;
    // Alpha takes part only at 32 bpp: the pattern's alpha falls from 255 to 103 across the
    // picture, whereas _at gives 255 for every 24-bit pixel.
    _compare(dib, bpp == 32, worst, mean);
    std::snprintf(what, sizeof what, "%s: pixels %s (largest difference %d, mean %.2f)", name,
                  match == Match::kExact ? "exact" : "close", worst, mean);
    // Both lossy limits must hold: the mean catches a slight shift of the whole picture, the
    // largest difference a single bad spot.
    _check(match == Match::kExact ? worst == 0 : mean < 4.0 && worst < 24, what);
  }
  FreeImage_Unload(dib);
}

void _checkDds() {
  const std::string path = _path("dxt1.dds");
  _check(FreeImage_GetFileType(path.c_str()) == FIF_DDS, "dxt1.dds: recognised by its signature");
  FIBITMAP* dib = FreeImage_Load(FIF_DDS, path.c_str());
  // The null test comes first, so the FreeImage getters run only on a loaded bitmap.
  _check(dib && FreeImage_GetWidth(dib) == 8 && FreeImage_GetHeight(dib) == 8 && FreeImage_GetBPP(dib) == 32,
         "dxt1.dds: loads as 8x8, 32 bpp");
  if (!dib || FreeImage_GetBPP(dib) != 32) return;
  int worst = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const qn_smoke::Rgba got = _at(dib, x, y), want = qn_smoke::ddsExpected(x, y);
      // Alpha is always compared here, because one of the four blocks contains transparent pixels.
      const int d[4] = {std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b),
                        std::abs(got.a - want.a)};
      for (int c : d) worst = c > worst ? c : worst;
    }
  }
  char what[100];
  std::snprintf(what, sizeof what, "dxt1.dds: blocks decoded (largest difference %d)", worst);
  // One step of tolerance covers rounding: green 130 mixed two to one with 0 is 86.67, which is 86
  // when cut and 87 when rounded.
  _check(worst <= 1, what);
  FreeImage_Unload(dib);
}

// Returns an empty vector when the file cannot be opened.
std::vector<BYTE> _read(const char* name) {
  std::vector<BYTE> bytes;
  if (FILE* f = std::fopen(_path(name).c_str(), "rb")) {
    BYTE buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

// FreeImage reads straight from the vector's storage, so the vector must stay unchanged until the
// memory handle is closed. The bitmap outlives the handle; it may be null, and the caller unloads
// it.
FIBITMAP* _loadBytes(std::vector<BYTE>& bytes, FREE_IMAGE_FORMAT fif) {
  FIMEMORY* mem = FreeImage_OpenMemory(bytes.data(), DWORD(bytes.size()));
  FIBITMAP* dib = FreeImage_LoadFromMemory(fif, mem);
  FreeImage_CloseMemory(mem);
  return dib;
}

void _checkDamaged() {
  for (const char* name : {"rgb.png", "rgb.jpg", "lzw.tif", "indexed.gif"}) {
    std::vector<BYTE> bytes = _read(name);
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(name);
    // Keeps the start of the file, signature included, so the codec begins decoding and then runs
    // out of data: 1000 bytes become 333.
    bytes.resize(bytes.size() / 3);
    FIBITMAP* dib = _loadBytes(bytes, fif);
    // libjpeg pads a truncated stream with grey rather than failing; what
    // matters for all of them is a clean return.
    _check(fif == FIF_JPEG || dib == nullptr, std::string(name) + ": a third of the file is refused without a crash");
    if (dib) FreeImage_Unload(dib);
  }
  std::vector<BYTE> noise(300);
  // A fixed formula gives the same bytes in each run, starting 7, 138, 13.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = BYTE(i * 131 + 7);
  FIMEMORY* mem = FreeImage_OpenMemory(noise.data(), DWORD(noise.size()));
  _check(FreeImage_GetFileTypeFromMemory(mem) == FIF_UNKNOWN, "noise: not taken for an image");
  FreeImage_CloseMemory(mem);

  const std::string v5 = _path("v5header.bmp");
  FIBITMAP* dib = FreeImage_Load(FIF_BMP, v5.c_str());
  // Recognition is required as well, since a missing file would also load as null.
  _check(FreeImage_GetFileType(v5.c_str()) == FIF_BMP && dib == nullptr,
         "v5header.bmp: refused (Debian's BMP header check is in the build)");
  if (dib) FreeImage_Unload(dib);
}

void _checkSaveToMemory() {
  FIBITMAP* src = FreeImage_Load(FIF_PNG, _path("rgba.png").c_str());
  if (!src) return _check(false, "memory round trip: rgba.png loads");
  for (FREE_IMAGE_FORMAT fif : {FIF_PNG, FIF_JPEG, FIF_TIFF}) {
    // JPEG has no alpha channel, so it gets a 24-bit copy. The other formats get a clone, so each
    // pass owns a bitmap it can unload while src stays for the next.
    FIBITMAP* dib = fif == FIF_JPEG ? FreeImage_ConvertTo24Bits(src) : FreeImage_Clone(src);
    FIMEMORY* mem = FreeImage_OpenMemory();
    const bool saved = FreeImage_SaveToMemory(fif, dib, mem, fif == FIF_JPEG ? JPEG_QUALITYSUPERB : 0);
    // Saving leaves the position behind the written data; loading has to start at the beginning.
    FreeImage_SeekMemory(mem, 0, SEEK_SET);
    FIBITMAP* back = saved ? FreeImage_LoadFromMemory(fif, mem) : nullptr;
    // These starting values fail either limit below, so a failed save, a failed load or a changed
    // depth is reported without a branch of its own.
    int worst = 255;
    double mean = 255;
    if (back && FreeImage_GetBPP(back) == FreeImage_GetBPP(dib))
      _compare(back, FreeImage_GetBPP(back) == 32, worst, mean);
    char what[120];
    std::snprintf(what, sizeof what, "memory round trip as %s (largest difference %d, mean %.2f)",
                  FreeImage_GetFormatFromFIF(fif), worst, mean);
    _check(fif == FIF_JPEG ? mean < 4.0 && worst < 24 : worst == 0, what);
    if (back) FreeImage_Unload(back);
    FreeImage_CloseMemory(mem);
    FreeImage_Unload(dib);
  }
  FreeImage_Unload(src);
}

void _checkFormatTable() {
  _check(FreeImage_GetFIFCount() == 37, "37 formats registered");
  // Ids are positions in the registration order, so the formats after the
  // left-out ones must still sit where FreeImage.h says.
  _check(std::strcmp(FreeImage_GetFormatFromFIF(FIF_PFM), "PFM") == 0 &&
             std::strcmp(FreeImage_GetFormatFromFIF(FIF_PICT), "PICT") == 0 &&
             FreeImage_GetFIFFromFilename("x.pfm") == FIF_PFM,
         "format ids after the left-out formats unchanged");
  bool absent = true;
  for (FREE_IMAGE_FORMAT fif : {FIF_EXR, FIF_J2K, FIF_JP2, FIF_RAW, FIF_WEBP, FIF_JXR})
    absent = absent && !FreeImage_FIFSupportsReading(fif) && !FreeImage_FIFSupportsWriting(fif);
  // The file handed to the EXR format is a valid PNG, so the null result comes from the format
  // having no loader and not from an unreadable file.
  _check(absent && FreeImage_GetFIFFromFilename("x.exr") == FIF_EXR &&
             FreeImage_Load(FIF_EXR, _path("rgb.png").c_str()) == nullptr,
         "EXR, J2K, JP2, RAW, WebP, JPEG-XR: registered, neither read nor written");
  bool present = true;
  for (FREE_IMAGE_FORMAT fif : {FIF_PNG, FIF_JPEG, FIF_BMP, FIF_TARGA, FIF_TIFF, FIF_GIF, FIF_DDS, FIF_PSD})
    present = present && FreeImage_FIFSupportsReading(fif);
  _check(present, "PNG, JPEG, BMP, TGA, TIFF, GIF, DDS, PSD readable");
}

}  // namespace

// Exit status is 0 when every check passed, 1 when one failed and 2 for wrong usage.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: freeimage_smoke <folder with the sample images>\n");
    return 2;
  }
  g_dir = argv[1];
  // A static FreeImage has no library entry point to register its formats, so this must precede
  // the other FreeImage calls.
  FreeImage_Initialise(FALSE);
  FreeImage_SetOutputMessage(_onMessage);
  std::printf("FreeImage %s\n", FreeImage_GetVersion());

  _checkFormatTable();
  _checkFile("rgb.png", FIF_PNG, 24, Match::kExact);
  _checkFile("rgba.png", FIF_PNG, 32, Match::kExact);
  _checkFile("rgb.jpg", FIF_JPEG, 24, Match::kLossy);
  _checkFile("rgb.bmp", FIF_BMP, 24, Match::kExact);
  _checkFile("indexed.bmp", FIF_BMP, 8, Match::kExactIndices);
  _checkFile("rgba.tga", FIF_TARGA, 32, Match::kExact);
  _checkFile("rgba_rle.tga", FIF_TARGA, 32, Match::kExact);
  _checkFile("lzw.tif", FIF_TIFF, 24, Match::kExact);
  _checkFile("deflate.tif", FIF_TIFF, 32, Match::kExact);
  _checkFile("jpeg.tif", FIF_TIFF, 24, Match::kLossy);
  _checkFile("indexed.gif", FIF_GIF, 8, Match::kExactIndices);
  _checkDds();
  _checkDamaged();
  _checkSaveToMemory();
  // The squish checks report through the same function, so their results enter the same totals.
  qn_smoke::checkSquish(_check);

  FreeImage_DeInitialise();
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
