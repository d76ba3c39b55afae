// list_example: keeps a to-do list in a CMXList, reorders it by position and
// frees it with a release function.
#include <cstdio>
#include <string>

#include "mxunit/object.h"

using MorvexUNIT::CMXList;

int main() {
  CMXList list;
  for (const char* task : {"write the tests", "build the DLL", "ship it"}) list.push_back(new std::string(task));
  list.add(new std::string("read the docs"), list.first());  // insert at the front
  list.swap(list.at(1), list.at(2));                         // build first, then test

  int index = 0;
  for (__MXUINT_POSITION* pos = list.first(); pos != nullptr; pos = list.next(pos)) {
    std::printf("%d. %s\n", ++index, static_cast<std::string*>(list.get(pos))->c_str());
  }
  list.free([](void* data) { delete static_cast<std::string*>(data); });
  return 0;
}
