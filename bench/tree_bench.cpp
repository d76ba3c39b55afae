// Tree model benchmarks, side by side with Qt 6's QStandardItemModel: the same
// trees of 10^4 to 10^6 nodes in three shapes (flat: one root with every node
// as its child; balanced: ten children per group; groups: groups of up to
// 10^5 leaves under the root) built, walked, searched, checked and unchecked,
// checked with the change carried up, asked for their checked counts,
// sorted, a 1,000-node subtree moved, and destroyed; and next to mxunit, the
// floors of allocating the nodes without linking them and of following the
// links by hand. Each case checks once, off the clock, that both sides give
// the same result. After the runs a summary prints the ratios (Qt's time over
// mxunit's) and the memory each side holds per node.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QStandardItem>
#include <QtGui/QStandardItemModel>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mxunit/tree.h"

namespace {

using MorvexUNIT::CMXNode;
using MorvexUNIT::CMXTree;
using MorvexUNIT::MXString;

// ---- the trees -------------------------------------------------------------------

enum Shape { kFlat, kBalanced, kGroups };
const char* const kShapeNames[] = {"flat", "balanced", "groups"};
constexpr int kSizes[] = {10000, 100000, 1000000};
constexpr int kGroupSize = 100000;   // leaves per group in the groups shape
constexpr int kBranching = 10;       // children per group in the balanced shape
constexpr int kMovedSubtree = 1000;  // nodes of the subtree that the move case moves
constexpr int kCheckedEvery = 3;     // the checked-counts case checks every third node

// The text of node `id`: unique, in an order unrelated to the ids, so that a
// sort has work to do.
std::string TextOf(int id) {
  const auto scrambled = static_cast<unsigned int>(id) * 2654435761u;  // a bijection of 32-bit values
  return "node" + std::to_string(scrambled);
}

// The shape of a tree as a list of (parent index, group) in creation order,
// parents first; index 0 is the root, a group.
struct Plan {
  std::vector<int> parent;
  std::vector<bool> group;
};

Plan PlanOf(int shape, int n) {
  Plan plan{{-1}, {true}};
  const auto add = [&plan](int parent, bool group) {
    plan.parent.push_back(parent);
    plan.group.push_back(group);
    return static_cast<int>(plan.parent.size()) - 1;
  };
  int made = 0;
  switch (shape) {
    case kFlat:
      for (; made < n; ++made) add(0, false);
      break;
    case kBalanced: {
      std::deque<int> parents{0};
      while (made < n) {
        const int parent = parents.front();
        parents.pop_front();
        for (int i = 0; i < kBranching && made < n; ++i, ++made) parents.push_back(add(parent, true));
      }
      break;
    }
    default:
      while (made < n) {
        const int group = add(0, true);
        ++made;
        for (int i = 1; i < kGroupSize && made < n; ++i, ++made) add(group, false);
      }
      break;
  }
  return plan;
}

// ---- mxunit's side -----------------------------------------------------------------

class BenchPayload : public CMXNode {
 public:
  BenchPayload(const std::string& text, bool group) : m_text(text.begin(), text.end()) {
    SetType(group ? MXNODE_GROUP : MXNODE_LEAF);
  }
  const MXWCHAR* GetUuid() override { return m_text.c_str(); }
  // By text, as Qt's items sort by their display text.
  int Compare(CMXNode* other) override { return m_text.compare(static_cast<BenchPayload*>(other)->m_text); }
  int STDMETHODCALLTYPE AddAttribute(unsigned int, void*, void*) override { return 0; }
  void* STDMETHODCALLTYPE GetAttribute(unsigned int, void*) override { return nullptr; }
  int STDMETHODCALLTYPE DelAttribute(unsigned int) override { return 0; }

