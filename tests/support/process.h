// Programs run by the tests as child processes, in MorvexUNIT::test: each
// runs with its standard output and error going to files, and is waited
// for with a bound. POSIX spawns it (process_posix.cpp); Windows creates it
// with a command line quoted as CommandLineToArgvW splits it
// (process_win.cpp). No GoogleTest here.
#ifndef MXUNIT_TESTS_SUPPORT_PROCESS_H_
#define MXUNIT_TESTS_SUPPORT_PROCESS_H_

#include <chrono>
#include <string>
#include <vector>

namespace MorvexUNIT::test {

// What RunProgram gives when the program did not end by itself: it could
// not be started, was stopped at the bound, or ended by a signal.
constexpr int kNoExitCode = -1;

// Runs `program` with `args` (UTF-8), its standard output written to the
// file `out` and its standard error to `err` (created or cut; an empty
// name throws it away), its standard input empty. Returns its exit code,
// or kNoExitCode; a program still running after `bound` is stopped.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& out,
               const std::string& err, std::chrono::milliseconds bound = std::chrono::seconds(20));

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_PROCESS_H_
