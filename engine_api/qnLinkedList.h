// qnLinkedList: a singly linked list of data pointers. The list owns its
// nodes, never the data; callers walk it from m_pHead through m_pNext.
#pragma once

#include "qnConfig.h"

namespace Quarnel_nsp {

struct qnLinkedListNode {
  qnLinkedListNode* m_pNext;
  void* m_pData;
};

class QN_API qnLinkedList {
 public:
  qnLinkedList();
  ~qnLinkedList();

  // Adds an entry at the head. False when no node could be allocated.
  bool insert(void* data);
  // Adds an entry at the tail.
  bool addNode(void* data);

  // Both empty the list and release its nodes, leaving the data alone.
  void clear();
  void eraseList();

  qnLinkedListNode* getHead() const { return m_pHead; }
  int getNumNodes() const { return m_numNodes; }

  qnLinkedListNode* m_pHead;
  qnLinkedListNode* m_pTail;
  int m_numNodes;

 private:
  qnLinkedList(const qnLinkedList&) = delete;
  qnLinkedList& operator=(const qnLinkedList&) = delete;
};

}  // namespace Quarnel_nsp
