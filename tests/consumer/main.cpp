// Uses the installed library through its umbrella header; exits 0 when the
// library answers as documented.
#include <mxunit/mxunit.h>

#include <cstdio>

int main() {
  MorvexUNIT::CMXList list;
  int values[] = {1, 2, 3};
  for (int& value : values) list.push_back(&value);
  const bool ok = list.size() == 3 && list.get(2) == &values[2];
  list.free(nullptr);
  std::puts(ok ? "consumer: ok" : "consumer: FAILED");
  return ok ? 0 : 1;
}
