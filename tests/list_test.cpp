// CMXList: index and position access, insertion, removal, swap and free.
#include <gtest/gtest.h>

#include <vector>

#include "mxunit/object.h"

namespace MorvexUNIT {
namespace {

// Only the addresses serve, as distinct data pointers; the ints are never read.
int g_items[8];
void* Item(int i) { return &g_items[i]; }

// The data pointers from first to last, read by position, checked against
// the walk from last to first and against the count.
std::vector<void*> Contents(CMXList& list) {
  std::vector<void*> forward, backward;
  for (__MXUINT_POSITION* p = list.first(); p != nullptr; p = list.next(p)) forward.push_back(list.get(p));
  // Inserting at the front turns the backward walk into forward order, so nodes whose two links
  // disagree make the vectors differ.
  for (__MXUINT_POSITION* p = list.last(); p != nullptr; p = list.prev(p))
    backward.insert(backward.begin(), list.get(p));
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(static_cast<int>(forward.size()), list.size());
  return forward;
}

TEST(List, PushBackReturnsIndexesInTurn) {
  CMXList list;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.push_back(Item(i)), i);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.get(i), Item(i));
    EXPECT_EQ(list.get(list.at(i)), Item(i));
  }
  EXPECT_EQ(list.at(0), list.first());
  EXPECT_EQ(list.at(3), list.last());
  // The destructor leaves the chain in place, so the test empties the list itself; with null, no
  // function is called on the data.
  list.free(nullptr);
}

TEST(List, AddInsertsBeforeAPosition) {
  CMXList list;
  // Its address is no node of a list, so following it as a position would read unrelated memory.
  int dummy = 0;
  // An empty list ignores the position.
  EXPECT_EQ(list.add(Item(1), reinterpret_cast<__MXUINT_POSITION*>(&dummy)), 0);
  list.push_back(Item(2));
  list.push_back(Item(3));
  // Kept to check that an insertion at the front leaves the tail node as it was.
  __MXUINT_POSITION* last = list.last();
  EXPECT_EQ(list.add(Item(0), list.first()), 3);  // the count before, not the index
  EXPECT_EQ(list.get(list.first()), Item(0));
  EXPECT_EQ(list.last(), last);
  // The new node goes in front of the last one, so Item(4) ends up before Item(3).
  EXPECT_EQ(list.add(Item(4), list.last()), 4);
  EXPECT_EQ(Contents(list), (std::vector<void*>{Item(0), Item(1), Item(2), Item(4), Item(3)}));
  EXPECT_EQ(list.add(Item(5), nullptr), 5);  // append
  EXPECT_EQ(list.get(5), Item(5));
  list.free(nullptr);
}

TEST(List, OutOfRangeAndNullArgumentsChangeNothing) {
  CMXList list;
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.at(0), nullptr);
  list.push_back(Item(0));
  list.push_back(Item(1));
  // With two entries, 2 is the first index past the end.
  for (int index : {-1, 2, 100}) {
    EXPECT_EQ(list.at(index), nullptr);
    EXPECT_EQ(list.get(index), nullptr);
    EXPECT_EQ(list.remove(index), nullptr);
  }
  __MXUINT_POSITION* none = nullptr;
  EXPECT_EQ(list.get(none), nullptr);
  EXPECT_EQ(list.next(nullptr), nullptr);
  EXPECT_EQ(list.prev(nullptr), nullptr);
  EXPECT_EQ(list.remove(none), nullptr);
  // Null past either end is what stops the loops in Contents.
  EXPECT_EQ(list.next(list.last()), nullptr);
  EXPECT_EQ(list.prev(list.first()), nullptr);
  EXPECT_EQ(Contents(list), (std::vector<void*>{Item(0), Item(1)}));
  list.free(nullptr);
}

TEST(List, RemoveUnlinksAndReturnsTheData) {
  CMXList list;
  for (int i = 0; i < 5; ++i) list.push_back(Item(i));
  // A position names the node, not its index: after remove(1) the same node sits at index 2.
  __MXUINT_POSITION* kept = list.at(3);
  EXPECT_EQ(list.remove(1), Item(1));
  EXPECT_EQ(list.get(kept), Item(3));  // other positions stay valid
  EXPECT_EQ(list.remove(list.last()), Item(4));
  EXPECT_EQ(list.get(list.last()), Item(3));
  EXPECT_EQ(list.remove(list.first()), Item(0));
  EXPECT_EQ(Contents(list), (std::vector<void*>{Item(2), Item(3)}));
  // The literal 0 is an int, so this picks the overload by index, not a null position.
  EXPECT_EQ(list.remove(0), Item(2));
  // This is the last node left, so both ends must become null.
  EXPECT_EQ(list.remove(kept), Item(3));
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.last(), nullptr);
  EXPECT_EQ(list.push_back(Item(7)), 0);  // usable again
  list.free(nullptr);
}

TEST(List, SwapExchangesDataOnly) {
  CMXList list;
  list.push_back(Item(0));
  list.push_back(Item(1));
  __MXUINT_POSITION* a = list.first();
  __MXUINT_POSITION* b = list.last();
  EXPECT_EQ(list.swap(a, a), -1);
  EXPECT_EQ(list.swap(a, nullptr), -1);
  EXPECT_EQ(list.swap(nullptr, b), -1);
  EXPECT_EQ(list.swap(a, b), 0);
  // The nodes keep their places: a is still first but now leads to Item(1).
  EXPECT_EQ(list.first(), a);
  EXPECT_EQ(list.get(0), Item(1));
  EXPECT_EQ(list.get(1), Item(0));
  list.free(nullptr);
}

std::vector<void*> g_released;
// The function gets only the data pointer, so the calls are logged in a global, which has to be
// cleared before each use.
void Record(void* data) { g_released.push_back(data); }

TEST(List, FreeReleasesNonNullDataInOrder) {
  CMXList list;
  list.push_back(Item(0));
  list.push_back(nullptr);  // stored like any other pointer
  list.push_back(Item(2));
  EXPECT_EQ(list.size(), 3);
  EXPECT_EQ(list.get(1), nullptr);
  g_released.clear();
  list.free(&Record);
  EXPECT_EQ(g_released, (std::vector<void*>{Item(0), Item(2)}));
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.first(), nullptr);
  list.free(&Record);  // an empty list calls nothing
  EXPECT_EQ(g_released.size(), 2u);
}

TEST(List, DestructorCallsNothingOnTheData) {
  g_released.clear();
  CMXList owner;
  owner.push_back(Item(0));
  {
    CMXList copy(owner);  // shares the chain; its destructor releases nothing
    EXPECT_EQ(copy.size(), 1);
    EXPECT_EQ(copy.first(), owner.first());
    EXPECT_EQ(copy.last(), owner.last());
  }
  // Had the copy's destructor freed the shared chain, this would read a released node.
  EXPECT_EQ(owner.get(0), Item(0));
  CMXList assigned;
  EXPECT_EQ(&(assigned = owner), &assigned);
  EXPECT_EQ(assigned.at(0), owner.at(0));
  // One free serves both lists, since they share the chain: Record runs once, and assigned is not
  // used afterwards.
  owner.free(&Record);
  EXPECT_EQ(g_released, (std::vector<void*>{Item(0)}));
}

}  // namespace
}  // namespace MorvexUNIT
