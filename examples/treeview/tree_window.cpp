// tree_window.cpp - the tree view window: the view drawn from the model, and
// the user's check box clicks, drags and "Sort" turned into model operations.
#include "tree_window.h"

#include <unordered_map>
#include <utility>

namespace {

constexpr wchar_t kWindowClass[] = L"MxunitTreeView";
constexpr UINT_PTR kTickTimer = 1;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 270;
// State images of a TVS_CHECKBOXES tree view (0 is no image), and the one
// this window adds.
constexpr UINT kUncheckedImage = 1;
constexpr UINT kCheckedImage = 2;
constexpr UINT kPartlyCheckedImage = 3;
// DragNode's answer for a drop that moves the node.
constexpr int kMoved = 0;

// The state image of an item.
UINT StateImage(HWND tree, HTREEITEM item) { return TreeView_GetItemState(tree, item, TVIS_STATEIMAGEMASK) >> 12; }

TVITEMW StateItem(HTREEITEM item, UINT image) {
  TVITEMW change{};
  change.mask = TVIF_STATE;
  change.hItem = item;
  change.state = INDEXTOSTATEIMAGEMASK(image);
  change.stateMask = TVIS_STATEIMAGEMASK;
  return change;
}

// A memory device context with a bitmap of its own selected into it, for
// drawing an image; both are deleted with the object.
class MemoryBitmap {
 public:
  MemoryBitmap(int width, int height) {
    HDC screen = GetDC(nullptr);
    m_dc = CreateCompatibleDC(screen);
    m_bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    m_old = SelectObject(m_dc, m_bitmap);
  }
  ~MemoryBitmap() {
    Deselect();
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;

  HDC Dc() const { return m_dc; }
  // The bitmap, taken out of the device context (an image list accepts no
  // other); it still belongs to this object.
  HBITMAP Bitmap() {
    Deselect();
    return m_bitmap;
  }

 private:
  void Deselect() {
    if (m_old != nullptr) SelectObject(m_dc, m_old);
    m_old = nullptr;
  }

  HDC m_dc;
  HBITMAP m_bitmap;
  HGDIOBJ m_old;
};

}  // namespace

TreeWindow::TreeWindow(std::unique_ptr<CMXTree> model, std::wstring title)
    : m_model(std::move(model)), m_title(std::move(title)) {}

bool TreeWindow::Create(HINSTANCE instance, int show) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &TreeWindow::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);

  HMENU view = CreatePopupMenu();
  AppendMenuW(view, MF_STRING, kSortCommand, L"&Sort");
  HMENU menu = CreateMenu();
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
  m_window = CreateWindowExW(0, kWindowClass, m_title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, kWindowWidth, kWindowHeight,
                             nullptr, menu, instance, this);
  if (m_window == nullptr) return false;
  ShowWindow(m_window, show);
  UpdateWindow(m_window);
  return true;
}

std::vector<CMXTree*> TreeWindow::ModelOrder() const {
  std::vector<CMXTree*> order{m_model.get()};
  for (CMXTree* n = m_model->GetNextNode(nullptr, kAnyFlags, CMXTree::MXKIND_ALL); n != nullptr;
       n = m_model->GetNextNode(n, kAnyFlags, CMXTree::MXKIND_ALL)) {
    order.push_back(n);
  }
  return order;
}

CMXTree* TreeWindow::NodeOf(HWND tree, HTREEITEM item) {
  TVITEMW query{};
  query.mask = TVIF_PARAM;
  query.hItem = item;
  return TreeView_GetItem(tree, &query) ? reinterpret_cast<CMXTree*>(query.lParam) : nullptr;
}

bool TreeWindow::IsChecked(HWND tree, HTREEITEM item) { return StateImage(tree, item) == kCheckedImage; }

bool TreeWindow::IsPartlyChecked(HWND tree, HTREEITEM item) { return StateImage(tree, item) == kPartlyCheckedImage; }

void TreeWindow::SetTicker(UINT milliseconds, std::function<void()> tick) {
  m_tick = std::move(tick);
  SetTimer(m_window, kTickTimer, milliseconds, nullptr);
}

void TreeWindow::Close(int exitCode) {
  m_exitCode = exitCode;
  KillTimer(m_window, kTickTimer);
  DestroyWindow(m_window);
}

