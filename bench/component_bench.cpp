// The log components against spdlog: a million short formatted messages (a
// number and a short string, one line each) into a file, through CMXLogMsg
// and CMXLogFile and through a single-threaded spdlog file sink with the
// pattern "%v". Also the cost of creating the components through the
// registry and of the creation handshake alone.
#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "mxunit/component.h"

namespace {

using namespace MorvexUNIT;

constexpr int kMessages = 1'000'000;

std::filesystem::path BenchFile(const char* name) { return std::filesystem::temp_directory_path() / name; }

MXString Wide(const std::filesystem::path& path) {
  const std::u16string units = path.u16string();
  return MXString(units.begin(), units.end());
}

// The registry with the built-in components, for the life of the program.
struct Registered {
  Registered() {
    MXCoInitialize();
    RegisterMXUnitLibFactory();
  }
  ~Registered() { MXCoUninitialize(); }
};
const Registered g_registered;

template <typename Interface>
Interface* Create(const GUID& clsid) {
  void* p = nullptr;
  if (MXCreateInstance(LIBID_MXUnitLib, nullptr, clsid, &p) != S_OK) std::abort();
  return static_cast<Interface*>(p);
}

// Each iteration writes a million messages into a new file and closes it.
void BM_MXLogMsgToLogFile(benchmark::State& state) {
  const std::filesystem::path path = BenchFile("mxunit-bench.log");
  const MXString wide = Wide(path);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    IMXLogIn* msg = Create<IMXLogIn>(IID_IMXLogMsg);
    IMXLogFile* file = Create<IMXLogFile>(IID_IMXLogFile);
    if (file->Open(wide.c_str()) != 0) std::abort();
    msg->SetLogOut(file);
    state.ResumeTiming();
    for (int i = 0; i < kMessages; ++i) msg->Print(MXTEXT("%d %s\n"), i, MXTEXT("message"));
    file->Close();
    state.PauseTiming();
    file->Release();
    msg->Release();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["bytes/message"] = static_cast<double>(std::filesystem::file_size(path)) / kMessages;
  std::filesystem::remove(path);
}
BENCHMARK(BM_MXLogMsgToLogFile)->Unit(benchmark::kMillisecond);

void BM_SpdlogToBasicFileSink(benchmark::State& state) {
  const std::filesystem::path path = BenchFile("mxunit-bench-spdlog.log");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    auto logger = std::make_unique<spdlog::logger>(
        "bench", std::make_shared<spdlog::sinks::basic_file_sink_st>(path.string(), true));
    logger->set_pattern("%v");
    state.ResumeTiming();
    for (int i = 0; i < kMessages; ++i) logger->info("{} {}", i, "message");
    logger->flush();
    state.PauseTiming();
    logger.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["bytes/message"] = static_cast<double>(std::filesystem::file_size(path)) / kMessages;
  std::filesystem::remove(path);
}
BENCHMARK(BM_SpdlogToBasicFileSink)->Unit(benchmark::kMillisecond);

// The formatting side alone: an output that discards what it is handed.
class Discard : public CMXUnknown, public IMXLogOut {
 public:
  Discard() : CMXUnknown(nullptr) {}
  MXUNIT_DELEGATING_UNKNOWN
  void STDMETHODCALLTYPE Write(const MXWCHAR* text, UINT count) override {
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(count);
  }
};

void BM_MXLogMsgFormatOnly(benchmark::State& state) {
  IMXLogIn* msg = Create<IMXLogIn>(IID_IMXLogMsg);
  Discard* out = new Discard;
  out->NonDelegatingAddRef();
  msg->SetLogOut(out);
  int i = 0;
  for (auto _ : state) msg->Print(MXTEXT("%d %s\n"), ++i, MXTEXT("message"));
  state.SetItemsProcessed(state.iterations());
  msg->Release();
  out->Release();
}
BENCHMARK(BM_MXLogMsgFormatOnly);

void BM_CreateInstance(benchmark::State& state, const GUID& clsid) {
  for (auto _ : state) {
    IUnknown* object = Create<IUnknown>(clsid);
    benchmark::DoNotOptimize(object);
    object->Release();
  }
}
BENCHMARK_CAPTURE(BM_CreateInstance, IMXLogMsg, IID_IMXLogMsg);
BENCHMARK_CAPTURE(BM_CreateInstance, IMXLogFile, IID_IMXLogFile);

void BM_MXCreateLogFile(benchmark::State& state) {
  for (auto _ : state) {
    void* p = nullptr;
    MXCreateLogFile(&p);
    benchmark::DoNotOptimize(p);
    static_cast<IMXLogFile*>(p)->Release();
  }
}
BENCHMARK(BM_MXCreateLogFile);

// The handshake alone, on an object kept alive by one reference of its own:
// AddRef, query, Release, and the release of the reference handed out.
void BM_CreationHandshake(benchmark::State& state) {
  CMXLogMsg* object = new CMXLogMsg(nullptr);
  object->NonDelegatingAddRef();
  for (auto _ : state) {
    void* p = nullptr;
    object->NonDelegatingAddRef();
    object->NonDelegatingQueryInterface(IID_IMXLogMsg, &p);
    object->NonDelegatingRelease();
    benchmark::DoNotOptimize(p);
    static_cast<IMXLogIn*>(p)->Release();
  }
  object->NonDelegatingRelease();
}
BENCHMARK(BM_CreationHandshake);

}  // namespace

BENCHMARK_MAIN();
