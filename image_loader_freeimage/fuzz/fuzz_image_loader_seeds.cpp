// Writes the fuzzer's starting corpus: one small picture of every format and
// pixel layout the loaders handle, drawn and encoded here, and the cases of
// the size limit and damage rules: headers claiming huge pictures, cut
// files, and dense valid pictures.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "claim_fixtures.h"
#include "image_fixtures.h"

// Takes the corpus folder as its only argument. It returns 2 for a wrong call, 1 at the first seed
// that cannot be made or written, and 0 when all are done; seeds written before a failure stay in
// place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  int written = 0;
  for (const fixtures::Sample& sample : fixtures::standardSamples(16, 12)) {
    // An empty sample means there is nothing to write, so it counts as a failure and does not
    // leave an empty seed behind.
    if (sample.bytes.empty() || !fixtures::writeFile(folder + "/seed-" + sample.name, sample.bytes)) {
      std::fprintf(stderr, "could not write %s into %s\n", sample.name.c_str(), folder.c_str());
      return 1;
    }
    ++written;
  }
  const fixtures::Picture picture = fixtures::gradient(16, 12);
  const fixtures::Bytes jpeg = fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_JPEG);
  // Takes a picture output that the call requires and this program does not read.
  fixtures::Picture unused;
  const fixtures::Bytes gif = fixtures::encodeAndUnload(fixtures::paletteBitmap(64, 48, 8, &unused), FIF_GIF);
  // At three bytes a pixel, 40000 x 40000 comes to 4,800,000,000 bytes, more than 32 bits can
  // count, while the files themselves hold no such pixels. The cut cases start from valid files;
  // the half JPEG keeps the first half of its bytes.
  const std::vector<std::pair<std::string, fixtures::Bytes>> claims = {
      {"claim-progressive.jpg",
       fixtures::withJpegFrameSize(
           fixtures::encodeAndUnload(fixtures::toBitmap24(picture), FIF_JPEG, JPEG_PROGRESSIVE), 40000, 40000)},
      {"claim-arithmetic.jpg", fixtures::encodeArithmeticJpeg(fixtures::flat(64, 64, 9, 99, 199), true)},
      {"claim.iff", fixtures::iffClaim(40000, 40000, 64)},
      {"claim.mng", fixtures::mngClaim(40000, 40000, 64)},
      {"claim.j2k", fixtures::j2kClaim(40000, 40000, 64)},
      {"claim.exr", fixtures::exrClaim(40000, 40000, 64)},
      {"claim.tif", fixtures::greyTiff(40000, 40000, 40000, 0)},
      {"cut-strips.tif", fixtures::greyTiff(16, 16, 4, 2)},
      {"cut-lzw.gif", fixtures::gifWithLzwCut(gif)},
      {"cut-half.jpg", fixtures::Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2))},
      {"rle8-delta.bmp", fixtures::rle8BmpWithDelta(64, 64, &unused)},
  };
  for (const auto& claim : claims) {
    if (claim.second.empty() || !fixtures::writeFile(folder + "/seed-" + claim.first, claim.second)) {
      std::fprintf(stderr, "could not write %s into %s\n", claim.first.c_str(), folder.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d seeds written to %s\n", written, folder.c_str());
  return 0;
}
