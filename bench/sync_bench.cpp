// Buffers and synchronisation side by side with what a user would pick
// instead: CMXSerial against a std::vector<unsigned char> filled with memcpy
// (the floor), CMXEventSink::NotifyEvent against Boost.Signals2 with the same
// listeners, and an uncontended CMXLock against std::recursive_mutex.
#include <benchmark/benchmark.h>

#include <boost/signals2/signal.hpp>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "mxunit/sync.h"

namespace {

using namespace MorvexUNIT;

constexpr unsigned int kValues = 1000000;

// Appends a million 32-bit values, then reads them back. A new buffer each
// time includes the growth, and with it the allocator's and the kernel's
// page faults, which vary from run to run; a reused one (emptied, keeping its
// storage) measures the appends and reads alone.
template <typename Buffer>
void WriteRead(benchmark::State& state) {
  Buffer reused;
  for (auto _ : state) {
    Buffer fresh;
    Buffer& buffer = state.range(0) != 0 ? reused : fresh;
    buffer.Empty();
    for (unsigned int i = 0; i < kValues; ++i) buffer.Write(i);
    unsigned int sum = 0, value = 0;
    while (buffer.Read(value)) sum += value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

struct Serial {
  CMXSerial bytes;
  void Empty() { bytes.Resetwrite(); }
  void Write(unsigned int value) { bytes.WriteUInt32(value); }
  bool Read(unsigned int& value) { return bytes.ReadUInt32(value); }
};

// The floor: a byte vector and memcpy, in the host's byte order.
struct VectorMemcpy {
  std::vector<unsigned char> bytes;
  std::size_t read = 0;
  void Empty() {
    bytes.clear();
    read = 0;
  }
  void Write(unsigned int value) {
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }
  bool Read(unsigned int& value) {
    if (bytes.size() - read < sizeof value) return false;
    std::memcpy(&value, bytes.data() + read, sizeof value);
    read += sizeof value;
    return true;
  }
};

BENCHMARK_TEMPLATE(WriteRead, Serial)->ArgName("reused")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WriteRead, VectorMemcpy)->ArgName("reused")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The listener of both sinks: the work each call does is the same.
class Counter : public IMXEventSink {
 public:
  int STDMETHODCALLTYPE OnEvent(unsigned int code, unsigned int param1, LONG param2) override {
    total += code + param1 + static_cast<unsigned int>(param2);
    return 0;
  }
  unsigned int total = 0;
};

void BM_NotifyEvent(benchmark::State& state) {
  std::vector<Counter> listeners(static_cast<std::size_t>(state.range(0)));
  CMXEventSink sink;
  for (Counter& listener : listeners) sink.AddEvent(&listener);
  for (auto _ : state) sink.NotifyEvent(1, 2, 3);
  benchmark::DoNotOptimize(listeners.front().total);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NotifyEvent)->Arg(1)->Arg(10)->Arg(100);

void BM_Signals2(benchmark::State& state) {
  std::vector<Counter> listeners(static_cast<std::size_t>(state.range(0)));
  boost::signals2::signal<void(unsigned int, unsigned int, LONG)> signal;
  for (Counter& listener : listeners) {
    signal.connect(
        [&listener](unsigned int code, unsigned int param1, LONG param2) { listener.OnEvent(code, param1, param2); });
  }
  for (auto _ : state) signal(1, 2, 3);
  benchmark::DoNotOptimize(listeners.front().total);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Signals2)->Arg(1)->Arg(10)->Arg(100);

// One uncontended Lock and Unlock per iteration.
void BM_CMXLock(benchmark::State& state) {
  CMXLock lock;
  for (auto _ : state) {
    lock.Lock();
    lock.Unlock();
  }
}
BENCHMARK(BM_CMXLock);

// The same through the interface, as the event sink takes its lock.
void BM_CMXScopeLock(benchmark::State& state) {
  CMXLock lock;
  for (auto _ : state) CMXScopeLock guard(&lock);
}
BENCHMARK(BM_CMXScopeLock);

void BM_RecursiveMutex(benchmark::State& state) {
  std::recursive_mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}
BENCHMARK(BM_RecursiveMutex);

}  // namespace

BENCHMARK_MAIN();
