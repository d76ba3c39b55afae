// Configuration documents against the peers a user would pick instead: the
// same generated files loaded, looked up, destroyed and saved with mxunit,
// SimpleIni (its wide document, UTF-8 and multi-key on), inih (into maps of
// sections, keys and value lists, and with a callback that stores nothing),
// an unordered_map of unordered_maps of wide strings (for lookups) and
// Boost.PropertyTree's INI reader and writer (on the shapes it can read),
// next to floors: reading a file and decoding it to UTF-16, and writing,
// syncing and renaming the bytes a save writes. Loads are timed without the
// destruction of what they built, which is a case of its own. A small file
// is timed as users meet it: one load at a time (the heap warm), in batches
// (with the heap given back to the kernel between batches, and kept), and
// as the first load of a fresh process (spawned children of this program,
// the median of many). After the runs a summary prints the ratios against
// the goals and the memory a loaded document holds, against SimpleIni, the
// inih maps and the layout floor of the document's objects.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ini.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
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
    // The floor of a save that survives a crash: the bytes mxunit writes,
    // written to a new file beside the target, synced and renamed over it.
    {"floor", false,
     [](const std::string& from, const std::string& to) -> std::function<void()> {
       const std::string staged = to + ".staged";
       if (LoadMxunit(from)->Save(Wide(staged).c_str()) != 0) std::abort();
       std::ifstream in(staged, std::ios::binary);
       auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
       std::remove(staged.c_str());
       return [bytes, to, temporary = to + ".tmp"] {
         const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
         if (fd < 0 || write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size()) ||
             fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), to.c_str()) != 0) {
           std::abort();
         }
       };
     }},
};

// ---- lookups ---------------------------------------------------------------------
// A run of (section, key) lookups, spread over the document with a fixed
// seed, each reading the first value; a looker loads its document once and
// returns the lookups of a run, which sum the lengths of the values found.

struct Query {
  MXString section, key;                 // wide, for mxunit, SimpleIni and the wide maps
  std::string narrowSection, narrowKey;  // for inih's maps and Boost
};

constexpr int kLookups = 1024;

std::vector<Query> Queries(const Shape& shape) {
  std::vector<Query> queries;
  std::uint32_t seed = 12345;
  auto next = [&seed](int below) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
  };
  for (int i = 0; i < kLookups; ++i) {
    const std::string section = "section" + std::to_string(next(shape.sections));
    const std::string key = "key" + std::to_string(next(shape.keys));
    queries.push_back({Wide(section), Wide(key), section, key});
  }
  return queries;
}

using Lookups = std::function<std::size_t(const std::vector<Query>&)>;

// The wide maps a user would build from a document.
using WideMaps = std::unordered_map<MXString, std::unordered_map<MXString, MXString>>;

struct Looker {
  const char* name;
  Lookups (*prepare)(const std::string& path);
};

const Looker kLookers[] = {
    {"mxunit",
     [](const std::string& path) -> Lookups {
       std::shared_ptr<CMXCfg> cfg = LoadMxunit(path);
       return [cfg](const std::vector<Query>& queries) {
         std::size_t sum = 0;
         for (const Query& q : queries) sum += cfg->At(q.section.c_str())->At(q.key.c_str())->At(0)->LHString()->size();
         return sum;
       };
     }},
    {"SimpleIni",
     [](const std::string& path) -> Lookups {
       std::shared_ptr<CSimpleIniW> ini = LoadSimpleIni(path);
       return [ini](const std::vector<Query>& queries) {
         std::size_t sum = 0;
         for (const Query& q : queries) {
           sum += std::char_traits<MXWCHAR>::length(ini->GetValue(q.section.c_str(), q.key.c_str()));
         }
         return sum;
       };
     }},
    {"inih_map",
     [](const std::string& path) -> Lookups {
       std::shared_ptr<InihDocument> doc = LoadInih(path);
       return [doc](const std::vector<Query>& queries) {
         std::size_t sum = 0;
         for (const Query& q : queries)
           sum += doc->sections.find(q.narrowSection)->second.find(q.narrowKey)->second[0].size();
         return sum;
       };
     }},
    {"unordered_map",
     [](const std::string& path) -> Lookups {
       auto maps = std::make_shared<WideMaps>();
       std::shared_ptr<CMXCfg> cfg = LoadMxunit(path);
       for (__MXUINT_POSITION* s = cfg->First(); s != nullptr; s = cfg->Next(s)) {
         MorvexUNIT::CMXKey* section = cfg->At(s);
         auto& keys = (*maps)[section->Key()];
         for (__MXUINT_POSITION* k = section->First(); k != nullptr; k = section->Next(k)) {
           keys.emplace(section->At(k)->Key(), *section->At(k)->At(0)->LHString());
         }
       }
       return [maps](const std::vector<Query>& queries) {
         std::size_t sum = 0;
         for (const Query& q : queries) sum += maps->find(q.section)->second.find(q.key)->second.size();
         return sum;
       };
     }},
    {"boost",
     [](const std::string& path) -> Lookups {
       auto tree = std::make_shared<boost::property_tree::ptree>();
       boost::property_tree::read_ini(path, *tree);
       return [tree](const std::vector<Query>& queries) {
         std::size_t sum = 0;
         for (const Query& q : queries)
           sum += tree->find(q.narrowSection)->second.find(q.narrowKey)->second.data().size();
         return sum;
       };
     }},
};

