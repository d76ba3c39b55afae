// The owner of one operating-system resource (a descriptor, a handle), shared
// by both platforms' sources: moved, never copied, closed when it goes.
//
// `Traits` gives the resource's type, the value that means none and the
// close, which must keep the thread's error state (errno, and the last Win32
// error), so that cleanup on a failure path does not hide the error:
//
//   struct Traits {
//     using Type = ...;
//     static Type None();
//     static void Close(Type resource);
//   };
#ifndef MXUNIT_SRC_PLATFORM_OWNED_H_
#define MXUNIT_SRC_PLATFORM_OWNED_H_

namespace MorvexUNIT::platform {

template <class Traits>
class Owned {
 public:
  using Type = typename Traits::Type;

  Owned() = default;
  explicit Owned(Type resource) : m_resource(resource) {}
  Owned(Owned&& other) noexcept : m_resource(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  Type get() const { return m_resource; }
  explicit operator bool() const { return m_resource != Traits::None(); }
  // Gives the resource up without closing it.
  Type release() {
    const Type resource = m_resource;
    m_resource = Traits::None();
    return resource;
  }
  // Closes the resource held, if any, and holds `resource`.
  void reset(Type resource = Traits::None()) {
    if (m_resource != Traits::None()) Traits::Close(m_resource);
    m_resource = resource;
  }

 private:
  Type m_resource = Traits::None();
};

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_OWNED_H_
