/* Checks that the processor's AVX2 gathers read the lanes they are given,
 * whichever vector register holds the indices (the SIB index field is 0-7;
 * in a gather 4 names ymm4, not "no index" as in an ordinary address).
 * Mesa's llvmpipe fetches texels with such gathers. Exit status 0 when every
 * gather is right or the processor has no AVX2 (then nothing uses them),
 * 1 when a gather read the wrong elements.
 * Built with -mavx2 but runs the gathers only after asking the processor. */
#include <cpuid.h>
#include <stdio.h>

static int table[64] __attribute__((aligned(32)));

/* One gather with the indices in ymm<R>, destination ymm<D>, mask ymm<M>. */
#define GATHER(R, D, M)                                                                              \
  static void gather_##R(const int* idx, int* out) {                                                 \
    __asm__ volatile("vmovdqu (%1), %%ymm" #R "\n\t"                                                 \
                     "vpcmpeqd %%ymm" #M ", %%ymm" #M ", %%ymm" #M "\n\t"                            \
                     "vpxor %%xmm" #D ", %%xmm" #D ", %%xmm" #D "\n\t"                               \
                     "vpgatherdd %%ymm" #M ", (%2, %%ymm" #R ", 4), %%ymm" #D "\n\t"                 \
                     "vmovdqu %%ymm" #D ", (%0)"                                                     \
                     :                                                                               \
                     : "r"(out), "r"(idx), "r"(table)                                                \
                     : "xmm" #R, "xmm" #D, "xmm" #M, "memory");                                      \
  }
GATHER(0, 1, 2)
GATHER(1, 0, 2)
GATHER(2, 0, 1)
GATHER(3, 0, 1)
GATHER(4, 0, 3)
GATHER(5, 0, 3)
GATHER(6, 0, 3)
GATHER(7, 0, 3)

static int has_avx2(void) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return 0;
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6) != 6) return 0; /* the system does not keep ymm state */
  if (__get_cpuid_max(0, 0) < 7) return 0;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
}

int main(void) {
  if (!has_avx2()) {
    printf("vsib_gather: no AVX2, so no gathers to check\n");
    return 0;
  }
  for (int i = 0; i < 64; ++i) table[i] = 1000 + i;
  static const int idx[8] = {3, 1, 4, 1, 5, 9, 2, 6};
  void (*const gathers[8])(const int*, int*) = {gather_0, gather_1, gather_2, gather_3,
                                                 gather_4, gather_5, gather_6, gather_7};
  int wrong = 0;
  for (int r = 0; r < 8; ++r) {
    int out[8];
    gathers[r](idx, out);
    int bad = 0;
    for (int i = 0; i < 8; ++i) bad |= out[i] != table[idx[i]];
    if (bad) {
      printf("vsib_gather: indices in ymm%d: read", r);
      for (int i = 0; i < 8; ++i) printf(" %d", out[i]);
      printf(", expected");
      for (int i = 0; i < 8; ++i) printf(" %d", table[idx[i]]);
      printf("\n");
      wrong = 1;
    }
  }
  printf("vsib_gather: %s\n", wrong ? "AVX2 gathers read wrong elements" : "AVX2 gathers right");
  return wrong;
}