// The shapes whose lookups are timed.
bool LookedUp(const Shape& shape) {
  const std::string name = shape.name;
  return name == "tiny" || name == "20k_sections" || name == "10k_keys";
}

// ---- timing --------------------------------------------------------------------
// Large files: an iteration builds a document on the clock and destroys it
// off it; the destruction cases build off the clock and destroy on it.
// Small files are timed three ways (see the file's head): one load an
// iteration; batches whose heap the allocator gives back to the kernel
// between them (malloc_trim after each batch, as glibc does on its own once
// enough is free at the top of the heap); and batches whose heap is kept
// (M_TRIM_THRESHOLD raised for the rest of the run, so these run last).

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

void TimeTrimmedBatches(benchmark::State& state, const Loader& loader, const std::string& path, int batch) {
  std::vector<Document> documents(batch);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (Document& document : documents) document = loader.load(path);
    state.SetIterationTime(Seconds(start, Clock::now()));
    for (Document& document : documents) document.reset();
    malloc_trim(0);
  }
}

void TimeKeptBatches(benchmark::State& state, const Loader& loader, const std::string& path, int batch) {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  TimeLoads(state, loader, path, batch);
}

void TimeEachLoad(benchmark::State& state, const Loader& loader, const std::string& path) {
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Document document = loader.load(path);
    state.SetIterationTime(Seconds(start, Clock::now()));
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

void TimeLookups(benchmark::State& state, const Looker& looker, const std::string& path,
                 const std::vector<Query>& queries) {
  const Lookups lookups = looker.prepare(path);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(lookups(queries));
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
}

// The first lookup in a document just loaded (for mxunit: building the
// indexes it needs).
void TimeFirstLookups(benchmark::State& state, const std::string& path, const Query& query) {
  for (auto _ : state) {
    std::unique_ptr<CMXCfg> cfg = LoadMxunit(path);
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(cfg->At(query.section.c_str())->At(query.key.c_str()));
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
}

// ---- the first load in a fresh process -------------------------------------------
// This program runs itself as a child with "--first-load LOADER PATH
// FLAVOUR": the child times its first load (and counts the page faults it
// takes) and prints both. Flavours, for the account of what a first load
// pays: "plain"; "bind_now" (LD_BIND_NOW=1 in the child's environment, so
// the dynamic linker resolves every symbol before main rather than at its
// first call); "prefaulted" (the heap grown and touched before the load,
// with trimming off, so the load takes no page faults for it).

const char* const kFlavours[] = {"plain", "bind_now", "prefaulted"};
constexpr int kFirstLoadRounds = 31;

struct FirstLoad {
  double microseconds;
  long faults;
};

int FirstLoadChild(const char* loaderName, const char* path, const char* flavour) {
  ConfigureInih();
  const Loader* loader = nullptr;
  for (const Loader& candidate : kLoaders) {
    if (std::string(candidate.name) == loaderName) loader = &candidate;
  }
  if (loader == nullptr) return 2;
  if (std::string(flavour) == "prefaulted") {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::vector<char*> blocks;
    for (int i = 0; i < 4096; ++i) blocks.push_back(static_cast<char*>(std::malloc(256)));
    for (char* block : blocks) std::memset(block, 1, 256);
    for (char* block : blocks) std::free(block);
  }
  rusage before, after;
  getrusage(RUSAGE_SELF, &before);
  const Clock::time_point start = Clock::now();
  Document document = loader->load(path);
  const Clock::time_point end = Clock::now();
  getrusage(RUSAGE_SELF, &after);
  std::printf("%.3f %ld\n", Seconds(start, end) * 1e6, after.ru_minflt - before.ru_minflt);
  return 0;
}

extern "C" char** environ;

FirstLoad SpawnFirstLoad(const char* loader, const std::string& path, const char* flavour) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "LD_BIND_NOW=", 12) != 0) env.emplace_back(*e);
  }
  if (std::string(flavour) == "bind_now") env.emplace_back("LD_BIND_NOW=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", option = "--first-load", name = loader, file = path, how = flavour;
  char* argv[] = {self.data(), option.data(), name.data(), file.data(), how.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char text[128] = {};
  std::size_t got = 0;
  for (ssize_t n; got + 1 < sizeof text && (n = read(out[0], text + got, sizeof text - 1 - got)) > 0;) got += n;
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  FirstLoad result{0, 0};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text, "%lf %ld", &result.microseconds, &result.faults) != 2) {
    std::abort();
  }
  return result;
}