 private:
  MXString m_text;
};

CMXNode* NewPayload(int id, bool group) {
  CMXNode* payload = new BenchPayload(TextOf(id), group);
  payload->NonDelegatingAddRef();
  return payload;
}

// The tree of a plan; nodes[i] is node i.
struct MxTree {
  std::unique_ptr<CMXTree> root;
  std::vector<CMXTree*> nodes;
};

MxTree BuildMx(const Plan& plan) {
  MxTree tree{std::unique_ptr<CMXTree>(new CMXTree(NewPayload(0, true))), {}};
  tree.nodes.reserve(plan.parent.size());
  tree.nodes.push_back(tree.root.get());
  for (size_t i = 1; i < plan.parent.size(); ++i) {
    tree.nodes.push_back(tree.nodes[static_cast<size_t>(plan.parent[i])]->InsertChildNode(
        NewPayload(static_cast<int>(i), plan.group[i]), nullptr, 1, nullptr));
  }
  return tree;
}

int WalkMx(const CMXTree* root, unsigned int mask = 0) {
  int visited = 0;
  for (CMXTree* n = root->GetNextNode(nullptr, mask, CMXTree::MXKIND_ALL); n != nullptr;
       n = root->GetNextNode(n, mask, CMXTree::MXKIND_ALL))
    ++visited;
  return visited;
}

std::string MxText(const CMXTree* node) {
  std::string text;
  for (const MXWCHAR* c = node->GetUuid(); *c != 0; ++c) text += static_cast<char>(*c);
  return text;
}

// Every text below the root, in pre-order.
std::vector<std::string> MxTexts(const CMXTree* root) {
  std::vector<std::string> texts;
  for (CMXTree* n = root->GetNextNode(nullptr, 0, CMXTree::MXKIND_ALL); n != nullptr;
       n = root->GetNextNode(n, 0, CMXTree::MXKIND_ALL))
    texts.push_back(MxText(n));
  return texts;
}

// ---- Qt's side ---------------------------------------------------------------------

// The same tree in a model: the root is the model's one top-level item, and
// every item is appended under a parent that is already in the model, as an
// application fills a model that a view shows.
struct QtTree {
  std::unique_ptr<QStandardItemModel> model;
  std::vector<QStandardItem*> items;
  QStandardItem* root() const { return items[0]; }
};

QtTree BuildQt(const Plan& plan) {
  QtTree tree{std::make_unique<QStandardItemModel>(), {}};
  tree.items.reserve(plan.parent.size());
  auto* root = new QStandardItem(QString::fromStdString(TextOf(0)));
  tree.model->appendRow(root);
  tree.items.push_back(root);
  for (size_t i = 1; i < plan.parent.size(); ++i) {
    auto* item = new QStandardItem(QString::fromStdString(TextOf(static_cast<int>(i))));
    tree.items[static_cast<size_t>(plan.parent[i])]->appendRow(item);
    tree.items.push_back(item);
  }
  return tree;
}

// Pre-order through child(): the items below `item`, each passed to `visit`.
template <typename Visit>
void WalkQt(QStandardItem* item, Visit& visit) {
  const int rows = item->rowCount();
  for (int row = 0; row < rows; ++row) {
    QStandardItem* child = item->child(row);
    visit(child);
    WalkQt(child, visit);
  }
}

std::vector<std::string> QtTexts(QStandardItem* root) {
  std::vector<std::string> texts;
  auto visit = [&texts](QStandardItem* item) { texts.push_back(item->text().toStdString()); };
  WalkQt(root, visit);
  return texts;
}

// The application's carry rule, which QStandardItem does not keep: a parent
// is checked exactly when all its children are, upward as far as states
// change.
void CarryUpQt(QStandardItem* item) {
  for (QStandardItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
    bool all = true;
    for (int row = 0, rows = parent->rowCount(); row < rows && all; ++row)
      all = parent->child(row)->checkState() == Qt::Checked;
    const Qt::CheckState state = all ? Qt::Checked : Qt::Unchecked;
    if (parent->checkState() == state) return;
    parent->setCheckState(state);
  }
}

// ---- timing ------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Times `run` on a fresh `setup()` each iteration; `check`, once, off the
// clock, says whether the result is the expected one.
template <typename Setup, typename Run, typename Check>
void TimeFresh(benchmark::State& state, Setup setup, Run run, Check check) {
  bool checked = false;
  for (auto _ : state) {
    auto subject = setup();
    const Clock::time_point start = Clock::now();
    run(subject);
    state.SetIterationTime(Seconds(start));
    if (!checked && !check(subject)) state.SkipWithError("the result differs from the expected one");
    checked = true;
  }
}

// Times `run` again and again on one `setup()`.
template <typename Setup, typename Run, typename Check>
void TimeRepeated(benchmark::State& state, Setup setup, Run run, Check check) {
  auto subject = setup();
  if (!check(subject)) state.SkipWithError("the result differs from the expected one");
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    run(subject);
    state.SetIterationTime(Seconds(start));
  }
}

