// Writes the fuzzer's starting corpus: one small picture of every format and
// pixel layout the loaders handle, drawn and encoded here.
#include <cstdio>
#include <string>

#include "image_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  int written = 0;
  for (const fixtures::Sample& sample : fixtures::standardSamples(16, 12)) {
    if (sample.bytes.empty() || !fixtures::writeFile(folder + "/seed-" + sample.name, sample.bytes)) {
      std::fprintf(stderr, "could not write %s into %s\n", sample.name.c_str(), folder.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d seeds written to %s\n", written, folder.c_str());
  return 0;
}
