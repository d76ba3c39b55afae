// Configuration documents against the peers a user would pick instead: the
// same generated files loaded, destroyed and saved with mxunit, SimpleIni
// (its wide document, UTF-8 and multi-key on), inih (into maps of sections,
// keys and value lists, and with a callback that stores nothing) and
// Boost.PropertyTree's INI reader and writer (on the shapes it can read),
// next to the floor of reading a file and decoding it to UTF-16. Loads are
// timed without the destruction of what they built, which is a case of its
// own. After the runs a summary prints the ratios and the memory a loaded
// document holds, against SimpleIni, the inih maps and the layout floor of
// the document's objects.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <ini.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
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

#include "config/grammar.h"
#include "config/internal.h"  // the text of a comment, for the layout floor
#include "mxunit/config.h"
#include "platform/text.h"

// ---- heap accounting ---------------------------------------------------------
// While g_counting is set, every operator new of the process (the library's
// included, aligned forms too) is counted by the usable size of its block, so
// that the memory a document holds is the difference before and after
// building it. The timed runs leave it off.
namespace {
bool g_counting = false;
std::ptrdiff_t g_heapNow = 0;
std::ptrdiff_t g_heapPeak = 0;

void Count(void* block) {
  if (block != nullptr && g_counting) {
    g_heapNow += static_cast<std::ptrdiff_t>(malloc_usable_size(block));
    if (g_heapNow > g_heapPeak) g_heapPeak = g_heapNow;
  }
}

void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  Count(block);
  return block;
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  const auto alignment = static_cast<std::size_t>(align);
  void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  Count(block);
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
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* block = AllocateAligned(size, align)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Free(block); }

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
  using MorvexUNIT::config::kHeader;
  std::string text(kHeader, kHeader + MorvexUNIT::config::kHeaderLength);  // ASCII: a byte a unit
  text += "\r\n";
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

// inih's results kept the way a user would keep them: the values of each key
// of each section, one entry per key line. The section of the previous call
// is remembered, so a line costs one key lookup and one value.
using InihKeys = std::unordered_map<std::string, std::vector<std::string>>;
struct InihDocument {
  std::unordered_map<std::string, InihKeys> sections;
  std::string lastName;
  InihKeys* last = nullptr;
};

