// The export pattern of mxunit.dll in the Microsoft ABI: a class exported
// with dllexport, and plain cdecl functions named in the module-definition
// file (probe.def) as well as marked dllexport. Clean under /W4 /WX.
#if defined(PROBE_BUILDING)
#define PROBE_API __declspec(dllexport)
#else
#define PROBE_API __declspec(dllimport)
#endif

class PROBE_API ProbeCounter {
 public:
  explicit ProbeCounter(int start) : m_count(start) {}
  int Next() { return ++m_count; }

 private:
  int m_count;
};

extern "C" {
PROBE_API int ProbeAdd(int a, int b) { return a + b; }
PROBE_API int ProbeCount(int start) { return ProbeCounter(start).Next(); }
}
