// Configuration documents against the peers a user would pick instead: the
// same generated files loaded and saved with mxunit, SimpleIni (its wide
// document, UTF-8 and multi-key on), inih (into an unordered_map, and with a
// callback that stores nothing) and Boost.PropertyTree's INI reader and
// writer (on the shapes it can read), next to the floor of reading a file
// and decoding it to UTF-16. After the runs a summary prints the throughput
// ratios and the memory a loaded document holds, mxunit against SimpleIni.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <ini.h>
#include <malloc.h>
#include <unistd.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "mxunit/config.h"
#include "platform/text.h"

// ---- heap accounting ---------------------------------------------------------
// While g_counting is set, every operator new of the process (the library's
// included) is counted by the usable size of its block, so that the memory a
// document holds is the difference before and after building it. The timed
// runs leave it off.
namespace {
bool g_counting = false;
std::ptrdiff_t g_heapNow = 0;
std::ptrdiff_t g_heapPeak = 0;

void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr && g_counting) {
    g_heapNow += static_cast<std::ptrdiff_t>(malloc_usable_size(block));
    if (g_heapNow > g_heapPeak) g_heapPeak = g_heapNow;
  }
  return block;
}

// Not inlined into operator delete, where GCC would take the free() of a
// block from operator new for a mismatch.
[[gnu::noinline]] void Free(void* block) {
  if (block == nullptr) return;
  if (g_counting) g_heapNow -= static_cast<std::ptrdiff_t>(malloc_usable_size(block));
  std::free(block);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

namespace {

using MorvexUNIT::CMXCfg;
using MorvexUNIT::MXString;

// ---- the files -----------------------------------------------------------------

struct Shape {
  const char* name;
  int sections;
  int keys;    // per section
  int values;  // per key: repeated key lines
  bool comments;
  bool nonAscii;
  bool boostReads;  // Boost refuses repeated keys
};

const Shape kShapes[] = {
    {"20k_sections", 20000, 10, 1, false, false, true}, {"10k_keys", 20, 10000, 1, false, false, true},
    {"multi_values", 2000, 5, 10, false, false, false}, {"comments", 20000, 10, 1, true, false, true},
    {"non_ascii", 20000, 10, 1, false, true, true},     {"tiny", 10, 9, 1, false, false, true},
};

std::string g_folder;

std::string FilePath(const Shape& shape, const char* suffix = "") {
  return g_folder + "/" + shape.name + suffix + ".cfg";
}

MXString Wide(const std::string& narrow) { return MXString(narrow.begin(), narrow.end()); }

// The file of a shape, in the form the library's writer gives.
std::string Generate(const Shape& shape) {
  std::string text = ";cfg file created by tovrelin 2007.\r\n";
  for (int s = 0; s < shape.sections; ++s) {
    if (shape.comments) text += "; settings of group " + std::to_string(s) + "\r\n";
    text += "[section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < shape.keys; ++k) {
      if (shape.comments && k % 3 == 0) text += "; what key " + std::to_string(k) + " means\r\n";
      for (int v = 0; v < shape.values; ++v) {
        text += "  key" + std::to_string(k) + "=";
        text += shape.nonAscii ? "Gr\xC3\xBC\xC3\x9F"
                                 "e aus K\xC3\xB6ln \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x98\x95 "
                               : "value number ";
        text += std::to_string(s * 31 + k * 7 + v) + "\r\n";
      }
    }
  }
  return text + "[END]";
}

std::size_t g_sizes[sizeof kShapes / sizeof kShapes[0]];

std::size_t SizeOf(const Shape& shape) { return g_sizes[&shape - kShapes]; }

// ---- the peers -------------------------------------------------------------------

void ConfigureInih() {
  static char prefixes[] = ";/";
  ini_allow_multiline = false;
  ini_allow_inline_comments = false;
  ini_start_comment_prefixes = prefixes;
  ini_use_stack = false;
  ini_allow_realloc = true;
  ini_max_line = 1 << 20;
}

// inih into a map, the way its C++ INIReader keeps values: "section=name"
// keys, repeated values joined with a line break.
using InihMap = std::unordered_map<std::string, std::string>;

int StoreInih(void* user, const char* section, const char* name, const char* value) {
  auto& map = *static_cast<InihMap*>(user);
  auto [entry, added] = map.try_emplace(std::string(section) + "=" + name, value);
  if (!added) (entry->second += '\n') += value;
  return 1;
}

int CountInih(void* user, const char*, const char*, const char*) {
  ++*static_cast<std::size_t*>(user);
  return 1;
}

std::unique_ptr<CSimpleIniW> LoadSimpleIni(const std::string& path) {
  auto ini = std::make_unique<CSimpleIniW>(true, true, false);
  if (ini->LoadFile(path.c_str()) < 0) std::abort();
  return ini;
}

std::unique_ptr<CMXCfg> LoadMxunit(const std::string& path) {
  auto cfg = std::make_unique<CMXCfg>();
  if (cfg->Load(Wide(path).c_str()) != 0) std::abort();
  return cfg;
}

// The floor: the file read whole and decoded into one UTF-16 buffer.
void ReadAndDecode(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  std::unique_ptr<char[]> bytes(new char[size]);
  if (std::fread(bytes.get(), 1, size, file) != static_cast<std::size_t>(size)) std::abort();
  std::fclose(file);
  std::unique_ptr<MXWCHAR[]> text(new MXWCHAR[size + 1]);
  const std::ptrdiff_t n = MorvexUNIT::platform::AnsiToWide(bytes.get(), size, text.get());
  text[n] = 0;
  benchmark::DoNotOptimize(text.get());
}

struct Loader {
  const char* name;
  bool needsBoost;
  void (*run)(const std::string& path);
};

const Loader kLoaders[] = {
    {"mxunit", false, [](const std::string& path) { benchmark::DoNotOptimize(LoadMxunit(path)->Size()); }},
    {"SimpleIni", false, [](const std::string& path) { benchmark::DoNotOptimize(LoadSimpleIni(path).get()); }},
    {"inih_map", false,
     [](const std::string& path) {
       InihMap map;
       if (ini_parse(path.c_str(), StoreInih, &map) != 0) std::abort();
       benchmark::DoNotOptimize(map.size());
     }},
    {"inih_bare", false,
     [](const std::string& path) {
       std::size_t calls = 0;
       if (ini_parse(path.c_str(), CountInih, &calls) != 0) std::abort();
       benchmark::DoNotOptimize(calls);
     }},
    {"boost", true,
     [](const std::string& path) {
       boost::property_tree::ptree tree;
       boost::property_tree::read_ini(path, tree);
       benchmark::DoNotOptimize(tree.size());
     }},
    {"floor", false, ReadAndDecode},
};

// A saver loads its document once, then writes it on every call.
struct Saver {
  const char* name;
  bool needsBoost;
  std::function<void()> (*prepare)(const std::string& from, const std::string& to);
};

const Saver kSavers[] = {
    {"mxunit", false,
     [](const std::string& from, const std::string& to) -> std::function<void()> {
       std::shared_ptr<CMXCfg> cfg = LoadMxunit(from);
       return [cfg, path = Wide(to)] {
         if (cfg->Save(path.c_str()) != 0) std::abort();
       };
     }},
    {"SimpleIni", false,
     [](const std::string& from, const std::string& to) -> std::function<void()> {
       std::shared_ptr<CSimpleIniW> ini = LoadSimpleIni(from);
       return [ini, to] {
         if (ini->SaveFile(to.c_str(), false) < 0) std::abort();
       };
     }},
    {"boost", true,
     [](const std::string& from, const std::string& to) -> std::function<void()> {
       auto tree = std::make_shared<boost::property_tree::ptree>();
       boost::property_tree::read_ini(from, *tree);
       return [tree, to] { boost::property_tree::write_ini(to, *tree); };
     }},
};

// ---- the summary -----------------------------------------------------------------

// Keeps the throughput of every run (MB/s by benchmark name) while the
// console reporter prints as usual.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end()) rates[run.run_name.function_name] = bytes->second.value / 1e6;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

struct Memory {
  std::ptrdiff_t held;  // bytes the loaded document holds
  std::ptrdiff_t peak;  // the most the load had at one time
};

template <typename Load>
Memory Measure(Load load) {
  g_counting = true;
  g_heapNow = g_heapPeak = 0;
  auto document = load();
  const Memory memory = {g_heapNow, g_heapPeak};
  document.reset();
  g_counting = false;
  return memory;
}

void PrintSummary(const Recorder& recorder) {
  auto rate = [&](const std::string& name) {
    auto found = recorder.rates.find(name);
    return found == recorder.rates.end() ? 0.0 : found->second;
  };
  auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : 0.0; };
  std::printf(
      "\nthroughput in MB/s and ratios (mxunit / peer); goals: load >= 2.5x SimpleIni and > inih_map,\n"
      "save >= 3x SimpleIni and > boost\n");
  std::printf("%-13s %8s %9s %8s %9s %7s %7s | %7s %7s %7s | %8s %8s %8s | %8s %8s\n", "shape", "load", "SimpleIni",
              "inih_map", "inih_bare", "boost", "floor", "vs SI", "vs map", "vs bare", "save", "SI", "boost", "vs SI",
              "vs boost");
  for (const Shape& shape : kShapes) {
    const std::string load = std::string("load/") + shape.name + "/", save = std::string("save/") + shape.name + "/";
    const double mine = rate(load + "mxunit"), saved = rate(save + "mxunit");
    std::printf(
        "%-13s %8.1f %9.1f %8.1f %9.1f %7.1f %7.1f | %6.2fx %6.2fx %6.2fx | %8.1f %8.1f %8.1f | %7.2fx %7.2fx\n",
        shape.name, mine, rate(load + "SimpleIni"), rate(load + "inih_map"), rate(load + "inih_bare"),
        rate(load + "boost"), rate(load + "floor"), ratio(mine, rate(load + "SimpleIni")),
        ratio(mine, rate(load + "inih_map")), ratio(mine, rate(load + "inih_bare")), saved, rate(save + "SimpleIni"),
        rate(save + "boost"), ratio(saved, rate(save + "SimpleIni")), ratio(saved, rate(save + "boost")));
  }
  std::printf(
      "\nmemory of a loaded document in kB, held afterwards (peak during the load); goal: held <= 2x SimpleIni\n");
  std::printf("%-13s %8s %20s %20s %7s\n", "shape", "file", "mxunit", "SimpleIni", "ratio");
  for (const Shape& shape : kShapes) {
    const std::string path = FilePath(shape);
    const Memory mine = Measure([&] { return LoadMxunit(path); });
    const Memory peer = Measure([&] { return LoadSimpleIni(path); });
    std::printf("%-13s %8.0f %9.0f (%8.0f) %9.0f (%8.0f) %6.2fx\n", shape.name, SizeOf(shape) / 1e3, mine.held / 1e3,
                mine.peak / 1e3, peer.held / 1e3, peer.peak / 1e3,
                ratio(static_cast<double>(mine.held), static_cast<double>(peer.held)));
  }
}

