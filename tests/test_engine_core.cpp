// Engine core services that need no GL: allocator accounting, traces, last
// error, lists and the small helpers.
#include <gtest/gtest.h>


#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qnError.h"
#include "qnKma.h"
#include "qnLinkedList.h"
#include "qnTraceMgr.h"
#include "qnUtils.h"
#include "scratch_dir.h"
#include "trace_capture.h"

using namespace Quarnel_nsp;

// The counters cover the whole process, so the test compares them with their values at the start
// instead of with zero.
TEST(Kma, BlocksAreZeroFilledAlignedAndCounted) {
  const long before = qnKma::getLiveBlockCount();
  const size_t bytesBefore = qnKma::getLiveByteCount();
  std::vector<void*> blocks;
  for (size_t size : {1u, 8u, 100u, 4096u}) {
    auto* block = static_cast<unsigned char*>(qnKma::heap_alloc(size, "test", __LINE__));
    ASSERT_NE(block, nullptr);
    // Alignment for max_align_t lets a block hold any ordinary type.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << "byte " << i << " of " << size;
    // Writes over the full requested size, so the test also uses every byte it was promised.
    std::memset(block, 0xAB, size);
    blocks.push_back(block);
  }
  EXPECT_EQ(qnKma::getLiveBlockCount(), before + 4);
  // Bytes are counted as requested, without headers or rounding: 1 + 8 + 100 + 4096 = 4205 more
  // than before.
  EXPECT_EQ(qnKma::getLiveByteCount(), bytesBefore + 1 + 8 + 100 + 4096);
  for (void* block : blocks) {
    // Records the place that the next heap_free reports, so it is called before each free.
    qnKma::_set_next_free("test", __LINE__);
    qnKma::heap_free(block);
  }
  EXPECT_EQ(qnKma::getLiveBlockCount(), before);
  EXPECT_EQ(qnKma::getLiveByteCount(), bytesBefore);
}

// A bad free must leave the live count alone and only write an error trace.
TEST(Kma, ForeignAndDoubleFreesAreReportedNotApplied) {
  TraceCapture traces;
  const long before = qnKma::getLiveBlockCount();
  void* block = qnKma::heap_alloc(16, "test", 1);
  qnKma::_set_next_free("test", 2);
  qnKma::heap_free(block);
  qnKma::_set_next_free("test", 3);
  qnKma::heap_free(block);  // already given back
  int onStack = 0;
  qnKma::heap_free(&onStack);
  qnKma::heap_free(nullptr);  // ignored silently
  EXPECT_EQ(qnKma::getLiveBlockCount(), before);
  // The second free and the stack address give one error each; the null pointer gives none.
  EXPECT_EQ(traces.count(QN_TRACE_LEVEL_ERROR), 2);
  EXPECT_TRUE(traces.contains("freed at [test:3] is not a live block"));
  char address[64];
  // The expected address is formatted through an integer, because the output of %p differs between
  // platforms and may already carry a 0x.
  std::snprintf(address, sizeof(address), "block 0x%llx freed",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
  EXPECT_TRUE(traces.contains(address)) << "the address once, with one 0x";
  EXPECT_FALSE(traces.contains("0x0x"));
}

TEST(Kma, FailAfterReachesTheOutOfMemoryPath) {
  // One more allocation succeeds and the following ones fail, until -1 switches the limit off.
  qnKma::setFailAfter(1);
  void* first = qnKma::heap_alloc(8, "test", 1);
  void* second = qnKma::heap_alloc(8, "test", 2);
  // The limit is shared by the whole process, so it is lifted before anything else can allocate.
  qnKma::setFailAfter(-1);
  void* third = qnKma::heap_alloc(8, "test", 3);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  qnKma::heap_free(first);
  qnKma::heap_free(third);
}

TEST(Kma, LiveBlocksAreListedWithTheirOrigin) {
  TraceCapture traces;
  void* block = qnKma::heap_alloc(24, "unit_x", 77);
  const long listed = qnKma::traceLiveBlocks(QN_TRACE_LEVEL_DEBUG);
  // Blocks from elsewhere in the process may be live too, so only a minimum is certain; the trace
  // text identifies this one.
  EXPECT_GE(listed, 1);
  EXPECT_TRUE(traces.contains("live block of 24 bytes from [unit_x:77]"));
  qnKma::heap_free(block);
}

// Sends one line at each of four levels with the limit at WARNING. The listener must receive all
// four, the log file only the first two.
TEST(TraceMgr, LevelFiltersOutputButListenersSeeEveryLine) {
  const std::string folder = qn_test::makeScratchDir("qn_trace_");
  ASSERT_FALSE(folder.empty());
  const std::string pathText = folder + "/trace.log";
  const char* path = pathText.c_str();

  qnTraceMgr* trace = qnTraceMgr::getInstance();
  // The trace manager is a single shared object, so its level is put back for the tests that
  // follow.
  const int oldLevel = trace->getTraceLevel();
  TraceCapture traces;
  trace->setEchoToStderr(false);
  ASSERT_TRUE(trace->openLogFile(path));
  trace->setTraceLevel(QN_TRACE_LEVEL_WARNING);
  trace->logTrace(QN_TRACE_LEVEL_ERROR, "error %d", 1);
  trace->logTrace(QN_TRACE_LEVEL_WARNING, "warning %s", "two");
  trace->logTrace(QN_TRACE_LEVEL_INFO, "info 3");
  trace->logTrace(QN_TRACE_LEVEL_DEBUG, "debug 4");
  // Closing flushes the file before it is read back below.
  trace->closeLogFile();
  trace->setTraceLevel(oldLevel);
  trace->setEchoToStderr(true);

  EXPECT_EQ(traces.lines.size(), 4u);
  std::ifstream file(path);
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "[ERROR] error 1\n[WARNING] warning two\n");
  // The file goes first, because only an empty folder can be removed.
  std::remove(path);
  std::remove(folder.c_str());
  EXPECT_FALSE(trace->openLogFile("/nonexistent-dir/x.log"));
}

