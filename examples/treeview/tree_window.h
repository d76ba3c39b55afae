// tree_window.h - a window with a common-controls tree view whose items mirror
// a CMXTree of folder entries. The model is the only source of truth: every
// user action goes to the model (a check box click through CheckNode, a drop
// through DragNode, "Sort" through SortChildren) and the view is then
// redrawn from it. A box shows one of three states from the model's check
// states and checked-child counts: checked, unchecked, or partly checked (a
// folder that is not checked while some entry within it is). Each node's
// draw information (tagDraw) holds its item's label rectangle and display
// row, taken from the control after every paint.
#ifndef MXUNIT_EXAMPLES_TREEVIEW_TREE_WINDOW_H_
#define MXUNIT_EXAMPLES_TREEVIEW_TREE_WINDOW_H_

#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folder_listing.h"

class TreeWindow {
 public:
  // The "Sort" menu command (WM_COMMAND).
  static constexpr UINT kSortCommand = 101;

  // Takes the model; `title` names the window.
  TreeWindow(std::unique_ptr<CMXTree> model, std::wstring title);

  // Creates and shows the window; false when Windows refuses.
  bool Create(HINSTANCE instance, int show);

  HWND Window() const { return m_window; }
  HWND Tree() const { return m_tree; }
  CMXTree* Model() const { return m_model.get(); }

  // The model's nodes in the order the view shows them: the root, then
  // GetNextNode's pre-order walk.
  std::vector<CMXTree*> ModelOrder() const;
  // The item that shows `node`, and the node an item shows.
  static HTREEITEM ItemOf(const CMXTree* node) { return static_cast<HTREEITEM>(node->GetUsrData()); }
  static CMXTree* NodeOf(HWND tree, HTREEITEM item);
  // True when the item's state image is the checked box, or the partly
  // checked one.
  static bool IsChecked(HWND tree, HTREEITEM item);
  static bool IsPartlyChecked(HWND tree, HTREEITEM item);

  // Calls `tick` every `milliseconds` on the window's thread, once the
  // message queue holds nothing else (timer messages come last).
  void SetTicker(UINT milliseconds, std::function<void()> tick);
  // Closes the window; the message loop then ends with `exitCode`.
  void Close(int exitCode);
  int ExitCode() const { return m_exitCode; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnNotify(const NMHDR& header);
  // The tree control's own window procedure, ahead of the control's: a
  // click on a check box (or Space on the selected item) goes to the model
  // and never reaches the control, which knows only two box states.
  static LRESULT CALLBACK TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam);
  // Appends the partly checked box to the control's state images.
  void AddPartlyCheckedImage();

  // Items anew from the model's structure, all expanded.
  void Rebuild();
  // Every item's check box from its node's check state and counts.
  void ShowChecks();
  // A click on the box of `node`: a checked node is unchecked, any other
  // (a partly checked folder too) checked, with everything below it,
  // through CheckNode; then the boxes follow the model (so a folder shows
  // checked exactly when all its entries are).
  void ToggleCheck(CMXTree* node);
  // Each node's rectangle and display row from the control; nodes of hidden
  // items get a zero rectangle and row -1.
  void KeepDrawInfo();

  void BeginDrag(HTREEITEM item);
  HTREEITEM DropTargetAt(LPARAM windowPoint) const;
  void EndDrag(bool drop, LPARAM windowPoint);

  std::unique_ptr<CMXTree> m_model;
  std::wstring m_title;
  HWND m_window = nullptr;
  HWND m_tree = nullptr;
  WNDPROC m_treeProc = nullptr;  // the control's own window procedure
  bool m_boxPressed = false;     // the button went down on a check box
  CMXTree* m_dragged = nullptr;  // the node being dragged, while a drag lasts
  std::function<void()> m_tick;
  int m_exitCode = 0;
};

// Runs the self-test `steps` on `window` once its message loop runs, and
// prints what it checks; see self_test.cpp. `closeSignal`, when not empty, is
// a file whose appearance closes the window after the steps (so that a
// screenshot can be taken first); without it the window closes at once.
void StartSelfTest(TreeWindow& window, std::vector<std::wstring> steps, std::wstring closeSignal);

#endif  // MXUNIT_EXAMPLES_TREEVIEW_TREE_WINDOW_H_
