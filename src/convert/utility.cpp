// Rectangle and number utilities: layout rectangles, rotation, rounding, the
// digit test and the directory of a loaded module.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "mxunit/convert.h"
#include "platform/modulepath.h"

namespace {

constexpr LONG kMarker = 65535;

// 32-bit signed sums that wrap around instead of overflowing.
LONG Add(LONG a, LONG b) { return static_cast<LONG>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)); }
LONG Subtract(LONG a, LONG b) {
  return static_cast<LONG>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// An edge from a size: 0 reaches the container's edge, a negative size lies
// inside it, a positive one is counted from the start.
LONG Edge(LONG start, LONG size, LONG extent) {
  if (size == 0) return extent;
  return size < 0 ? Add(extent, size) : Add(start, size);
}

// A position: the marker centres, a negative one counts back from the end.
LONG Position(LONG position, LONG size, LONG extent) {
  if (position == kMarker) position = Subtract(extent, size) / 2;
  return position < 0 ? Add(position, extent) : position;
}

// `value` truncated toward zero, saturated to the int range (not NaN).
int SaturatingTruncate(double value) {
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

extern "C" {

RECT RecalcuRect(int width, int height, const RECT* layout, const RECT* reference) {
  if (layout == nullptr) return RECT{0, 0, 0, 0};
  RECT r = *layout;
  if (reference != nullptr) {
    if (r.right == kMarker) r.right = Subtract(reference->right, reference->left);
    if (r.bottom == kMarker) r.bottom = Subtract(reference->bottom, reference->top);
  }
  r.left = Position(r.left, r.right, width);
  r.top = Position(r.top, r.bottom, height);
  r.right = Edge(r.left, r.right, width);
  r.bottom = Edge(r.top, r.bottom, height);
  return r;
}

RECT RecalcuRectOffset(int width, int height, const RECT* layout, int dx, int dy, const RECT* reference) {
  RECT r = RecalcuRect(width, height, layout, reference);
  r.left = Add(r.left, dx);
  r.right = Add(r.right, dx);
  r.top = Add(r.top, dy);
  r.bottom = Add(r.bottom, dy);
  return r;
}

void RotateRect(RECT* rect) {
  if (rect == nullptr) return;
  *rect = RECT{rect->top, rect->left, rect->bottom, rect->right};
}

int FloatToInt(float value, int places) {
  if (std::isnan(value)) return 0;
  std::int32_t scale = 1;
  for (int i = std::min(places, 9); i > 0; --i) scale *= 10;
  // The product in single precision; the store rounds away any wider
  // precision the floating-point unit computes in.
  volatile float product = static_cast<float>(scale) * value;
  const double remainder = std::fmod(std::trunc(static_cast<double>(product)), scale);
  const int whole = SaturatingTruncate(value);
  return remainder >= 5 && whole != INT_MAX ? whole + 1 : whole;
}

bool IsDigit(const MXWCHAR* text, int count) {
  if (text == nullptr || count < 1) return false;
  return std::all_of(text, text + count, [](MXWCHAR c) { return c >= '0' && c <= '9'; });
}

MXWCHAR* GetDirectory(HMODULE module, MXWCHAR* buffer, DWORD* capacity) {
  if (buffer == nullptr || capacity == nullptr || *capacity == 0) return buffer;
  std::size_t length = 0;
  try {
    MorvexUNIT::MXString path;
    if (MorvexUNIT::platform::ModuleFilePath(module, path)) {
      const std::size_t separator = path.rfind(MorvexUNIT::platform::kPathSeparator);
      length = separator == MorvexUNIT::MXString::npos ? path.size() : separator + 1;
      if (length >= *capacity) length = 0;  // no room for the NUL
      std::copy(path.data(), path.data() + length, buffer);
    }
  } catch (const std::bad_alloc&) {
    length = 0;
  }
  buffer[length] = 0;
  return buffer;
}

}  // extern "C"