// The text is 5002 characters with its brackets and must arrive as one line, neither cut nor
// split.
TEST(TraceMgr, LongMessagesArriveWhole) {
  TraceCapture traces;
  const std::string longText(5000, 'x');
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_DEBUG, "<%s>", longText.c_str());
  ASSERT_EQ(traces.lines.size(), 1u);
  EXPECT_EQ(traces.lines[0].text, "<" + longText + ">");
}

TEST(Error, KeepsTheLastCodeAndACutDescription) {
  qnError* error = qnError::getInstance();
  error->setCode(12);
  error->setDescription("qnRendererOpenGL: could not create rendering context [%d].", 7);
  char text[qnError::DESCRIPTION_SIZE];
  EXPECT_EQ(error->getCode(), 12);
  EXPECT_STREQ(error->getDescription(text, sizeof(text)), "qnRendererOpenGL: could not create rendering context [7].");

  const std::string longText(3000, 'y');
  error->setDescription("%s", longText.c_str());
  // The buffer is filled up to its terminator. This expectation holds while DESCRIPTION_SIZE is at
  // most 3001, as the text has 3000 characters.
  EXPECT_EQ(std::strlen(error->getDescription(text, sizeof(text))), sizeof(text) - 1);
  char small[5];
  // The caller's size limits the copy too: five bytes hold four characters and the terminator.
  EXPECT_STREQ(error->getDescription(small, sizeof(small)), "yyyy");
  error->clear();
  EXPECT_EQ(error->getCode(), 0);
}

// insert puts a node at the head and addNode at the tail, so inserting b, then a, then adding c
// walks as 1, 2, 3.
TEST(LinkedList, InsertAddWalkAndEraseWithoutTouchingData) {
  const long before = qnKma::getLiveBlockCount();
  int a = 1, b = 2, c = 3;
  {
    qnLinkedList list;
    EXPECT_EQ(list.m_pHead, nullptr);
    ASSERT_TRUE(list.insert(&b));
    ASSERT_TRUE(list.insert(&a));
    ASSERT_TRUE(list.addNode(&c));
    EXPECT_EQ(list.m_numNodes, 3);
    std::vector<int> walked;
    for (qnLinkedListNode* node = list.m_pHead; node; node = node->m_pNext) walked.push_back(*static_cast<int*>(node->m_pData));
    EXPECT_EQ(walked, (std::vector<int>{1, 2, 3}));
    // Each node costs one allocator block; the data pointers add none, as they point at the test's
    // own variables.
    EXPECT_EQ(qnKma::getLiveBlockCount(), before + 3);
    list.eraseList();
    EXPECT_EQ(list.m_numNodes, 0);
    EXPECT_EQ(list.m_pHead, nullptr);
    EXPECT_EQ(qnKma::getLiveBlockCount(), before);
    ASSERT_TRUE(list.addNode(&a));  // usable again; the destructor frees the node
  }
  EXPECT_EQ(qnKma::getLiveBlockCount(), before);
  // The values are unchanged after both the erase and the destructor, which free nodes and leave
  // the data to its owner.
  EXPECT_EQ(a + b + c, 6);
}

TEST(LinkedList, AllocationFailureLeavesTheListIntact) {
  qnLinkedList list;
  int a = 1;
  ASSERT_TRUE(list.insert(&a));
  // With a limit of 0 the very next allocation fails, so both ways of adding a node meet the
  // failure.
  qnKma::setFailAfter(0);
  EXPECT_FALSE(list.insert(&a));
  EXPECT_FALSE(list.addNode(&a));
  qnKma::setFailAfter(-1);
  // Neither failed call may count a node; the one inserted earlier remains.
  EXPECT_EQ(list.m_numNodes, 1);
}

// Zero and negative numbers give 0 from both functions, and a power of two is its own nearest
// smaller power: 256 stays 256, as does the result for 302. The largest int must give 1 << 30, the
// highest power an int can hold.
TEST(Utils, PowersOfTwo) {
  struct Case { int n, isPow2, smaller; };
  const Case cases[] = {{-4, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 0, 2}, {255, 0, 128},
                        {256, 1, 256}, {302, 0, 256}, {1 << 30, 1, 1 << 30}, {0x7FFFFFFF, 0, 1 << 30}};
  for (const Case& c : cases) {
    EXPECT_EQ(qnUtils::IsPowerOf2(c.n), c.isPow2) << c.n;
    EXPECT_EQ(qnUtils::GetNearestSmallerPowerOf2(c.n), c.smaller) << c.n;
  }
}

// The extension follows the last dot of the last path part, so a dot in a folder name does not
// count. A trailing dot gives an empty string, which differs from the null returned when there is
// no dot or no name.
TEST(Utils, FilenameExtension) {
  struct Case { const char* name; const char* ext; };
  const Case cases[] = {{"photo.jpg", "jpg"}, {"shot.xyz.jpg", "jpg"}, {"shot", nullptr}, {"dir.v2/readme", nullptr},
                        {"dir.v2/a.PNG", "PNG"}, {"trailing.", ""}, {"", nullptr}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    const char* ext = qnUtils::GetFilenameExtension(c.name);
    if (!c.ext) EXPECT_EQ(ext, nullptr) << (c.name ? c.name : "(null)");
    else EXPECT_STREQ(ext, c.ext) << c.name;
  }
}
