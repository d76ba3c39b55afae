// Texts embedded in a module: real module resources on Windows, exported
// data symbols elsewhere.
#ifndef MXUNIT_SRC_PLATFORM_RESOURCE_H_
#define MXUNIT_SRC_PLATFORM_RESOURCE_H_

#include <memory>

#include "mxunit/types.h"

namespace MorvexUNIT::platform {

// A writable copy of the UTF-16LE text of resource `id` (its low 16 bits) of
// type `type` (an ASCII identifier) in `module`: the units up to its first
// NUL or the end of its data, NUL-terminated. Null when the module is null,
// the resource is missing, cannot be loaded or gives no data, or the copy
// cannot be allocated.
//
// On Windows the resource is found with FindResourceW and friends. Elsewhere
// `module` is a dlopen handle and the resource is the exported data symbol
// "mxunit_res_<type>_<id>" (id in decimal), found with dlsym, whose bytes
// are the text in UTF-16LE ending with a NUL unit.
std::unique_ptr<MXWCHAR[]> LoadResourceText(HINSTANCE module, UINT id, const char* type) noexcept;

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_RESOURCE_H_
