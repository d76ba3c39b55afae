// treeview: a window with a tree view of check boxes over a folder listing
// held in a CMXTree. Click a box to check or uncheck an entry with everything
// in it (a folder shows checked exactly when all its entries are, and partly
// checked while only some of them are; a click checks a partly checked one),
// drag entries onto folders (or onto a file, to reach that file's folder),
// and use View > Sort to put folders first and names in order.
//
//   treeview [FOLDER] [--close-on FILE] [--self-test STEP...]
//
// Without FOLDER it shows a small built-in listing. With --self-test it runs
// the steps (see self_test.cpp), prints each result and exits with 0 when the
// control and the model agreed throughout; --close-on keeps the window open
// after the steps until FILE exists (at most a minute).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tree_window.h"

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 1;
  std::wstring folder;
  std::wstring closeSignal;
  std::vector<std::wstring> steps;
  bool selfTest = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (selfTest) {
      steps.push_back(arg);
    } else if (arg == L"--self-test") {
      selfTest = true;
    } else if (arg == L"--close-on" && i + 1 < argc) {
      closeSignal = argv[++i];
    } else {
      folder = arg;
    }
  }
  LocalFree(argv);

  const std::filesystem::path path(folder);
  std::unique_ptr<CMXTree> model(NewRoot(folder.empty() ? MXTEXT("project") : path.filename().wstring()));
  if (folder.empty()) {
    AddSampleListing(model.get());
  } else if (!AddFolderListing(model.get(), path)) {
    std::fprintf(stderr, "treeview: cannot read the folder\n");
    return 1;
  }

  std::wstring title = L"mxunit tree view: " + std::wstring(model->GetUuid());
  TreeWindow window(std::move(model), std::move(title));
  if (!window.Create(GetModuleHandleW(nullptr), SW_SHOWNORMAL)) {
    std::fprintf(stderr, "treeview: cannot create the window\n");
    return 1;
  }
  if (selfTest) StartSelfTest(window, std::move(steps), std::move(closeSignal));

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
