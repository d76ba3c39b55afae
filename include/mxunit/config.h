// mxunit/config.h - configuration documents: sections, keys, value lines, reader and writer.
#ifndef MXUNIT_CONFIG_H_
#define MXUNIT_CONFIG_H_

#include "mxunit/object.h"

namespace MorvexUNIT {}  // namespace MorvexUNIT

#endif  // MXUNIT_CONFIG_H_