void Register() {
  for (const Shape& shape : kShapes) {
    const std::string path = FilePath(shape);
    const double minTime = shape.sections * shape.keys < 1000 ? 0.1 : 0.3;
    for (const Loader& loader : kLoaders) {
      if (loader.needsBoost && !shape.boostReads) continue;
      benchmark::RegisterBenchmark((std::string("load/") + shape.name + "/" + loader.name).c_str(),
                                   [&loader, &shape, path](benchmark::State& state) {
                                     for (auto _ : state) loader.run(path);
                                     state.SetBytesProcessed(state.iterations() * SizeOf(shape));
                                   })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(minTime);
    }
    for (const Saver& saver : kSavers) {
      if (saver.needsBoost && !shape.boostReads) continue;
      benchmark::RegisterBenchmark((std::string("save/") + shape.name + "/" + saver.name).c_str(),
                                   [&saver, &shape, path](benchmark::State& state) {
                                     const std::function<void()> save =
                                         saver.prepare(path, FilePath(shape, (std::string(".") + saver.name).c_str()));
                                     for (auto _ : state) save();
                                     state.SetBytesProcessed(state.iterations() * SizeOf(shape));
                                   })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(minTime);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/config_bench.XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  g_folder = folder;
  for (const Shape& shape : kShapes) {
    const std::string text = Generate(shape);
    g_sizes[&shape - kShapes] = text.size();
    std::ofstream(FilePath(shape), std::ios::binary) << text;
  }
  ConfigureInih();
  Register();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  PrintSummary(recorder);
  benchmark::Shutdown();

  std::system(("rm -rf '" + g_folder + "'").c_str());
  return 0;
}
