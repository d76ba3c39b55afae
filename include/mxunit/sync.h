// mxunit/sync.h - byte buffer, locks, events and the event sink.
#ifndef MXUNIT_SYNC_H_
#define MXUNIT_SYNC_H_

#include "mxunit/object.h"

namespace MorvexUNIT {}  // namespace MorvexUNIT

#endif  // MXUNIT_SYNC_H_
