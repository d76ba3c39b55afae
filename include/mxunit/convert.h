// mxunit/convert.h - text and value conversion: token parser, converters, hex text, rectangles.
#ifndef MXUNIT_CONVERT_H_
#define MXUNIT_CONVERT_H_

#include "mxunit/object.h"

namespace MorvexUNIT {}  // namespace MorvexUNIT

#endif  // MXUNIT_CONVERT_H_