// The expected results, from the plan.
int LastInPreOrder(const Plan& plan) {
  // Children follow their parents in the plan, and the last node made is the
  // last in pre-order for the flat and grouped shapes; for the balanced one
  // it is the last descendant of the last child of the root, found by
  // walking the last children down.
  std::vector<int> lastChild(plan.parent.size(), -1);
  for (size_t i = 1; i < plan.parent.size(); ++i) lastChild[static_cast<size_t>(plan.parent[i])] = static_cast<int>(i);
  int node = 0;
  while (lastChild[static_cast<size_t>(node)] >= 0) node = lastChild[static_cast<size_t>(node)];
  return node;
}

// ---- the cases -----------------------------------------------------------------------

struct Case {
  const char* name;
  std::function<void(benchmark::State&, const Plan&)> mxunit;
  std::function<void(benchmark::State&, const Plan&)> qt;
};

// A tree for the move case: the plan's tree plus two groups under the root,
// the first holding a balanced subtree of kMovedSubtree nodes.
struct MoveMx {
  MxTree tree;
  CMXTree* from;
  CMXTree* to;
  CMXTree* moved;
};
struct MoveQt {
  QtTree tree;
  QStandardItem* from;
  QStandardItem* to;
  QStandardItem* moved;
};

MoveMx SetupMoveMx(const Plan& plan) {
  MoveMx m{BuildMx(plan), nullptr, nullptr, nullptr};
  int id = static_cast<int>(plan.parent.size());
  CMXTree* root = m.tree.root.get();
  m.from = root->InsertChildNode(NewPayload(id++, true), nullptr, 1, nullptr);
  m.to = root->InsertChildNode(NewPayload(id++, true), nullptr, 1, nullptr);
  const Plan sub = PlanOf(kBalanced, kMovedSubtree - 1);
  std::vector<CMXTree*> made{m.from->InsertChildNode(NewPayload(id++, true), nullptr, 1, nullptr)};
  for (size_t i = 1; i < sub.parent.size(); ++i)
    made.push_back(
        made[static_cast<size_t>(sub.parent[i])]->InsertChildNode(NewPayload(id++, true), nullptr, 1, nullptr));
  m.moved = made[0];
  return m;
}

MoveQt SetupMoveQt(const Plan& plan) {
  MoveQt m{BuildQt(plan), nullptr, nullptr, nullptr};
  int id = static_cast<int>(plan.parent.size());
  const auto item = [&id] { return new QStandardItem(QString::fromStdString(TextOf(id++))); };
  m.from = item();
  m.tree.root()->appendRow(m.from);
  m.to = item();
  m.tree.root()->appendRow(m.to);
  const Plan sub = PlanOf(kBalanced, kMovedSubtree - 1);
  std::vector<QStandardItem*> made{item()};
  m.from->appendRow(made[0]);
  for (size_t i = 1; i < sub.parent.size(); ++i) {
    made.push_back(item());
    made[static_cast<size_t>(sub.parent[i])]->appendRow(made.back());
  }
  m.moved = made[0];
  return m;
}

int CountQt(QStandardItem* item) {
  int count = 0;
  auto visit = [&count](QStandardItem*) { ++count; };
  WalkQt(item, visit);
  return count;
}

void QtMoveTo(QStandardItem* item, QStandardItem* to) { to->appendRow(item->parent()->takeRow(item->row())); }