int StoreInih(void* user, const char* section, const char* name, const char* value) {
  auto& document = *static_cast<InihDocument*>(user);
  if (document.last == nullptr || document.lastName != section) {
    document.lastName = section;
    document.last = &document.sections[document.lastName];
  }
  (*document.last)[name].emplace_back(value);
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

std::unique_ptr<InihDocument> LoadInih(const std::string& path) {
  auto document = std::make_unique<InihDocument>();
  if (ini_parse(path.c_str(), StoreInih, document.get()) != 0) std::abort();
  return document;
}

// The floor: the file read whole and decoded into one UTF-16 buffer.
std::unique_ptr<MXWCHAR[]> ReadAndDecode(const std::string& path) {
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
  return text;
}

// What a loader made, of whatever type, destroyed when the last copy goes.
using Document = std::shared_ptr<void>;

struct Loader {
  const char* name;
  bool needsBoost;
  bool builds;  // it makes a document whose destruction is worth timing
  Document (*load)(const std::string& path);
};

const Loader kLoaders[] = {
    {"mxunit", false, true, [](const std::string& path) -> Document { return LoadMxunit(path); }},
    {"SimpleIni", false, true, [](const std::string& path) -> Document { return LoadSimpleIni(path); }},
    {"inih_map", false, true, [](const std::string& path) -> Document { return LoadInih(path); }},
    {"inih_bare", false, false,
     [](const std::string& path) -> Document {
       std::size_t calls = 0;
       if (ini_parse(path.c_str(), CountInih, &calls) != 0) std::abort();
       benchmark::DoNotOptimize(calls);
       return nullptr;
     }},
    {"boost", true, true,
     [](const std::string& path) -> Document {
       auto tree = std::make_shared<boost::property_tree::ptree>();
       boost::property_tree::read_ini(path, *tree);
       return tree;
     }},
    {"floor", false, false,
     [](const std::string& path) -> Document { return std::shared_ptr<MXWCHAR[]>(ReadAndDecode(path)); }},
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

// ---- timing --------------------------------------------------------------------
// Every loader is timed alike: an iteration builds a batch of documents on
// the clock and destroys them off it; the destruction cases build off the
// clock and destroy on it. Small files are loaded in batches so that each
// timed stretch is long enough to measure.

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBatchBytes = 1 << 20;

int BatchOf(const Shape& shape) { return static_cast<int>(std::max<std::size_t>(1, kBatchBytes / SizeOf(shape))); }

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void TimeLoads(benchmark::State& state, const Loader& loader, const std::string& path, int batch) {
  std::vector<Document> documents(batch);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (Document& document : documents) document = loader.load(path);
    state.SetIterationTime(Seconds(start, Clock::now()));
    for (Document& document : documents) document.reset();
  }
}

void TimeDestruction(benchmark::State& state, const Loader& loader, const std::string& path, int batch) {
  std::vector<Document> documents(batch);
  for (auto _ : state) {
    for (Document& document : documents) document = loader.load(path);
    const Clock::time_point start = Clock::now();
    for (Document& document : documents) document.reset();
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
}

// ---- the summary -----------------------------------------------------------------

// Keeps the throughput (MB/s) and the time of one document (ms) of every run,
// by benchmark name, while the console reporter prints as usual. With
// --benchmark_repetitions the median of the repetitions is kept.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0)) continue;
      auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end()) rates[run.run_name.function_name] = bytes->second.value / 1e6;
      auto batch = run.counters.find("batch");
      if (batch != run.counters.end() && batch->second.value > 0)
        perDocument[run.run_name.function_name] = run.GetAdjustedRealTime() / batch->second.value;  // ms
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
  std::map<std::string, double> perDocument;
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

// The layout floor of a document: the fixed sizes of its objects (sections,
// keys and value lines, each with its list node, their name records and
// comments) plus the text of values and comments that does not fit in a
// string's inline buffer, with its terminator.
std::size_t LayoutFloor(CMXCfg& document) {
  using namespace MorvexUNIT;
  constexpr std::size_t kListNode = 3 * sizeof(void*);
  const std::size_t inlineUnits = MXString().capacity();
  auto text = [inlineUnits](const MXString& s) {
    return s.size() > inlineUnits ? (s.size() + 1) * sizeof(MXWCHAR) : 0;
  };
  auto comment = [&](const CMXComment* c) {
    return c == nullptr ? 0 : sizeof(CMXComment) + text(CMXComment::Access::Text(*c));
  };
  std::size_t bytes = sizeof(CMXCfg);
  for (__MXUINT_POSITION* s = document.First(); s != nullptr; s = document.Next(s)) {
    CMXKey* section = document.At(s);
    bytes += kListNode + sizeof(CMXKey) + sizeof(CMXKeyValue) + comment(section->LHCommmentPtr());
    for (__MXUINT_POSITION* k = section->First(); k != nullptr; k = section->Next(k)) {
      CMXKeyChild* key = section->At(k);
      bytes += kListNode + sizeof(CMXKeyChild) + sizeof(CMXKeyValue);
      for (__MXUINT_POSITION* l = key->First(); l != nullptr; l = key->Next(l)) {
        CMXLine* line = key->At(l);
        bytes += kListNode + sizeof(CMXLine) + text(*line->LHString()) + comment(line->LHCommmentPtr());
      }
    }
  }
  return bytes;
}

void PrintSummary(const Recorder& recorder) {
  auto find = [](const std::map<std::string, double>& values, const std::string& name) {
    auto found = values.find(name);
    return found == values.end() ? 0.0 : found->second;
  };
  auto rate = [&](const std::string& name) { return find(recorder.rates, name); };
  auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : 0.0; };
  std::printf(
      "\nload throughput in MB/s and ratios (mxunit / peer); goals: >= 2.5x SimpleIni (1.5x tiny), > inih_map\n");
  std::printf("%-13s %8s %9s %8s %9s %7s %7s | %7s %7s %7s %7s\n", "shape", "mxunit", "SimpleIni", "inih_map",
              "inih_bare", "boost", "floor", "vs SI", "vs map", "vs bare", "vs boost");
  for (const Shape& shape : kShapes) {
    const std::string load = std::string("load/") + shape.name + "/";
    const double mine = rate(load + "mxunit");
    std::printf("%-13s %8.1f %9.1f %8.1f %9.1f %7.1f %7.1f | %6.2fx %6.2fx %6.2fx %6.2fx\n", shape.name, mine,
                rate(load + "SimpleIni"), rate(load + "inih_map"), rate(load + "inih_bare"), rate(load + "boost"),
                rate(load + "floor"), ratio(mine, rate(load + "SimpleIni")), ratio(mine, rate(load + "inih_map")),
                ratio(mine, rate(load + "inih_bare")), ratio(mine, rate(load + "boost")));
  }
  std::printf("\ndestruction of a loaded document: mxunit in ms, peers in MB/s of file and ratios (mxunit / peer)\n");
  std::printf("%-13s %8s %8s %9s %8s %7s | %7s %7s %7s\n", "shape", "mxunit", "ms", "SimpleIni", "inih_map", "boost",
              "vs SI", "vs map", "vs boost");
  for (const Shape& shape : kShapes) {
    const std::string destroy = std::string("destroy/") + shape.name + "/";
    const double mine = rate(destroy + "mxunit");
    std::printf("%-13s %8.1f %8.3f %9.1f %8.1f %7.1f | %6.2fx %6.2fx %6.2fx\n", shape.name, mine,
                find(recorder.perDocument, destroy + "mxunit"), rate(destroy + "SimpleIni"), rate(destroy + "inih_map"),
                rate(destroy + "boost"), ratio(mine, rate(destroy + "SimpleIni")),
                ratio(mine, rate(destroy + "inih_map")), ratio(mine, rate(destroy + "boost")));
  }
  std::printf("\nsave throughput in MB/s and ratios (mxunit / peer); goals: >= 3x SimpleIni, > boost\n");
  std::printf("%-13s %8s %9s %7s | %7s %8s\n", "shape", "mxunit", "SimpleIni", "boost", "vs SI", "vs boost");
  for (const Shape& shape : kShapes) {
    const std::string save = std::string("save/") + shape.name + "/";
    const double mine = rate(save + "mxunit");
    std::printf("%-13s %8.1f %9.1f %7.1f | %6.2fx %7.2fx\n", shape.name, mine, rate(save + "SimpleIni"),
                rate(save + "boost"), ratio(mine, rate(save + "SimpleIni")), ratio(mine, rate(save + "boost")));
  }
  std::printf(
      "\nmemory of a loaded document in kB, held afterwards (peak during the load), and its layout floor;\n"
      "goals: held <= 2.25x SimpleIni, <= 1.15x the floor\n");
  std::printf("%-13s %8s %20s %20s %20s %8s | %7s %7s %7s %7s\n", "shape", "file", "mxunit", "SimpleIni", "inih_map",
              "floor", "vs SI", "vs map", "vs floor", "peak/fl");
  for (const Shape& shape : kShapes) {
    const std::string path = FilePath(shape);
    const Memory mine = Measure([&] { return LoadMxunit(path); });
    const Memory peer = Measure([&] { return LoadSimpleIni(path); });
    const Memory map = Measure([&] { return LoadInih(path); });
    const auto floor = static_cast<double>(LayoutFloor(*LoadMxunit(path)));
    const auto held = static_cast<double>(mine.held);
    std::printf("%-13s %8.0f %9.0f (%8.0f) %9.0f (%8.0f) %9.0f (%8.0f) %8.0f | %6.2fx %6.2fx %7.2fx %6.2fx\n",
                shape.name, SizeOf(shape) / 1e3, held / 1e3, mine.peak / 1e3, peer.held / 1e3, peer.peak / 1e3,
                map.held / 1e3, map.peak / 1e3, floor / 1e3, ratio(held, static_cast<double>(peer.held)),
                ratio(held, static_cast<double>(map.held)), ratio(held, floor), ratio(mine.peak, floor));
  }
}

