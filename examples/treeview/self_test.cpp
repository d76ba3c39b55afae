// self_test.cpp - drives the tree view window the way a user would and checks,
// after every step, that the control and the model agree.
//
// Steps: "check:NAME" clicks the check box of the entry NAME, "check-children:
// NAME" clicks the box of every unchecked entry directly in the folder NAME,
// "drag:NAME>TARGET" drags NAME onto TARGET with the mouse (a drop into
// NAME's own subtree must change nothing), "sort" sends the "Sort" menu
// command. Clicks and drags are mouse messages posted to the
// control at the places TVM_GETITEMRECT and TVM_HITTEST name, so they take
// the paths of real input (the window's handling of a click on a box, the
// control's drag detection, the TVN_BEGINDRAG handler). Steps run on a timer,
// whose messages come only once the queue is empty, so each check sees the
// consequences of the input before it. After each step the whole view is
// compared with the model: the items' order, texts, depths, check boxes and
// child counts against the model's pre-order walk, levels,
// GetSingleLevelChildCount and GetCheckCount, the carried check rule, the
// partly checked boxes (a folder not checked while an entry directly in it is
// checked or partly checked), and each node's tagDraw against the control. Every
// result line goes to standard output; the window closes with exit code 0
// when everything agreed, 1 otherwise, and 2 when the steps did not finish in
// time.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "tree_window.h"