// The tree of a plan with every third node checked, and what that carries up
// to the parents.
MxTree BuildPartlyCheckedMx(const Plan& plan) {
  MxTree tree = BuildMx(plan);
  for (size_t i = 1; i < tree.nodes.size(); i += kCheckedEvery) tree.nodes[i]->CheckSelfNode(CMXTree::MXCHECK_ON);
  return tree;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"build",
                   [](benchmark::State& state, const Plan& plan) {
                     TimeFresh(
                         state, [] { return MxTree(); },
                         [&plan](MxTree& tree) {
                           tree = BuildMx(plan);
                           benchmark::DoNotOptimize(tree.root.get());
                         },
                         [&plan](MxTree& tree) { return tree.root->GetNodeCounts() + 1 == int(plan.parent.size()); });
                   },
                   [](benchmark::State& state, const Plan& plan) {
                     TimeFresh(
                         state, [] { return QtTree(); },
                         [&plan](QtTree& tree) {
                           tree = BuildQt(plan);
                           benchmark::DoNotOptimize(tree.model.get());
                         },
                         [&plan](QtTree& tree) { return CountQt(tree.root()) + 1 == int(plan.parent.size()); });
                   }});
  cases.push_back({"teardown",
                   [](benchmark::State& state, const Plan& plan) {
                     TimeFresh(
                         state, [&plan] { return BuildMx(plan); }, [](MxTree& tree) { tree.root.reset(); },
                         [](MxTree& tree) { return tree.root == nullptr; });
                   },
                   [](benchmark::State& state, const Plan& plan) {
                     TimeFresh(
                         state, [&plan] { return BuildQt(plan); }, [](QtTree& tree) { tree.model.reset(); },
                         [](QtTree& tree) { return tree.model == nullptr; });
                   }});
  cases.push_back({"walk",
                   [](benchmark::State& state, const Plan& plan) {
                     int visited = 0;
                     TimeRepeated(
                         state, [&plan] { return BuildMx(plan); },
                         [&visited](MxTree& tree) { benchmark::DoNotOptimize(visited = WalkMx(tree.root.get())); },
                         [&plan](MxTree& tree) { return WalkMx(tree.root.get()) + 1 == int(plan.parent.size()); });
                   },
                   [](benchmark::State& state, const Plan& plan) {
                     const auto walk = [](QtTree& tree) {
                       int visited = 0;
                       auto visit = [&visited](QStandardItem*) { ++visited; };
                       WalkQt(tree.root(), visit);
                       return visited;
                     };
                     TimeRepeated(
                         state, [&plan] { return BuildQt(plan); },
                         [&walk](QtTree& tree) { benchmark::DoNotOptimize(walk(tree)); },
                         [&plan, &walk](QtTree& tree) { return walk(tree) + 1 == int(plan.parent.size()); });
                   }});
  cases.push_back(
      {"find",
       [](benchmark::State& state, const Plan& plan) {
         const std::string target = TextOf(LastInPreOrder(plan));
         const MXString text(target.begin(), target.end());
         CMXTree* found = nullptr;
         TimeRepeated(
             state, [&plan] { return BuildMx(plan); },
             [&](MxTree& tree) {
               benchmark::DoNotOptimize(found = tree.root->IsHasNode(text.c_str(), CMXTree::MXKIND_ALL, nullptr));
             },
             [&](MxTree& tree) {
               CMXTree* hit = tree.root->IsHasNode(text.c_str(), CMXTree::MXKIND_ALL, nullptr);
               return hit != nullptr && MxText(hit) == target;
             });
       },
       [](benchmark::State& state, const Plan& plan) {
         const std::string target = TextOf(LastInPreOrder(plan));
         const QString text = QString::fromStdString(target);
         const auto find = [&text](QtTree& tree) {
           return tree.model->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
         };
         TimeRepeated(
             state, [&plan] { return BuildQt(plan); }, [&find](QtTree& tree) { benchmark::DoNotOptimize(find(tree)); },
             [&](QtTree& tree) {
               const QList<QStandardItem*> hits = find(tree);
               return hits.size() == 1 && hits[0]->text().toStdString() == target;
             });
       }});
  cases.push_back(
      {"check_all",  // every node checked, then every node unchecked
       [](benchmark::State& state, const Plan& plan) {
         TimeRepeated(
             state, [&plan] { return BuildMx(plan); },
             [](MxTree& tree) {
               tree.root->CheckNode(CMXTree::MXCHECK_ON);
               tree.root->CheckNode(CMXTree::MXCHECK_OFF);
             },
             [&plan](MxTree& tree) {
               tree.root->CheckNode(CMXTree::MXCHECK_ON);
               const int checked = WalkMx(tree.root.get(), CMXTree::MXFLAG_CHECKED);
               tree.root->CheckNode(CMXTree::MXCHECK_OFF);
               return checked + 1 == int(plan.parent.size()) && WalkMx(tree.root.get(), CMXTree::MXFLAG_CHECKED) == 0;
             });
       },
       [](benchmark::State& state, const Plan& plan) {
         const auto setAll = [](QtTree& tree, Qt::CheckState checkState) {
           for (QStandardItem* item : tree.items) item->setCheckState(checkState);
         };
         TimeRepeated(
             state, [&plan] { return BuildQt(plan); },
             [](QtTree& tree) {
               // In pre-order through the tree, as CheckNode goes.
               auto check = [](QStandardItem* item) { item->setCheckState(Qt::Checked); };
               tree.root()->setCheckState(Qt::Checked);
               WalkQt(tree.root(), check);
               auto uncheck = [](QStandardItem* item) { item->setCheckState(Qt::Unchecked); };
               tree.root()->setCheckState(Qt::Unchecked);
               WalkQt(tree.root(), uncheck);
             },
             [&](QtTree& tree) {
               setAll(tree, Qt::Checked);
               int checked = 0;
               auto count = [&checked](QStandardItem* item) { checked += item->checkState() == Qt::Checked; };
               WalkQt(tree.root(), count);
               setAll(tree, Qt::Unchecked);
               return checked + 1 == int(plan.parent.size());
             });
       }});
  cases.push_back({"carry_up",  // the last unchecked leaf checked and unchecked, each change carried to the root
                   [](benchmark::State& state, const Plan& plan) {
                     const size_t last = static_cast<size_t>(LastInPreOrder(plan));
                     TimeRepeated(
                         state,
                         [&] {
                           MxTree tree = BuildMx(plan);
                           tree.root->CheckNode(CMXTree::MXCHECK_ON);
                           tree.nodes[last]->CheckSelfNode(CMXTree::MXCHECK_OFF);
                           return tree;
                         },
                         [last](MxTree& tree) {
                           tree.nodes[last]->CheckSelfNode(CMXTree::MXCHECK_ON);
                           tree.nodes[last]->CheckSelfNode(CMXTree::MXCHECK_OFF);
                         },
                         [last](MxTree& tree) {
                           const bool before = tree.root->GetFlags(CMXTree::MXFLAG_CHECKED);
                           tree.nodes[last]->CheckSelfNode(CMXTree::MXCHECK_ON);
                           const bool on = tree.root->GetFlags(CMXTree::MXFLAG_CHECKED);
                           tree.nodes[last]->CheckSelfNode(CMXTree::MXCHECK_OFF);
                           return !before && on && !tree.root->GetFlags(CMXTree::MXFLAG_CHECKED);
                         });
                   },
                   [](benchmark::State& state, const Plan& plan) {
                     const size_t last = static_cast<size_t>(LastInPreOrder(plan));
                     const auto set = [last](QtTree& tree, Qt::CheckState checkState) {
                       tree.items[last]->setCheckState(checkState);
                       CarryUpQt(tree.items[last]);
                     };
                     TimeRepeated(
                         state,
                         [&] {
                           QtTree tree = BuildQt(plan);
                           for (QStandardItem* item : tree.items) item->setCheckState(Qt::Checked);
                           set(tree, Qt::Unchecked);
                           return tree;
                         },
                         [&set](QtTree& tree) {
                           set(tree, Qt::Checked);
                           set(tree, Qt::Unchecked);
                         },
                         [&set](QtTree& tree) {
                           const bool before = tree.root()->checkState() == Qt::Checked;
                           set(tree, Qt::Checked);
                           const bool on = tree.root()->checkState() == Qt::Checked;
                           set(tree, Qt::Unchecked);
                           return !before && on && tree.root()->checkState() != Qt::Checked;
                         });
                   }});
  // The checked children of every node that has children, summed; the check
  // states of every third node applied in mxunit and copied to Qt.
  static std::map<const Plan*, long> g_checkedSums;
  cases.push_back({"checked_counts",
                   [](benchmark::State& state, const Plan& plan) {
                     const auto sum = [](MxTree& tree) {
                       long total = tree.root->GetCheckCount();
                       for (CMXTree* n = tree.root->GetNextNode(nullptr, 0, CMXTree::MXKIND_GROUP); n != nullptr;
                            n = tree.root->GetNextNode(n, 0, CMXTree::MXKIND_GROUP))
                         total += n->GetCheckCount();
                       return total;
                     };
                     TimeRepeated(
                         state, [&plan] { return BuildPartlyCheckedMx(plan); },
                         [&sum](MxTree& tree) { benchmark::DoNotOptimize(sum(tree)); },
                         [&sum, &plan](MxTree& tree) {
                           g_checkedSums[&plan] = sum(tree);
                           return true;
                         });
                   },
                   [](benchmark::State& state, const Plan& plan) {
                     const auto sum = [](QtTree& tree) {
                       long total = 0;
                       auto visit = [&total](QStandardItem* item) {
                         for (int row = 0, rows = item->rowCount(); row < rows; ++row)
                           total += item->child(row)->checkState() == Qt::Checked;
                       };
                       visit(tree.root());
                       WalkQt(tree.root(), visit);
                       return total;
                     };
                     TimeRepeated(
                         state,
                         [&plan] {
                           // The states mxunit ends with.
                           const MxTree mx = BuildPartlyCheckedMx(plan);
                           QtTree tree = BuildQt(plan);
                           for (size_t i = 0; i < mx.nodes.size(); ++i) {
                             if (mx.nodes[i]->GetFlags(CMXTree::MXFLAG_CHECKED))
                               tree.items[i]->setCheckState(Qt::Checked);
                           }
                           return tree;
                         },
                         [&sum](QtTree& tree) { benchmark::DoNotOptimize(sum(tree)); },
                         [&sum, &plan](QtTree& tree) {
                           auto found = g_checkedSums.find(&plan);
                           return found == g_checkedSums.end() || found->second == sum(tree);
                         });
                   }});
  // Every level sorted by text, from the order of creation each time.
  static std::map<const Plan*, std::vector<std::string>> g_sorted;
  cases.push_back({"sort",
                   [](benchmark::State& state, const Plan& plan) {
                     TimeFresh(
                         state, [&plan] { return BuildMx(plan); },
                         [](MxTree& tree) { tree.root->SortChildren(CMXTree::MXSORT_ALL_LEVELS, nullptr); },
                         [&plan](MxTree& tree) {
                           g_sorted[&plan] = MxTexts(tree.root.get());
                           return true;
                         });
                   },
                   [](benchmark::State& state, const Plan& plan) {
                     TimeFresh(
                         state, [&plan] { return BuildQt(plan); }, [](QtTree& tree) { tree.root()->sortChildren(0); },
                         [&plan](QtTree& tree) {
                           auto found = g_sorted.find(&plan);
                           return found == g_sorted.end() || found->second == QtTexts(tree.root());
                         });
                   }});
  // A subtree of 1,000 nodes moved to another group and back.
  cases.push_back({"move_subtree",
                   [](benchmark::State& state, const Plan& plan) {
                     TimeRepeated(
                         state, [&plan] { return SetupMoveMx(plan); },
                         [](MoveMx& m) {
                           m.tree.root->DragNode(m.moved, m.to, true);
                           m.tree.root->DragNode(m.moved, m.from, true);
                         },
                         [](MoveMx& m) {
                           const bool moved = m.tree.root->DragNode(m.moved, m.to, true) == 0 &&
                                              m.moved->GetParentNode() == m.to &&
                                              m.to->GetNodeCounts() == kMovedSubtree;
                           return m.tree.root->DragNode(m.moved, m.from, true) == 0 && moved;
                         });
                   },
                   [](benchmark::State& state, const Plan& plan) {
                     TimeRepeated(
                         state, [&plan] { return SetupMoveQt(plan); },
                         [](MoveQt& m) {
                           QtMoveTo(m.moved, m.to);
                           QtMoveTo(m.moved, m.from);
                         },
                         [](MoveQt& m) {
                           QtMoveTo(m.moved, m.to);
                           const bool moved = m.moved->parent() == m.to && CountQt(m.to) == kMovedSubtree;
                           QtMoveTo(m.moved, m.from);
                           return moved && m.moved->parent() == m.from;
                         });
                   }});
  return cases;
}

