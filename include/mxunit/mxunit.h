// mxunit/mxunit.h - the whole public interface of the library in one include.
#ifndef MXUNIT_MXUNIT_H_
#define MXUNIT_MXUNIT_H_

#include "mxunit/component.h"
#include "mxunit/config.h"
#include "mxunit/convert.h"
#include "mxunit/object.h"
#include "mxunit/sync.h"
#include "mxunit/tree.h"
#include "mxunit/types.h"

#endif  // MXUNIT_MXUNIT_H_
