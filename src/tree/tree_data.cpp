// CMXTree: the payload, attribute object, user data and flags of a node, and
// the check operations on one node or a whole subtree.
#include "tree/walk.h"

namespace MorvexUNIT {

// Manages what a node carries, under differing ownership. The payload is taken over without an
// AddRef and released when replaced or when the node is destroyed, while the attribute object is
// reference-counted: the node holds one reference and QueryAttribute gives the caller another.
// Flag changes are stored first and then reported to the parent's NotifyReflect, which updates the
// check counts above.
void CMXTree::SetNode(CMXNode* const payload) {
  if (m_payload != nullptr) static_cast<IMXAttribute*>(m_payload)->Release();
  m_payload = payload;
}

// Hands the payload back without releasing it; the caller now holds the node's reference.
CMXNode* CMXTree::DetachNode() {
  CMXNode* payload = m_payload;
  m_payload = nullptr;
  return payload;
}

const MXWCHAR* CMXTree::GetUuid() const { return m_payload != nullptr ? m_payload->GetUuid() : nullptr; }

void CMXTree::SetAttribute(IMXAttribute* attribute) {
  // AddRef comes before Release, so that setting the same object again cannot drop its last
  // reference.
  if (attribute != nullptr) attribute->AddRef();
  if (m_attribute != nullptr) m_attribute->Release();
  m_attribute = attribute;
}

LONG CMXTree::QueryAttribute(IMXAttribute** out) {
  if (m_attribute == nullptr || out == nullptr) return -1;
  m_attribute->AddRef();
  *out = m_attribute;
  return 0;
}

int CMXTree::AddAttribute(unsigned int id, void* a, void* b) {
  return static_cast<IMXAttribute*>(m_payload)->AddAttribute(id, a, b);
}

void* CMXTree::GetAttribute(unsigned int id, void* a) {
  return static_cast<IMXAttribute*>(m_payload)->GetAttribute(id, a);
}

int CMXTree::DelAttribute(unsigned int id) { return static_cast<IMXAttribute*>(m_payload)->DelAttribute(id); }

void CMXTree::SetUsrData(void* data, void (*release)(void*)) {
  // Setting the same pointer again does not release the data; only the release function is
  // replaced.
  if (m_userData != nullptr && m_release != nullptr && data != m_userData) m_release(m_userData);
  m_userData = data;
  m_release = release;
}

void CMXTree::SetFlags(int flags) {
  const int old = m_flags;
  m_flags = flags & 0xFFFF;
  if (m_parent != nullptr) {
    m_parent->NotifyReflect(static_cast<unsigned int>(old), static_cast<unsigned int>(flags), this);
  }
}

void CMXTree::SetFlags(int bits, bool on) {
  const int old = m_flags;
  m_flags = on ? old | bits : old & ~bits;
  if (m_parent != nullptr) {
    m_parent->NotifyReflect(static_cast<unsigned int>(old), static_cast<unsigned int>(m_flags), this);
  }
}

void CMXTree::CheckSelfNode(int state) {
  switch (state) {
    case MXCHECK_TOGGLE:
      SetFlags(MXFLAG_CHECKED, (m_flags & MXFLAG_CHECKED) == 0);
      break;
    case MXCHECK_ON:
      SetFlags(MXFLAG_CHECKED, true);
      break;
    case MXCHECK_OFF:
      SetFlags(MXFLAG_CHECKED, false);
      break;
    default:
      break;
  }
}

void CMXTree::CheckNode(int state) {
  if (state != MXCHECK_TOGGLE && state != MXCHECK_ON && state != MXCHECK_OFF) return;
  // Each node reports to its parent as it changes, this one included, so nodes above the subtree
  // may flip as well.
  for (CMXTree* node = this; node != nullptr; node = tree::PreOrderNext(this, node, true)) node->CheckSelfNode(state);
}

}  // namespace MorvexUNIT
