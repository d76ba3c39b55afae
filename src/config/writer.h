// The writer's internal entry: CMXCfg::Save, for callers inside the library
// and its tools that know which file they mean to write over (mxcfg saves
// only over the file it read).
#ifndef MXUNIT_SRC_CONFIG_WRITER_H_
#define MXUNIT_SRC_CONFIG_WRITER_H_

#include "mxunit/config.h"
#include "platform/savefile.h"

namespace MorvexUNIT::config {

// CMXCfg::Save of `doc` to `path` with `callback`; with `expected`, -1 with
// errno platform::kFileReplaced, and nothing written, when the path does not
// name that file (or, when it says there was none, names one) when the save
// begins or when it commits.
int Save(CMXCfg& doc, const MXWCHAR* path, CMXCfg::WriteCallback callback, const platform::FileIdentity* expected);

}  // namespace MorvexUNIT::config

#endif  // MXUNIT_SRC_CONFIG_WRITER_H_