// The medians of kFirstLoadRounds first loads, by loader and flavour; the
// loaders take turns in every round, so that the machine's noise falls on
// all of them alike.
std::map<std::string, FirstLoad> FirstLoads(const std::string& path) {
  std::map<std::string, std::vector<FirstLoad>> runs;
  for (int round = 0; round < kFirstLoadRounds; ++round) {
    for (const char* flavour : kFlavours) {
      for (const Loader& loader : kLoaders) {
        runs[std::string(loader.name) + "/" + flavour].push_back(SpawnFirstLoad(loader.name, path, flavour));
      }
    }
  }
  std::map<std::string, FirstLoad> medians;
  for (auto& [name, loads] : runs) {
    auto middle = loads.begin() + static_cast<std::ptrdiff_t>(loads.size() / 2);
    std::nth_element(loads.begin(), middle, loads.end(),
                     [](const FirstLoad& a, const FirstLoad& b) { return a.microseconds < b.microseconds; });
    const double time = middle->microseconds;
    std::nth_element(loads.begin(), middle, loads.end(),
                     [](const FirstLoad& a, const FirstLoad& b) { return a.faults < b.faults; });
    medians[name] = {time, middle->faults};
  }
  return medians;
}

// ---- the summary -----------------------------------------------------------------

// Keeps the throughput (MB/s) and the time of one item (seconds: one
// document, one lookup) of every run, by benchmark name, while the console
// reporter prints as usual. With --benchmark_repetitions the median of the
// repetitions is kept.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0)) continue;
      auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end()) rates[run.run_name.function_name] = bytes->second.value / 1e6;
      auto batch = run.counters.find("batch");
      if (batch != run.counters.end() && batch->second.value > 0) {
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        perItem[run.run_name.function_name] = seconds / batch->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
  std::map<std::string, double> perItem;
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

// A goal met or not, for the summary's last column.
const char* Meets(double ratio, double goal) { return ratio >= goal ? "met" : "MISSED"; }

const Shape& SmallShape() {
  for (const Shape& shape : kShapes) {
    if (std::string(shape.name) == "tiny") return shape;
  }
  std::abort();
}

bool IsSmall(const Shape& shape) { return &shape == &SmallShape(); }

void PrintSummary(const Recorder& recorder, const std::map<std::string, FirstLoad>& firstLoads) {
  auto find = [](const std::map<std::string, double>& values, const std::string& name) {
    auto found = values.find(name);
    return found == values.end() ? 0.0 : found->second;
  };
  auto rate = [&](const std::string& name) { return find(recorder.rates, name); };
  auto each = [&](const std::string& name) { return find(recorder.perItem, name); };
  auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : 0.0; };

  std::printf("\nload throughput in MB/s and ratios (mxunit / peer); goals: >= 2.5x SimpleIni, > inih_map\n");
  std::printf("%-13s %8s %9s %8s %9s %7s %7s | %7s %7s %7s %7s\n", "shape", "mxunit", "SimpleIni", "inih_map",
              "inih_bare", "boost", "floor", "vs SI", "vs map", "vs bare", "vs boost");
  for (const Shape& shape : kShapes) {
    if (IsSmall(shape)) continue;
    const std::string load = std::string("load/") + shape.name + "/";
    const double mine = rate(load + "mxunit");
    std::printf("%-13s %8.1f %9.1f %8.1f %9.1f %7.1f %7.1f | %6.2fx %6.2fx %6.2fx %6.2fx\n", shape.name, mine,
                rate(load + "SimpleIni"), rate(load + "inih_map"), rate(load + "inih_bare"), rate(load + "boost"),
                rate(load + "floor"), ratio(mine, rate(load + "SimpleIni")), ratio(mine, rate(load + "inih_map")),
                ratio(mine, rate(load + "inih_bare")), ratio(mine, rate(load + "boost")));
  }

  const Shape& small = SmallShape();
  std::printf(
      "\nsmall file (%s: %d lines, %zu bytes), microseconds a load; per call: one load an iteration, the heap warm;\n"
      "batch trimmed: %d loads an iteration, malloc_trim(0) after each batch; batch kept: M_TRIM_THRESHOLD 1 GiB;\n"
      "first: the first load of a spawned process, median of %d (plain; LD_BIND_NOW=1; heap prefaulted), with its\n"
      "minor page faults\n",
      small.name, small.sections * (1 + small.keys * small.values) + 2, SizeOf(small), BatchOf(small),
      kFirstLoadRounds);
  std::printf("%-10s %8s %9s %9s | %8s %6s | %9s %6s | %10s %6s\n", "loader", "per call", "trimmed", "kept", "first",
              "faults", "bind_now", "faults", "prefaulted", "faults");
  for (const Loader& loader : kLoaders) {
    const std::string name = std::string("/") + loader.name;
    const FirstLoad plain = firstLoads.at(std::string(loader.name) + "/plain");
    const FirstLoad bound = firstLoads.at(std::string(loader.name) + "/bind_now");
    const FirstLoad faulted = firstLoads.at(std::string(loader.name) + "/prefaulted");
    std::printf("%-10s %8.2f %9.2f %9.2f | %8.1f %6ld | %9.1f %6ld | %10.1f %6ld\n", loader.name,
                each("small/per_call" + name) * 1e6, each("small/batch_trimmed" + name) * 1e6,
                each("small/batch_kept" + name) * 1e6, plain.microseconds, plain.faults, bound.microseconds,
                bound.faults, faulted.microseconds, faulted.faults);
  }
  auto speedup = [&](const std::string& kind, const char* peer) {
    return ratio(each("small/" + kind + "/" + peer), each("small/" + kind + "/mxunit"));
  };
  auto firstSpeedup = [&](const char* flavour, const char* peer) {
    return ratio(firstLoads.at(std::string(peer) + "/" + flavour).microseconds,
                 firstLoads.at(std::string("mxunit/") + flavour).microseconds);
  };
  std::printf("mxunit's speed against the peers (peer time / mxunit time):\n");
  std::printf("  per call      %6.2fx SimpleIni (goal 2x: %s)   %6.2fx inih_map (goal 1.8x: %s)\n",
              speedup("per_call", "SimpleIni"), Meets(speedup("per_call", "SimpleIni"), 2.0),
              speedup("per_call", "inih_map"), Meets(speedup("per_call", "inih_map"), 1.8));
  std::printf("  batch trimmed %6.2fx SimpleIni   %6.2fx inih_map;  batch kept %6.2fx SimpleIni   %6.2fx inih_map\n",
              speedup("batch_trimmed", "SimpleIni"), speedup("batch_trimmed", "inih_map"),
              speedup("batch_kept", "SimpleIni"), speedup("batch_kept", "inih_map"));
  for (const char* flavour : kFlavours) {
    std::printf("  first load (%-10s) %6.2fx SimpleIni (goal 1x: %s)   %6.2fx inih_map (goal 0.8x: %s)\n", flavour,
                firstSpeedup(flavour, "SimpleIni"), Meets(firstSpeedup(flavour, "SimpleIni"), 1.0),
                firstSpeedup(flavour, "inih_map"), Meets(firstSpeedup(flavour, "inih_map"), 0.8));
  }

  std::printf(
      "\nlookups by name, nanoseconds a lookup (section, key, first value) over %d spread lookups, and the first\n"
      "lookup of a document just loaded; goals: at least SimpleIni's speed, within 2x of an unordered_map\n",
      kLookups);
  std::printf("%-13s %8s %9s %9s %9s %9s %9s | %7s %7s %7s %7s\n", "shape", "mxunit", "first", "SimpleIni", "inih_map",
              "umap", "boost", "vs SI", "vs umap", "vs map", "vs boost");
  for (const Shape& shape : kShapes) {
    if (!LookedUp(shape)) continue;
    const std::string lookup = std::string("lookup/") + shape.name + "/";
    const double mine = each(lookup + "mxunit");
    const double si = ratio(each(lookup + "SimpleIni"), mine), umap = ratio(each(lookup + "unordered_map"), mine);
    std::printf("%-13s %8.1f %9.1f %9.1f %9.1f %9.1f %9.1f | %6.2fx %6.2fx %6.2fx %6.2fx  SI %s, umap %s\n", shape.name,
                mine * 1e9, each(lookup + "mxunit_first") * 1e9, each(lookup + "SimpleIni") * 1e9,
                each(lookup + "inih_map") * 1e9, each(lookup + "unordered_map") * 1e9, each(lookup + "boost") * 1e9, si,
                umap, ratio(each(lookup + "inih_map"), mine), ratio(each(lookup + "boost"), mine), Meets(si, 1.0),
                Meets(umap, 0.5));
  }

  std::printf(
      "\ndestruction of a loaded document: mxunit in ms, peers in MB/s of file and ratios (mxunit / peer);\n"
      "goal: >= 1x SimpleIni on the large shapes\n");
  std::printf("%-13s %8s %8s %9s %8s %7s | %7s %7s %7s\n", "shape", "mxunit", "ms", "SimpleIni", "inih_map", "boost",
              "vs SI", "vs map", "vs boost");
  for (const Shape& shape : kShapes) {
    const std::string destroy = std::string("destroy/") + shape.name + "/";
    const double mine = rate(destroy + "mxunit");
    const double si = ratio(mine, rate(destroy + "SimpleIni"));
    std::printf("%-13s %8.1f %8.3f %9.1f %8.1f %7.1f | %6.2fx %6.2fx %6.2fx  %s\n", shape.name, mine,
                each(destroy + "mxunit") * 1e3, rate(destroy + "SimpleIni"), rate(destroy + "inih_map"),
                rate(destroy + "boost"), si, ratio(mine, rate(destroy + "inih_map")),
                ratio(mine, rate(destroy + "boost")), IsSmall(shape) ? "" : Meets(si, 1.0));
  }

  std::printf(
      "\nsave throughput in MB/s and ratios (mxunit / peer); floor: the same bytes written, synced and renamed;\n"
      "goals: >= 3x SimpleIni on the large shapes, > boost\n");
  std::printf("%-13s %8s %9s %7s %7s | %7s %8s %8s\n", "shape", "mxunit", "SimpleIni", "boost", "floor", "vs SI",
              "vs boost", "vs floor");
  for (const Shape& shape : kShapes) {
    const std::string save = std::string("save/") + shape.name + "/";
    const double mine = rate(save + "mxunit");
    const double si = ratio(mine, rate(save + "SimpleIni"));
    std::printf("%-13s %8.1f %9.1f %7.1f %7.1f | %6.2fx %7.2fx %7.2fx  %s\n", shape.name, mine,
                rate(save + "SimpleIni"), rate(save + "boost"), rate(save + "floor"), si,
                ratio(mine, rate(save + "boost")), ratio(mine, rate(save + "floor")),
                IsSmall(shape) ? "" : Meets(si, 3.0));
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

// Registers a benchmark of manual time in milliseconds or microseconds that
// counts `items` items (documents or lookups) an iteration and the bytes of
// `bytes` bytes an item.
template <class Run>
void Add(const std::string& name, double minTime, int items, std::size_t bytes, benchmark::TimeUnit unit, Run run) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [run, items, bytes](benchmark::State& state) {
                                 run(state);
                                 state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * items * bytes));
                                 state.counters["batch"] = items;  // items an iteration
                               })
      ->UseManualTime()
      ->Unit(unit)
      ->MinTime(minTime);
}

