// The configuration text as the tests and fuzzers write it: the header line,
// taken from the grammar itself (config/grammar.h), as the bytes a file
// starts with. No GoogleTest here, so that the fuzz targets can use it too.
#ifndef MXUNIT_TESTS_SUPPORT_CONFIG_TEXT_H_
#define MXUNIT_TESTS_SUPPORT_CONFIG_TEXT_H_

#include <string>

#include "config/grammar.h"

namespace MorvexUNIT::test {

// The header line every file and resource starts with, without its line
// break. It is ASCII, so each unit is one byte of the file.
inline const std::string kHeader(config::kHeader, config::kHeader + config::kHeaderLength);

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_CONFIG_TEXT_H_