void Register() {
  for (const Shape& shape : kShapes) {
    const std::string path = FilePath(shape);
    const double minTime = shape.sections * shape.keys < 1000 ? 0.1 : 0.3;
    const int batch = BatchOf(shape);
    auto add = [&](const std::string& name, auto run) {
      benchmark::RegisterBenchmark(name.c_str(),
                                   [run, &shape, batch](benchmark::State& state) {
                                     run(state);
                                     state.SetBytesProcessed(state.iterations() * batch * SizeOf(shape));
                                     state.counters["batch"] = batch;  // documents per iteration
                                   })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->MinTime(minTime);
    };
    for (const Loader& loader : kLoaders) {
      if (loader.needsBoost && !shape.boostReads) continue;
      const std::string suffix = std::string(shape.name) + "/" + loader.name;
      add("load/" + suffix, [&loader, path, batch](benchmark::State& state) { TimeLoads(state, loader, path, batch); });
      if (!loader.builds) continue;
      add("destroy/" + suffix,
          [&loader, path, batch](benchmark::State& state) { TimeDestruction(state, loader, path, batch); });
    }
    for (const Saver& saver : kSavers) {
      if (saver.needsBoost && !shape.boostReads) continue;
      const std::string to = FilePath(shape, (std::string(".") + saver.name).c_str());
      add(std::string("save/") + shape.name + "/" + saver.name, [&saver, path, to, batch](benchmark::State& state) {
        const std::function<void()> save = saver.prepare(path, to);
        for (auto _ : state) {
          const Clock::time_point start = Clock::now();
          for (int i = 0; i < batch; ++i) save();
          state.SetIterationTime(Seconds(start, Clock::now()));
        }
      });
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