LRESULT CALLBACK TreeWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TreeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->m_window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TreeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self != nullptr ? self->Handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TreeWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      m_tree =
          CreateWindowExW(0, WC_TREEVIEWW, L"",
                          WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                          0, 0, 0, 0, m_window, nullptr, nullptr, nullptr);
      if (m_tree == nullptr) return -1;
      // Set after creation, the style makes the control build its check box
      // images reliably.
      SetWindowLongPtrW(m_tree, GWL_STYLE, GetWindowLongPtrW(m_tree, GWL_STYLE) | TVS_CHECKBOXES);
      AddPartlyCheckedImage();
      SetWindowLongPtrW(m_tree, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      m_treeProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(m_tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeWindow::TreeProc)));
      Rebuild();
      return 0;
    case WM_SIZE:
      MoveWindow(m_tree, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
      if (LOWORD(wParam) == kSortCommand) {
        SortListing(m_model.get());
        Rebuild();
      }
      return 0;
    case WM_MOUSEMOVE:
      if (m_dragged != nullptr) TreeView_SelectDropTarget(m_tree, DropTargetAt(lParam));
      return 0;
    case WM_LBUTTONUP:
      if (m_dragged != nullptr) EndDrag(true, lParam);
      return 0;
    case WM_CAPTURECHANGED:
      if (m_dragged != nullptr) EndDrag(false, 0);
      return 0;
    case WM_TIMER:
      if (wParam == kTickTimer && m_tick) m_tick();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(m_exitCode);
      return 0;
    default:
      return DefWindowProcW(m_window, message, wParam, lParam);
  }
}

LRESULT TreeWindow::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != m_tree) return 0;
  switch (header.code) {
    case TVN_BEGINDRAGW:
      BeginDrag(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem);
      return 0;
    case NM_CUSTOMDRAW: {
      const DWORD stage = reinterpret_cast<const NMTVCUSTOMDRAW&>(header).nmcd.dwDrawStage;
      if (stage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT;
      if (stage == CDDS_POSTPAINT) KeepDrawInfo();
      return CDRF_DODEFAULT;
    }
    default:
      return 0;
  }
}

LRESULT CALLBACK TreeWindow::TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TreeWindow*>(GetWindowLongPtrW(tree, GWLP_USERDATA));
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TVHITTESTINFO hit{};
      hit.pt = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const HTREEITEM item = TreeView_HitTest(tree, &hit);
      CMXTree* node = (hit.flags & TVHT_ONITEMSTATEICON) != 0 ? NodeOf(tree, item) : nullptr;
      if (node == nullptr) break;
      SetFocus(tree);
      self->m_boxPressed = true;
      self->ToggleCheck(node);
      return 0;
    }
    case WM_LBUTTONUP:
      // The release of a click on a box is the model's too: some versions
      // of the control toggle the box on it.
      if (!self->m_boxPressed) break;
      self->m_boxPressed = false;
      return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
      if (wParam != (message == WM_KEYDOWN ? VK_SPACE : L' ')) break;
      if (message == WM_KEYDOWN) {
        const HTREEITEM item = TreeView_GetSelection(tree);
        if (CMXTree* node = item != nullptr ? NodeOf(tree, item) : nullptr) self->ToggleCheck(node);
      }
      return 0;
    default:
      break;
  }
  return CallWindowProcW(self->m_treeProc, tree, message, wParam, lParam);
}

