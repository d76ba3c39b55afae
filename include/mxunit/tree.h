// mxunit/tree.h - the tree model: payload objects and tree nodes with counts and check states.
#ifndef MXUNIT_TREE_H_
#define MXUNIT_TREE_H_

#include "mxunit/object.h"

namespace MorvexUNIT {}  // namespace MorvexUNIT

#endif  // MXUNIT_TREE_H_