// The floors, mxunit only: the nodes and payloads allocated without linking
// them, and a walk that follows the links by hand without filters.
void AllocationFloor(benchmark::State& state, const Plan& plan) {
  std::vector<CMXTree*> nodes(plan.parent.size());
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = new CMXTree(NewPayload(static_cast<int>(i), plan.group[i]));
    state.SetIterationTime(Seconds(start));
    for (CMXTree* node : nodes) delete node;
  }
}

void LinkFloor(benchmark::State& state, const Plan& plan) {
  MxTree tree = BuildMx(plan);
  const CMXTree* root = tree.root.get();
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    int visited = 0;
    const CMXTree* n = root->GetChildNode();
    while (n != nullptr) {
      ++visited;
      if (n->GetChildNode() != nullptr) {
        n = n->GetChildNode();
        continue;
      }
      while (n != root && n->GetNextNode() == nullptr) n = n->GetParentNode();
      n = n == root ? nullptr : n->GetNextNode();
    }
    benchmark::DoNotOptimize(visited);
    state.SetIterationTime(Seconds(start));
  }
}

// The searches without a peer in QStandardItem, mxunit only: by node (a
// membership test) and by payload, for the last node in pre-order.
void SearchNode(benchmark::State& state, const Plan& plan) {
  MxTree tree = BuildMx(plan);
  CMXTree* target = tree.nodes[static_cast<size_t>(LastInPreOrder(plan))];
  if (tree.root->IsHasNode(target) != 1) state.SkipWithError("the node is not found");
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(tree.root->IsHasNode(target));
    state.SetIterationTime(Seconds(start));
  }
}

