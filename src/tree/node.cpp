// CMXNode: the payload base of tree nodes, its default ordering and its
// IMXAttribute face.
#include "mxunit/tree.h"

namespace MorvexUNIT {

CMXNode::CMXNode() : CMXUnknown(nullptr), m_type(MXNODE_LEAF) {}

CMXNode::~CMXNode() = default;

HRESULT STDMETHODCALLTYPE CMXNode::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IMXAttribute) {
    IMXAttribute* face = this;
    *ppv = face;
    face->AddRef();
    return S_OK;
  }
  return CMXUnknown::NonDelegatingQueryInterface(riid, ppv);
}

int CMXNode::Compare(CMXNode* other) {
  const bool mine = m_type == MXNODE_GROUP;
  const bool theirs = other->m_type == MXNODE_GROUP;
  if (mine == theirs) return 0;
  return mine ? -1 : 1;
}

int CMXNode::OnCommandItem(CMXTree*, unsigned int, void*) { return -1; }

}  // namespace MorvexUNIT