void TreeWindow::AddPartlyCheckedImage() {
  HIMAGELIST states = TreeView_GetImageList(m_tree, TVSIL_STATE);
  int width = 0;
  int height = 0;
  if (states == nullptr || !ImageList_GetIconSize(states, &width, &height)) return;
  // The unchecked box with a filled square inside, at the index after the
  // control's own images; opaque on the window's colour, since the control's
  // images may have an alpha channel and no mask.
  MemoryBitmap image(width, height);
  RECT all{0, 0, width, height};
  FillRect(image.Dc(), &all, GetSysColorBrush(COLOR_WINDOW));
  ImageList_Draw(states, kUncheckedImage, image.Dc(), 0, 0, ILD_NORMAL);
  const int inset = width * 5 / 16;
  RECT mark{inset, inset, width - inset, height - inset};
  FillRect(image.Dc(), &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
  if (ImageList_GetImageCount(states) != static_cast<int>(kPartlyCheckedImage)) {
    ImageList_SetImageCount(states, kPartlyCheckedImage);
  }
  ImageList_Add(states, image.Bitmap(), nullptr);
}

void TreeWindow::Rebuild() {
  SendMessageW(m_tree, WM_SETREDRAW, FALSE, 0);
  TreeView_DeleteAllItems(m_tree);
  const std::vector<CMXTree*> order = ModelOrder();
  for (CMXTree* node : order) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = node == m_model.get() ? TVI_ROOT : ItemOf(node->GetParentNode());
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(node->GetUuid());
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    node->SetUsrData(TreeView_InsertItem(m_tree, &insert), nullptr);
  }
  for (CMXTree* node : order) {
    if (node->IsHasChilds()) TreeView_Expand(m_tree, ItemOf(node), TVE_EXPAND);
  }
  ShowChecks();
  SendMessageW(m_tree, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(m_tree, nullptr, TRUE);
  KeepDrawInfo();
}

void TreeWindow::ShowChecks() {
  // Partly checked: not checked, while a checked entry (the check count) or
  // a partly checked folder stands directly in it. Entries come after their
  // folder in the walk, so going backwards each folder's entries are known.
  const std::vector<CMXTree*> order = ModelOrder();
  std::unordered_map<const CMXTree*, UINT> images;
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    const CMXTree* node = *at;
    UINT image = node->GetFlags(CMXTree::MXFLAG_CHECKED) ? kCheckedImage
                 : node->GetCheckCount() > 0             ? kPartlyCheckedImage
                                                         : kUncheckedImage;
    for (const CMXTree* c = node->GetChildNode(); c != nullptr && image == kUncheckedImage; c = c->GetNextNode()) {
      if (images[c] == kPartlyCheckedImage) image = kPartlyCheckedImage;
    }
    images[node] = image;
    TVITEMW change = StateItem(ItemOf(node), image);
    TreeView_SetItem(m_tree, &change);
  }
}

void TreeWindow::ToggleCheck(CMXTree* node) {
  // The node and everything below it.
  node->CheckNode(node->GetFlags(CMXTree::MXFLAG_CHECKED) ? CMXTree::MXCHECK_OFF : CMXTree::MXCHECK_ON);
  ShowChecks();
}

void TreeWindow::KeepDrawInfo() {
  for (CMXTree* node : ModelOrder()) {
    node->SetRect(RECT{0, 0, 0, 0});
    node->SetIndex(-1);
  }
  int row = 0;
  for (HTREEITEM item = TreeView_GetRoot(m_tree); item != nullptr; item = TreeView_GetNextVisible(m_tree, item)) {
    CMXTree* node = NodeOf(m_tree, item);
    RECT label;
    if (node == nullptr || !TreeView_GetItemRect(m_tree, item, &label, TRUE)) continue;
    node->SetRect(label);
    node->SetIndex(row++);
  }
}

void TreeWindow::BeginDrag(HTREEITEM item) {
  m_dragged = NodeOf(m_tree, item);
  if (m_dragged != nullptr) SetCapture(m_window);
}

HTREEITEM TreeWindow::DropTargetAt(LPARAM windowPoint) const {
  TVHITTESTINFO hit{};
  hit.pt = POINT{static_cast<short>(LOWORD(windowPoint)), static_cast<short>(HIWORD(windowPoint))};
  MapWindowPoints(m_window, m_tree, &hit.pt, 1);
  const HTREEITEM item = TreeView_HitTest(m_tree, &hit);
  return (hit.flags & TVHT_ONITEM) != 0 ? item : nullptr;
}

void TreeWindow::EndDrag(bool drop, LPARAM windowPoint) {
  CMXTree* dragged = m_dragged;
  m_dragged = nullptr;  // first, as releasing the capture comes back as WM_CAPTURECHANGED
  ReleaseCapture();
  TreeView_SelectDropTarget(m_tree, nullptr);
  const HTREEITEM target = drop ? DropTargetAt(windowPoint) : nullptr;
  if (target == nullptr) return;
  // A drop on a file puts the entry in that file's folder; the tree refuses
  // drops that would not move it or that would put a folder inside itself.
  if (m_model->DragNode(dragged, NodeOf(m_tree, target), true) == kMoved) {
    Rebuild();
  } else {
    MessageBeep(MB_ICONWARNING);
  }
}