std::vector<Query> g_queries[sizeof kShapes / sizeof kShapes[0]];

void Register() {
  for (const Shape& shape : kShapes) {
    const std::string path = FilePath(shape);
    const std::size_t size = SizeOf(shape);
    const double minTime = IsSmall(shape) ? 0.1 : 0.3;
    const int batch = BatchOf(shape);
    for (const Loader& loader : kLoaders) {
      if (loader.needsBoost && !shape.boostReads) continue;
      const std::string suffix = std::string(shape.name) + "/" + loader.name;
      if (!IsSmall(shape)) {
        Add("load/" + suffix, minTime, batch, size, benchmark::kMillisecond,
            [&loader, path, batch](benchmark::State& state) { TimeLoads(state, loader, path, batch); });
      }
      if (!loader.builds) continue;
      Add("destroy/" + suffix, minTime, batch, size, benchmark::kMillisecond,
          [&loader, path, batch](benchmark::State& state) { TimeDestruction(state, loader, path, batch); });
    }
    for (const Saver& saver : kSavers) {
      if (saver.needsBoost && !shape.boostReads) continue;
      const std::string to = FilePath(shape, (std::string(".") + saver.name).c_str());
      Add(std::string("save/") + shape.name + "/" + saver.name, minTime, batch, size, benchmark::kMillisecond,
          [&saver, path, to, batch](benchmark::State& state) {
            const std::function<void()> save = saver.prepare(path, to);
            for (auto _ : state) {
              const Clock::time_point start = Clock::now();
              for (int i = 0; i < batch; ++i) save();
              state.SetIterationTime(Seconds(start, Clock::now()));
            }
          });
    }
    if (LookedUp(shape)) {
      std::vector<Query>& queries = g_queries[&shape - kShapes];
      queries = Queries(shape);
      for (const Looker& looker : kLookers) {
        Add(std::string("lookup/") + shape.name + "/" + looker.name, 0.2, kLookups, 0, benchmark::kMicrosecond,
            [&looker, path, &queries](benchmark::State& state) { TimeLookups(state, looker, path, queries); });
      }
      Add(std::string("lookup/") + shape.name + "/mxunit_first", 0.2, 1, 0, benchmark::kMicrosecond,
          [path, &queries](benchmark::State& state) { TimeFirstLookups(state, path, queries.front()); });
    }
  }
  // The small file, last: the kept batches raise the trim threshold.
  const Shape& small = SmallShape();
  const std::string path = FilePath(small);
  const int batch = BatchOf(small);
  for (const char* kind : {"per_call", "batch_trimmed", "batch_kept"}) {
    for (const Loader& loader : kLoaders) {
      const std::string name = std::string("small/") + kind + "/" + loader.name;
      const std::string how = kind;
      const int items = how == "per_call" ? 1 : batch;
      Add(name, 0.2, items, SizeOf(small), benchmark::kMicrosecond,
          [&loader, path, batch, how](benchmark::State& state) {
            if (how == "per_call") {
              TimeEachLoad(state, loader, path);
            } else if (how == "batch_trimmed") {
              TimeTrimmedBatches(state, loader, path, batch);
            } else {
              TimeKeptBatches(state, loader, path, batch);
            }
          });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--first-load") return FirstLoadChild(argv[2], argv[3], argv[4]);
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
  // The children first, before this process's heap and caches hold the runs.
  const std::map<std::string, FirstLoad> firstLoads = FirstLoads(FilePath(SmallShape()));
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  PrintSummary(recorder, firstLoads);
  benchmark::Shutdown();

  std::system(("rm -rf '" + g_folder + "'").c_str());
  return 0;
}
