// Tree model benchmarks: building, walking, searching, checking and destroying
// trees of 10^4 to 10^6 nodes in three shapes (flat: one root with every node
// as its child; balanced: ten children per group; groups: groups of up to
// 10^5 leaves under the root), against the floor of allocating the same
// payloads and nodes without linking them, and walks against the floor of
// following the same links by hand. Items are nodes, so the reported rate
// shows the cost per node as the tree grows.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mxunit/tree.h"

namespace {

using MorvexUNIT::CMXNode;
using MorvexUNIT::CMXTree;
using MorvexUNIT::MXString;

class BenchPayload : public CMXNode {
 public:
  BenchPayload(int id, bool group) : m_text(MakeText(id)) { SetType(group ? MXNODE_GROUP : MXNODE_LEAF); }
  const MXWCHAR* GetUuid() override { return m_text.c_str(); }
  int STDMETHODCALLTYPE AddAttribute(unsigned int, void*, void*) override { return 0; }
  void* STDMETHODCALLTYPE GetAttribute(unsigned int, void*) override { return nullptr; }
  int STDMETHODCALLTYPE DelAttribute(unsigned int) override { return 0; }

  static MXString MakeText(int id) {
    const std::string text = "node" + std::to_string(id);
    return MXString(text.begin(), text.end());
  }

 private:
  MXString m_text;
};

CMXNode* NewPayload(int id, bool group) {
  CMXNode* payload = new BenchPayload(id, group);
  payload->NonDelegatingAddRef();
  return payload;
}

enum Shape { kFlat, kBalanced, kGroups };
constexpr int kGroupSize = 100000;

// Builds a tree of `n` nodes below a group root. The last node made is the
// last one in pre-order for the flat and grouped shapes.
std::unique_ptr<CMXTree> Build(int shape, int n) {
  std::unique_ptr<CMXTree> root(new CMXTree(NewPayload(-1, true)));
  int made = 0;
  switch (shape) {
    case kFlat:
      while (made < n) root->InsertChildNode(NewPayload(made++, false), nullptr, 1, nullptr);
      break;
    case kBalanced: {
      std::deque<CMXTree*> parents{root.get()};
      while (made < n) {
        CMXTree* parent = parents.front();
        parents.pop_front();
        for (int i = 0; i < 10 && made < n; ++i) {
          parents.push_back(parent->InsertChildNode(NewPayload(made, true), nullptr, 1, nullptr));
          ++made;
        }
      }
      break;
    }
    default:
      while (made < n) {
        CMXTree* group = root->InsertChildNode(NewPayload(made++, true), nullptr, 1, nullptr);
        for (int i = 1; i < kGroupSize && made < n; ++i)
          group->InsertChildNode(NewPayload(made++, false), nullptr, 1, nullptr);
      }
      break;
  }
  return root;
}

CMXTree* LastInPreOrder(CMXTree* root) {
  CMXTree* last = root;
  for (CMXTree* n = root->GetNextNode(nullptr, 0, CMXTree::MXKIND_ALL); n != nullptr;
       n = root->GetNextNode(n, 0, CMXTree::MXKIND_ALL))
    last = n;
  return last;
}

void Nodes(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * state.range(1)); }

void BM_AllocationFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(1));
  std::vector<CMXTree*> nodes(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) nodes[static_cast<size_t>(i)] = new CMXTree(NewPayload(i, state.range(0) != kFlat));
    benchmark::ClobberMemory();
    state.PauseTiming();
    for (CMXTree* node : nodes) delete node;
    state.ResumeTiming();
  }
  Nodes(state);
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<CMXTree> root = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    root.reset();
    state.ResumeTiming();
  }
  Nodes(state);
}

void BM_Destroy(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CMXTree> root = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    state.ResumeTiming();
    root.reset();
  }
  Nodes(state);
}

void BM_Walk(benchmark::State& state) {
  std::unique_ptr<CMXTree> root = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    int visited = 0;
    for (CMXTree* n = root->GetNextNode(nullptr, 0, CMXTree::MXKIND_ALL); n != nullptr;
         n = root->GetNextNode(n, 0, CMXTree::MXKIND_ALL))
      ++visited;
    benchmark::DoNotOptimize(visited);
  }
  Nodes(state);
}

// The floor of a walk: visiting the same nodes in pre-order by following
// their links directly, without filters.
void BM_LinkFloor(benchmark::State& state) {
  std::unique_ptr<CMXTree> root = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    int visited = 0;
    CMXTree* n = root->GetChildNode();
    while (n != nullptr) {
      ++visited;
      if (n->GetChildNode() != nullptr) {
        n = n->GetChildNode();
        continue;
      }
      while (n != root.get() && n->GetNextNode() == nullptr) n = n->GetParentNode();
      n = n == root.get() ? nullptr : n->GetNextNode();
    }
    benchmark::DoNotOptimize(visited);
  }
  Nodes(state);
}

void BM_SearchNode(benchmark::State& state) {
  std::unique_ptr<CMXTree> root = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  CMXTree* target = LastInPreOrder(root.get());
  for (auto _ : state) benchmark::DoNotOptimize(root->IsHasNode(target));
  Nodes(state);
}

void BM_SearchPayload(benchmark::State& state) {
  std::unique_ptr<CMXTree> root = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  CMXNode* target = LastInPreOrder(root.get())->GetNode();
  for (auto _ : state) benchmark::DoNotOptimize(root->IsHasNode(target, CMXTree::MXKIND_ALL));
  Nodes(state);
}

void BM_SearchText(benchmark::State& state) {
  std::unique_ptr<CMXTree> root = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const MXString target = LastInPreOrder(root.get())->GetUuid();
  for (auto _ : state) benchmark::DoNotOptimize(root->IsHasNode(target.c_str(), CMXTree::MXKIND_ALL, nullptr));
  Nodes(state);
}

void BM_CheckUncheckAll(benchmark::State& state) {
  std::unique_ptr<CMXTree> root = Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    root->CheckNode(CMXTree::MXCHECK_ON);
    root->CheckNode(CMXTree::MXCHECK_OFF);
  }
  Nodes(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int shape : {kFlat, kBalanced, kGroups}) {
    for (int n : {10000, 100000, 1000000}) b->Args({shape, n});
  }
  b->ArgNames({"shape", "nodes"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_AllocationFloor)->Apply(Sizes);
BENCHMARK(BM_Build)->Apply(Sizes);
BENCHMARK(BM_Destroy)->Apply(Sizes);
BENCHMARK(BM_LinkFloor)->Apply(Sizes);
BENCHMARK(BM_Walk)->Apply(Sizes);
BENCHMARK(BM_SearchNode)->Apply(Sizes);
BENCHMARK(BM_SearchPayload)->Apply(Sizes);
BENCHMARK(BM_SearchText)->Apply(Sizes);
BENCHMARK(BM_CheckUncheckAll)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
