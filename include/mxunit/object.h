// mxunit/object.h - the aggregatable object base and the position list.
//
// `CMXUnknown` is the base of every reference-counted object of the library:
// it owns the count and answers queries through its non-delegating face,
// while the `IUnknown` operations at the head of a derived class's interface
// (its delegating face) forward to the object's owner, which is the outer
// object of an aggregate or the object itself. `CMXRegisterFactory` pairs a
// class identifier with a create function. `CMXList` is the doubly linked
// list of untyped pointers on which the configuration containers are built.
#ifndef MXUNIT_OBJECT_H_
#define MXUNIT_OBJECT_H_

#include "mxunit/types.h"

// The position handle of CMXList: declared, never defined. A position is the
// address of a list node.
struct __MXUINT_POSITION;

namespace MorvexUNIT {

// The non-delegating face: declared exactly like IUnknown's three operations,
// in the same slots, so that a pointer to it is a usable IUnknown*.
struct IMXNonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const GUID& riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

 protected:
  ~IMXNonDelegatingUnknown() = default;
};

// Base of every reference-counted object. A derived class derives from
// CMXUnknown first and from exactly one interface (IUnknown or an interface
// derived from it) second, and implements that interface's IUnknown
// operations with MXUNIT_DELEGATING_UNKNOWN.
//
// The count starts at 0; the release that brings it to 0 deletes the object.
// Counts change atomically (acquire-release on the decrement), so references
// may be taken and released on any thread; the object is destroyed on the
// thread whose release reaches 0. Everything else is the derived class's
// concern.
class MXUNIT_API CMXUnknown : public IMXNonDelegatingUnknown {
 public:
  // The owner becomes `outer` when it is not null, otherwise this object seen
  // through its non-delegating face. The count starts at 0.
  explicit CMXUnknown(IUnknown* outer);

  // Copy both fields unchanged: a copy keeps the source's count, and the copy
  // of an object that is not aggregated has the source as its owner, so its
  // delegating calls reach the source.
  CMXUnknown(const CMXUnknown& other);
  CMXUnknown& operator=(const CMXUnknown& other);

  virtual ~CMXUnknown();

  // The object that receives every delegating call; never null.
  IUnknown* GetOwner() const { return m_owner; }

  // Null `ppv`: E_POINTER, no count changed. IID_IUnknown: the non-delegating
  // face in *ppv, one reference taken through NonDelegatingAddRef (an
  // override is honoured), S_OK. Anything else: *ppv null, E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;

  // Increment the count; returns the count read back after the change.
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;

  // Decrement the count; at 0 the object deletes itself and 0 is returned,
  // otherwise the count read back after the change.
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // The library's own access to the count; defined inside the library.
  struct Internal;

 protected:
  // The delegating face's implementation, shared by every derived class:
  // each passes the call to the owner unchanged.
  HRESULT DelegateQueryInterface(const GUID& riid, void** ppv) const;
  ULONG DelegateAddRef() const;
  ULONG DelegateRelease() const;

 private:
  IUnknown* m_owner;
  MXREFCOUNT m_refs;
};

// Implements the delegating face (QueryInterface, AddRef, Release) of a class
// derived from CMXUnknown and an interface. Place it in the class body.
#define MXUNIT_DELEGATING_UNKNOWN                                                                  \
  HRESULT STDMETHODCALLTYPE QueryInterface(const GUID& riid, void** ppv) override {                \
    return ::MorvexUNIT::CMXUnknown::DelegateQueryInterface(riid, ppv);                            \
  }                                                                                                \
  ULONG STDMETHODCALLTYPE AddRef() override { return ::MorvexUNIT::CMXUnknown::DelegateAddRef(); } \
  ULONG STDMETHODCALLTYPE Release() override { return ::MorvexUNIT::CMXUnknown::DelegateRelease(); }

// A factory record: a component's name, its class id and its create function.
// A plain record; the registry keeps its address only, so the record and what
// it points to must outlive their registration (static tables, in practice).
//
// Create functions build a new object with `outer` as its outer unknown (null
// means not aggregated) and count 0, set *result to S_OK and return it; when
// the object cannot be allocated they set E_OUTOFMEMORY and return null.
class MXUNIT_API CMXRegisterFactory {
 public:
  typedef CMXUnknown* (*CreateFunction)(IUnknown* outer, LONG* result);

  const MXWCHAR* name;    // for example "IMXLogMsg"; never read by the library
  const GUID* clsid;      // compared by its 16 bytes, never by address
  CreateFunction create;  // may be null

  // Null `result`: null, nothing else done. Null create function: null,
  // *result untouched. Otherwise what the create function returns for
  // (outer, result); the object has count 0.
  CMXUnknown* CreateInstance(IUnknown* outer, LONG* result) const;

  CMXRegisterFactory& operator=(const CMXRegisterFactory& other);
};

// A doubly linked list of untyped data pointers, addressed by zero-based
// index or by position. The list owns its nodes, never the data: `remove`
// and `free` release nodes, the destructor releases none, so an owner that
// holds elements calls `free` first.
//
// Copies share the source's chain of nodes (the three fields are copied).
// Once the chain is changed or freed through one of them, the other must not
// be used again. Positions passed to add, remove and swap must belong to this
// list. Index operations walk from the first node; position operations,
// size, first and last take constant time. Not safe for concurrent use.
class MXUNIT_API CMXList {
 public:
  CMXList();
  CMXList(const CMXList& other);
  CMXList& operator=(const CMXList& other);  // the old chain is not released
  virtual ~CMXList();

  // add(data, nullptr).
  int push_back(void* data);

  // Inserts `data` before `pos`, or at the end when `pos` is null (an empty
  // list ignores `pos`). Returns the count before the insertion (the new
  // index when appending), or -1 when no node could be allocated.
  int add(void* data, __MXUINT_POSITION* pos);

  // The position or data at `index`; null outside 0 .. size() - 1.
  __MXUINT_POSITION* at(int index);
  void* get(int index);

  // The data at `pos`; null for a null position.
  void* get(__MXUINT_POSITION* pos);

  __MXUINT_POSITION* first();  // null when empty
  __MXUINT_POSITION* last();   // null when empty

  // The neighbouring position; null at the ends and for a null position.
  __MXUINT_POSITION* next(__MXUINT_POSITION* const pos);
  __MXUINT_POSITION* prev(__MXUINT_POSITION* const pos);

  // Unlinks the element and returns its data, which is not released; null
  // (list unchanged) for an index outside the list or a null position.
  void* remove(int index);
  void* remove(__MXUINT_POSITION* pos);

  // Exchanges the data of two elements (the nodes stay in place). 0, or -1
  // when either position is null or both are the same.
  int swap(__MXUINT_POSITION* a, __MXUINT_POSITION* b);

  int size() const;

  // Removes every element, first to last, passing each non-null data pointer
  // to `release` when it is not null.
  void free(void (*release)(void*));

  // The library's own access to the nodes; defined inside the library.
  struct Internal;

 private:
  struct Node;

  static Node* FromPosition(__MXUINT_POSITION* pos);
  static __MXUINT_POSITION* ToPosition(Node* node);
  Node* nodeAt(int index) const;
  Node* PrevOf(Node* node) const;
  void* unlink(Node* node);

  int m_count;
  Node* m_first;
  Node* m_last;
};

}  // namespace MorvexUNIT

#endif  // MXUNIT_OBJECT_H_