void SearchPayload(benchmark::State& state, const Plan& plan) {
  MxTree tree = BuildMx(plan);
  CMXTree* target = tree.nodes[static_cast<size_t>(LastInPreOrder(plan))];
  if (tree.root->IsHasNode(target->GetNode(), CMXTree::MXKIND_ALL) != target)
    state.SkipWithError("the payload is not found");
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(tree.root->IsHasNode(target->GetNode(), CMXTree::MXKIND_ALL));
    state.SetIterationTime(Seconds(start));
  }
}

// ---- the summary -----------------------------------------------------------------------

// Keeps the time of every run by name (the median with repetitions) while the
// console reporter prints as usual.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)) continue;
      if (median || times.count(run.run_name.function_name) == 0)
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;  // ms
};

std::string Key(const char* what, int shape, int n, const char* side) {
  return std::string(what) + "/" + kShapeNames[shape] + "/" + std::to_string(n) + "/" + side;
}

// Bytes the heap holds for the tree of a plan, per node.
template <typename Build>
double BytesPerNode(const Plan& plan, Build build) {
  malloc_trim(0);
  const size_t before = mallinfo2().uordblks;
  auto tree = build(plan);
  const size_t after = mallinfo2().uordblks;
  benchmark::DoNotOptimize(&tree);
  return static_cast<double>(after - before) / static_cast<double>(plan.parent.size());
}

