/*
 * A singly linked list of caller-owned pointers that grows at either end in constant time; its
 * nodes come from qnKma, and clearing frees the nodes but not the data.
 */
#include "qnLinkedList.h"

#include "qnKma.h"

namespace Quarnel_nsp {

qnLinkedList::qnLinkedList() : m_pHead(nullptr), m_pTail(nullptr), m_numNodes(0) {}

qnLinkedList::~qnLinkedList() { clear(); }

bool qnLinkedList::insert(void* data) {
  auto* node = static_cast<qnLinkedListNode*>(qnKma::heap_alloc(sizeof(qnLinkedListNode), "qnLinkedList", __LINE__));
  if (!node) return false;
  node->m_pData = data;
  node->m_pNext = m_pHead;
  m_pHead = node;
  // In an empty list the first node is also the tail, which addNode() relies on.
  if (!m_pTail) m_pTail = node;
  ++m_numNodes;
  return true;
}

bool qnLinkedList::addNode(void* data) {
  auto* node = static_cast<qnLinkedListNode*>(qnKma::heap_alloc(sizeof(qnLinkedListNode), "qnLinkedList", __LINE__));
  if (!node) return false;
  node->m_pData = data;
  // The new node's next pointer is already null because heap_alloc returns zeroed memory.
  if (m_pTail) m_pTail->m_pNext = node;
  else m_pHead = node;
  m_pTail = node;
  ++m_numNodes;
  return true;
}

void qnLinkedList::clear() {
  qnLinkedListNode* node = m_pHead;
  while (node) {
    // Read before the free, since the node is gone afterwards.
    qnLinkedListNode* next = node->m_pNext;
    qnKma::_set_next_free("qnLinkedList", __LINE__);
    qnKma::heap_free(node);
    node = next;
  }
  m_pHead = nullptr;
  m_pTail = nullptr;
  m_numNodes = 0;
}

void qnLinkedList::eraseList() { clear(); }

}  // namespace Quarnel_nsp
