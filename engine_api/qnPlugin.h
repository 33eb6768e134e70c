// qnPlugin: base of every plug-in object. The engine loads a plug-in library,
// calls its exported createPlugin, and from then on drives the object only
// through these virtual operations; their order is the contract.
#pragma once

#include <cstddef>
#include <new>

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnKma.h"

namespace Quarnel_nsp {

class QN_API qnPlugin {
 public:
  enum { NAME_SIZE = 256, DESCRIPTION_SIZE = 1024, BUILD_INFO_SIZE = 256, AUTHOR_SIZE = 32 };

  // Identity block, filled by the plug-in's constructor; read by the engine.
  int m_type;  // QN_PLUGIN_TYPE
  char m_name[NAME_SIZE];
  char m_description[DESCRIPTION_SIZE];
  char m_buildInfo[BUILD_INFO_SIZE];
  int m_info1;
  int m_info2;
  int m_info3;
  char m_author[AUTHOR_SIZE];

  // Plug-in objects live in qnKma blocks: createPlugin constructs them in
  // place and the engine's delete hands the block back. A plain new takes its
  // block from qnKma too, so that the same delete fits every object however
  // it was made. The allocating forms do not throw: without memory the
  // new-expression gives null and no constructor runs. The placement forms
  // keep construction into a given block available under this class's own
  // operator new.
  static void* operator new(size_t size) noexcept { return qnKma::heap_alloc(size, "qnPlugin", __LINE__); }
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return qnKma::heap_alloc(size, "qnPlugin", __LINE__);
  }
  static void* operator new(size_t, void* block) noexcept { return block; }
  static void operator delete(void* block) noexcept {
    qnKma::_set_next_free("qnPlugin", __LINE__);
    qnKma::heap_free(block);
  }
  // Called only when a constructor throws during the matching new.
  static void operator delete(void* block, const std::nothrow_t&) noexcept {
    qnKma::_set_next_free("qnPlugin", __LINE__);
    qnKma::heap_free(block);
  }
  static void operator delete(void*, void*) noexcept {}

  virtual ~qnPlugin();
  virtual QN_RETURN_CODE startup() = 0;
  virtual QN_RETURN_CODE shutdown() = 0;

  // Places the engine keeps for later use; a plug-in keeps their number,
  // order and these defaults.
  virtual void reservedOp1(int, int) {}
  virtual void reservedOp2(int, int) {}
  virtual void reservedOp3(int, int) {}
  virtual void reservedOp4(int, int) {}
  virtual void reservedOp5(int, int) {}
  virtual void reservedOp6(int, int) {}
  virtual void reservedOp7(int, int) {}
  virtual void reservedOp8(int, int) {}
  virtual void reservedOp9(int, int) {}
  virtual void reservedOp10(int, int) {}
  virtual void reservedOp11(int, int, int, int, int) {}
  virtual void reservedOp12(int, int, int, int, int) {}
  virtual int reservedOp13(int) { return 0; }
  virtual int reservedOp14(int) { return 0; }
  virtual int reservedOp15(int) { return 0; }
  virtual int reservedOp16(int) { return 0; }
  virtual int reservedOp17() { return 0; }

 protected:
  qnPlugin();

 private:
  qnPlugin(const qnPlugin&) = delete;
  qnPlugin& operator=(const qnPlugin&) = delete;
};

}  // namespace Quarnel_nsp
