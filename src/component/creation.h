// What the components share: the creation handshake of the registry and
// MXCreateLogFile, and the answer to a query for a component's interface.
#ifndef MXUNIT_SRC_COMPONENT_CREATION_H_
#define MXUNIT_SRC_COMPONENT_CREATION_H_

#include "mxunit/object.h"

namespace MorvexUNIT::component {

// Hands the new, unreferenced, non-aggregated `object` to the caller: takes a
// reference, queries `iid` into *ppv and gives the reference back. Returns
// the query's result; on success *ppv holds the only reference, otherwise
// the object has destroyed itself. Should the query throw, the object is
// released all the same and the exception propagates.
HRESULT HandOver(CMXUnknown* object, const GUID& iid, void** ppv);

// Answers a query with `face`: stores it in *ppv (not null) and takes the
// reference through the face's own AddRef, which lands on the owner.
template <typename Interface>
HRESULT Answer(Interface* face, void** ppv) {
  *ppv = face;
  face->AddRef();
  return S_OK;
}

}  // namespace MorvexUNIT::component

#endif  // MXUNIT_SRC_COMPONENT_CREATION_H_