namespace {

constexpr UINT kTickMilliseconds = 100;
constexpr DWORD kStepsTimeLimitMs = 30000;
constexpr DWORD kCloseSignalTimeLimitMs = 60000;
constexpr int kExitMismatch = 1;
constexpr int kExitTimeout = 2;
constexpr size_t kTextLimit = 260;

// A step is a sequence of phases, one per timer tick; a phase answers
// whether the step needs another tick, is ready for its check, or failed.
enum class Phase { kAgain, kDone, kFailed };

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring ItemText(HWND tree, HTREEITEM item) {
  wchar_t buffer[kTextLimit] = {};
  TVITEMW query{};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = buffer;
  query.cchTextMax = static_cast<int>(kTextLimit);
  TreeView_GetItem(tree, &query);
  return buffer;
}

// The control's items in pre-order.
std::vector<HTREEITEM> ControlOrder(HWND tree) {
  std::vector<HTREEITEM> order;
  HTREEITEM item = TreeView_GetRoot(tree);
  while (item != nullptr) {
    order.push_back(item);
    HTREEITEM next = TreeView_GetChild(tree, item);
    for (HTREEITEM up = item; next == nullptr && up != nullptr; up = TreeView_GetParent(tree, up)) {
      next = TreeView_GetNextSibling(tree, up);
    }
    item = next;
  }
  return order;
}

int ControlDepth(HWND tree, HTREEITEM item) {
  int depth = 0;
  for (HTREEITEM up = TreeView_GetParent(tree, item); up != nullptr; up = TreeView_GetParent(tree, up)) ++depth;
  return depth;
}

POINT Center(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

void PostMouse(HWND window, UINT message, POINT point, WPARAM keys) {
  PostMessageW(window, message, keys, MAKELPARAM(point.x, point.y));
}

class SelfTest {
 public:
  SelfTest(TreeWindow& window, std::vector<std::wstring> steps, std::wstring closeSignal)
      : m_window(window), m_steps(std::move(steps)), m_closeSignal(std::move(closeSignal)) {}

  void Tick();

 private:
  HWND Tree() const { return m_window.Tree(); }
  CMXTree* Find(const std::wstring& name) const {
    return m_window.Model()->IsHasNode(name.c_str(), CMXTree::MXKIND_ALL, nullptr);
  }
  // One phase of the current step; fills m_expectation with what must hold
  // once the step is done.
  Phase RunPhase(const std::wstring& step);
  Phase Click(CMXTree* node);
  // Every disagreement between the control and the model, one per line.
  std::string Disagreements() const;
  void Finish(int exitCode, const char* message);

  TreeWindow& m_window;
  std::vector<std::wstring> m_steps;
  std::wstring m_closeSignal;
  size_t m_step = 0;
  int m_phase = 0;
  std::function<std::string()> m_expectation;  // empty text when met
  DWORD m_started = GetTickCount();
  DWORD m_stepsDone = 0;
  bool m_finished = false;  // the steps are over (or timed out)
  int m_failures = 0;
};

void SelfTest::Tick() {
  if (m_finished) {  // waiting for the close signal
    const bool signalled = GetFileAttributesW(m_closeSignal.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (signalled || GetTickCount() - m_stepsDone > kCloseSignalTimeLimitMs) {
      m_window.Close(m_failures == 0 ? 0 : kExitMismatch);
    }
    return;
  }
  if (m_step == m_steps.size()) {
    Finish(m_failures == 0 ? 0 : kExitMismatch, m_failures == 0 ? "self-test: passed" : "self-test: FAILED");
    return;
  }
  if (GetTickCount() - m_started > kStepsTimeLimitMs) {
    Finish(kExitTimeout, "self-test: timed out");
    return;
  }
  const std::wstring& step = m_steps[m_step];
  const Phase phase = RunPhase(step);
  if (phase == Phase::kAgain) {
    ++m_phase;
    return;
  }
  std::string problems = phase == Phase::kFailed ? "the step could not be carried out\n" : "";
  if (phase == Phase::kDone) {
    problems += Disagreements();
    if (m_expectation) problems += m_expectation();
  }
  const CMXTree* root = m_window.Model();
  std::printf("step %zu %s: %s (%d entries, %d checked at the top, %d at the top)\n", m_step + 1, Narrow(step).c_str(),
              problems.empty() ? "ok" : "MISMATCH", root->GetNodeCounts(), root->GetCheckCount(),
              root->GetSingleLevelChildCount());
  if (!problems.empty()) {
    std::printf("%s", problems.c_str());
    ++m_failures;
  }
  std::fflush(stdout);
  ++m_step;
  m_phase = 0;
  m_expectation = nullptr;
}

void SelfTest::Finish(int exitCode, const char* message) {
  std::printf("%s\n", message);
  std::fflush(stdout);
  if (exitCode == kExitTimeout || m_closeSignal.empty()) {
    m_window.Close(exitCode);
    return;
  }
  m_finished = true;
  m_stepsDone = GetTickCount();
  std::printf("self-test: window ready\n");  // the screenshot can be taken now
  std::fflush(stdout);
}

Phase SelfTest::Click(CMXTree* node) {
  RECT label;
  if (!TreeView_GetItemRect(Tree(), TreeWindow::ItemOf(node), &label, TRUE)) return Phase::kFailed;
  // The check box lies left of the label: find its span on the label's row.
  const int y = (label.top + label.bottom) / 2;
  int right = -1;
  int left = -1;
  for (int x = label.left - 1; x >= 0; --x) {
    TVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    TreeView_HitTest(Tree(), &hit);
    const bool onBox = (hit.flags & TVHT_ONITEMSTATEICON) != 0;
    if (onBox && right < 0) right = x;
    if (onBox) left = x;
    if (!onBox && right >= 0) break;
  }
  if (right < 0) return Phase::kFailed;
  const POINT box{(left + right) / 2, y};
  PostMouse(Tree(), WM_LBUTTONDOWN, box, MK_LBUTTON);
  PostMouse(Tree(), WM_LBUTTONUP, box, 0);
  return Phase::kDone;
}

Phase SelfTest::RunPhase(const std::wstring& step) {
  const size_t colon = step.find(L':');
  const std::wstring verb = step.substr(0, colon);
  const std::wstring argument = colon == std::wstring::npos ? L"" : step.substr(colon + 1);
  if (verb == L"sort") {
    if (m_phase == 0) {
      PostMessageW(m_window.Window(), WM_COMMAND, TreeWindow::kSortCommand, 0);
      return Phase::kAgain;
    }
    m_expectation = [this] {
      std::string problems;
      for (CMXTree* folder : m_window.ModelOrder()) {
        for (CMXTree* c = folder->GetChildNode(); c != nullptr && c->GetNextNode() != nullptr; c = c->GetNextNode()) {
          CMXTree* next = c->GetNextNode();
          const bool inOrder =
              c->IsRoot() != next->IsRoot() ? c->IsRoot() : MXString(c->GetUuid()) < MXString(next->GetUuid());
          if (!inOrder) problems += "  " + NameOf(c) + " sorts after " + NameOf(next) + "\n";
        }
      }
      return problems;
    };
    return Phase::kDone;
  }
  if (verb == L"check") {
    CMXTree* node = Find(argument);
    if (node == nullptr) return Phase::kFailed;
    if (m_phase > 0) return Phase::kDone;
    // The node must flip, and everything below it must follow.
    m_expectation = [node, wanted = !node->GetFlags(CMXTree::MXFLAG_CHECKED)] {
      std::string problems;
      if (node->GetFlags(CMXTree::MXFLAG_CHECKED) != wanted)
        problems += "  " + NameOf(node) + " did not change its check state\n";
      for (CMXTree* n = node->GetNextNode(nullptr, kAnyFlags, CMXTree::MXKIND_ALL); n != nullptr;
           n = node->GetNextNode(n, kAnyFlags, CMXTree::MXKIND_ALL)) {
        if (n->GetFlags(CMXTree::MXFLAG_CHECKED) != wanted)
          problems += "  " + NameOf(n) + " did not follow its folder\n";
      }
      return problems;
    };
    return Click(node) == Phase::kDone ? Phase::kAgain : Phase::kFailed;
  }
  if (verb == L"check-children") {
    CMXTree* folder = Find(argument);
    if (folder == nullptr) return Phase::kFailed;
    for (CMXTree* c = folder->GetChildNode(); c != nullptr; c = c->GetNextNode()) {
      if (!TreeWindow::IsChecked(Tree(), TreeWindow::ItemOf(c))) {
        return Click(c) == Phase::kDone ? Phase::kAgain : Phase::kFailed;  // one box per tick
      }
    }
    m_expectation = [this, folder] {
      return folder->GetFlags(CMXTree::MXFLAG_CHECKED)
                 ? std::string()
                 : "  " + NameOf(folder) + " is not checked with all its entries\n";
    };
    return Phase::kDone;
  }
  if (verb == L"drag") {
    const size_t arrow = argument.find(L'>');
    CMXTree* node = Find(argument.substr(0, arrow));
    CMXTree* target = arrow == std::wstring::npos ? nullptr : Find(argument.substr(arrow + 1));
    if (node == nullptr || target == nullptr) return Phase::kFailed;
    RECT from;
    RECT to;
    if (!TreeView_GetItemRect(Tree(), TreeWindow::ItemOf(node), &from, TRUE) ||
        !TreeView_GetItemRect(Tree(), TreeWindow::ItemOf(target), &to, TRUE)) {
      return Phase::kFailed;
    }
    if (m_phase == 0) {  // press on the item and move away: the control starts a drag
      PostMouse(Tree(), WM_LBUTTONDOWN, Center(from), MK_LBUTTON);
      PostMouse(Tree(), WM_MOUSEMOVE, Center(to), MK_LBUTTON);
      return Phase::kAgain;
    }
    if (m_phase == 1) {  // the window holding the capture gets the rest of the drag
      const HWND capture = GetCapture();
      if (capture != m_window.Window()) return Phase::kFailed;
      POINT drop = Center(to);
      MapWindowPoints(Tree(), capture, &drop, 1);
      PostMouse(capture, WM_MOUSEMOVE, drop, MK_LBUTTON);
      PostMouse(capture, WM_LBUTTONUP, drop, 0);
      // A drop into the dragged folder's own subtree must leave it in place.
      CMXTree* destination = target->IsRoot() ? target : target->GetParentNode();
      const bool intoItself = destination == node || node->IsHasNode(destination) != 0;
      CMXTree* parent = intoItself ? node->GetParentNode() : destination;
      m_expectation = [node, parent] {
        return node->GetParentNode() == parent ? std::string()
                                               : "  " + NameOf(node) + " is not under " + NameOf(parent) + "\n";
      };
      return Phase::kAgain;
    }
    return Phase::kDone;
  }
  return Phase::kFailed;
}

std::string SelfTest::Disagreements() const {
  std::string problems;
  auto note = [&problems](const CMXTree* node, const std::string& what) {
    problems += "  " + NameOf(node) + ": " + what + "\n";
  };
  const std::vector<CMXTree*> nodes = m_window.ModelOrder();
  const std::vector<HTREEITEM> items = ControlOrder(Tree());
  if (nodes.size() != items.size()) {
    problems += "  the control shows " + std::to_string(items.size()) + " items, the model holds " +
                std::to_string(nodes.size()) + " nodes\n";
    return problems;
  }
  int row = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    CMXTree* node = nodes[i];
    const HTREEITEM item = items[i];
    if (TreeWindow::NodeOf(Tree(), item) != node || ItemText(Tree(), item) != node->GetUuid()) {
      note(node, "item " + std::to_string(i) + " shows " + Narrow(ItemText(Tree(), item)));
      continue;
    }
    const int depth = node == m_window.Model() ? 0 : node->GetLevel() + 1;  // the root's children are level 0
    if (ControlDepth(Tree(), item) != depth) note(node, "depth differs from the level");
    if (TreeWindow::IsChecked(Tree(), item) != node->GetFlags(CMXTree::MXFLAG_CHECKED))
      note(node, "check box differs from the model");
    int children = 0;
    int checked = 0;
    int partly = 0;
    for (HTREEITEM c = TreeView_GetChild(Tree(), item); c != nullptr; c = TreeView_GetNextSibling(Tree(), c)) {
      ++children;
      if (TreeWindow::IsChecked(Tree(), c)) ++checked;
      if (TreeWindow::IsPartlyChecked(Tree(), c)) ++partly;
    }
    if (children != node->GetSingleLevelChildCount()) note(node, "child count differs");
    if (checked != node->GetCheckCount()) note(node, "check count differs");
    if (children > 0 && node->GetFlags(CMXTree::MXFLAG_CHECKED) != (checked == children))
      note(node, "checked, but not all its entries are");
    const bool partlyChecked = !node->GetFlags(CMXTree::MXFLAG_CHECKED) && (checked > 0 || partly > 0);
    if (TreeWindow::IsPartlyChecked(Tree(), item) != partlyChecked)
      note(node, partlyChecked ? "not drawn partly checked, though some of its entries are checked"
                               : "drawn partly checked, though none of its entries is");
    RECT label;
    const RECT& kept = *node->GetRect();
    if (!TreeView_GetItemRect(Tree(), item, &label, TRUE) || label.left != kept.left || label.top != kept.top ||
        label.right != kept.right || label.bottom != kept.bottom || node->GetIndex() != row) {
      note(node, "draw information differs from the control");
    }
    ++row;
  }
  return problems;
}

}  // namespace

void StartSelfTest(TreeWindow& window, std::vector<std::wstring> steps, std::wstring closeSignal) {
  auto test = std::make_shared<SelfTest>(window, std::move(steps), std::move(closeSignal));
  window.SetTicker(kTickMilliseconds, [test] { test->Tick(); });
}
