// mxunit/component.h - the factory registry and the log components.
#ifndef MXUNIT_COMPONENT_H_
#define MXUNIT_COMPONENT_H_

#include "mxunit/object.h"

namespace MorvexUNIT {}  // namespace MorvexUNIT

#endif  // MXUNIT_COMPONENT_H_