void PrintSummary(const Recorder& recorder, const std::vector<Case>& cases, const std::vector<Plan>& plans) {
  auto time = [&recorder](const std::string& key) {
    auto found = recorder.times.find(key);
    return found == recorder.times.end() ? 0.0 : found->second;
  };
  auto ratio = [](double peer, double mine) { return peer > 0 && mine > 0 ? peer / mine : 0.0; };
  std::printf(
      "\ntimes in ms and ratios (Qt's time / mxunit's: above 1, mxunit is faster); goals: sort and walk >= 2x\n");
  std::printf("%-15s %-9s %8s %11s %11s %8s\n", "case", "shape", "nodes", "mxunit", "Qt", "ratio");
  for (const Case& c : cases) {
    for (int shape : {kFlat, kBalanced, kGroups}) {
      for (int n : kSizes) {
        const double mine = time(Key(c.name, shape, n, "mxunit"));
        const double peer = time(Key(c.name, shape, n, "qt"));
        std::printf("%-15s %-9s %8d %11.3f %11.3f %7.2fx\n", c.name, kShapeNames[shape], n, mine, peer,
                    ratio(peer, mine));
      }
    }
  }
  std::printf("\nfloors in ms: the walk against following the links by hand, the build against allocating alone\n");
  std::printf("%-9s %8s %11s %11s %8s %11s %11s %8s\n", "shape", "nodes", "walk", "links", "w/links", "build", "alloc",
              "b/alloc");
  for (int shape : {kFlat, kBalanced, kGroups}) {
    for (int n : kSizes) {
      const double walk = time(Key("walk", shape, n, "mxunit"));
      const double links = time(Key("link_floor", shape, n, "mxunit"));
      const double build = time(Key("build", shape, n, "mxunit"));
      const double alloc = time(Key("allocation_floor", shape, n, "mxunit"));
      std::printf("%-9s %8d %11.3f %11.3f %7.2fx %11.3f %11.3f %7.2fx\n", kShapeNames[shape], n, walk, links,
                  ratio(walk, links), build, alloc, ratio(build, alloc));
    }
  }
  std::printf("\nheap held per node in bytes (payload, its text and the node; Qt's item, its data and the model)\n");
  std::printf("%-9s %8s %9s %9s %8s\n", "shape", "nodes", "mxunit", "Qt", "Qt/mx");
  for (int shape : {kFlat, kBalanced, kGroups}) {
    const Plan& plan = plans[static_cast<size_t>(shape) * std::size(kSizes) + 1];
    const double mine = BytesPerNode(plan, BuildMx);
    const double peer = BytesPerNode(plan, BuildQt);
    std::printf("%-9s %8zu %9.1f %9.1f %7.2fx\n", kShapeNames[shape], plan.parent.size() - 1, mine, peer,
                ratio(peer, mine));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // QStandardItemModel needs no window; the offscreen platform lets the
  // application object start without a display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);

  static std::vector<Plan> plans;
  for (int shape : {kFlat, kBalanced, kGroups}) {
    for (int n : kSizes) plans.push_back(PlanOf(shape, n));
  }
  static const std::vector<Case> cases = Cases();
  // Every case starts on a heap whose free lists the cases before it left
  // consolidated and trimmed, so that none pays for the frees of another
  // (glibc consolidates its fast bins at the first large request after
  // them, which after a teardown of 10^6 items takes a third of a second).
  const auto add = [](const std::string& name, std::function<void(benchmark::State&, const Plan&)> run,
                      const Plan& plan) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [run, &plan](benchmark::State& state) {
                                   malloc_trim(0);
                                   run(state, plan);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  for (const Case& c : cases) {
    size_t p = 0;
    for (int shape : {kFlat, kBalanced, kGroups}) {
      for (int n : kSizes) {
        add(Key(c.name, shape, n, "mxunit"), c.mxunit, plans[p]);
        add(Key(c.name, shape, n, "qt"), c.qt, plans[p]);
        ++p;
      }
    }
  }
  size_t p = 0;
  for (int shape : {kFlat, kBalanced, kGroups}) {
    for (int n : kSizes) {
      add(Key("link_floor", shape, n, "mxunit"), LinkFloor, plans[p]);
      add(Key("allocation_floor", shape, n, "mxunit"), AllocationFloor, plans[p]);
      add(Key("search_node", shape, n, "mxunit"), SearchNode, plans[p]);
      add(Key("search_payload", shape, n, "mxunit"), SearchPayload, plans[p]);
      ++p;
    }
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  PrintSummary(recorder, cases, plans);
  benchmark::Shutdown();
  return 0;
}
