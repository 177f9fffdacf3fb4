#include "filechooser.h"

#include <wx/filedlg.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

#include "frame.h"
#include "msgbox.h"
#include "uiapp.h"

namespace zkui {

namespace {

// The largest size the chooser is given; a smaller screen area gives its own.
constexpr int kChooserWidth = 960;
constexpr int kChooserHeight = 720;

std::mutex gHookMutex;
FileChooserHook gHook;       // guarded by gHookMutex
wxDialog* gOpenP = nullptr;  // the chooser on screen; user-interface thread

// The toolkit's chooser takes a size of its own as it shows (1096x822 whatever the screen, so
// that on a 1024x768 screen its name field and buttons are off it), and its own SetSize does
// nothing. Once it shows, it is given a size that fits the screen area, centred in it, through
// the sizing every top-level window has.
class FittedFileDialog : public wxFileDialog {
 public:
  using wxFileDialog::wxFileDialog;

  void fitOnScreen() {
    Rect area = screenArea();
    Rect r =
        placeIn(area, std::min(kChooserWidth, area.width), std::min(kChooserHeight, area.height));
    wxTopLevelWindow::DoSetSize(r.x, r.y, r.width, r.height, wxSIZE_AUTO);
  }
};

int showChooser(const FileChooserRequest& r, std::string& path) {
  long style = r.save ? wxFD_SAVE : wxFD_OPEN;
  if (r.save && r.overwritePrompt) style |= wxFD_OVERWRITE_PROMPT;
  if (!r.save && r.mustExist) style |= wxFD_FILE_MUST_EXIST;
  FittedFileDialog dialog(
      r.ownerP, wxString::FromUTF8(r.title), wxString::FromUTF8(r.directory),
      wxString::FromUTF8(r.fileName),
      wxString::FromUTF8(toolkitFilter(r.filter).empty() ? std::string("*")
                                                         : toolkitFilter(r.filter)),
      style);
  dialog.Bind(wxEVT_SHOW, [&dialog](wxShowEvent& e) {
    e.Skip();
    if (e.IsShown()) dialog.fitOnScreen();
  });
  wxDialog* outerP = std::exchange(gOpenP, &dialog);
  int answer = dialog.ShowModal();
  gOpenP = outerP;
  if (answer != wxID_OK) return kIdBoxCancel;
  path = withDefaultExtension(dialog.GetPath().utf8_string(), r.defaultExtension);
  return kIdBoxOk;
}

}  // namespace

std::string toolkitFilter(const std::string& filter) {
  std::string out = filter;
  while (!out.empty() && out.back() == '|') out.pop_back();
  return out;
}

std::string withDefaultExtension(const std::string& path, const std::string& extension) {
  if (extension.empty() || path.empty()) return path;
  if (std::filesystem::path(path).has_extension()) return path;
  return path + "." + extension;
}

wxDialog* openFileChooser() {
  return gOpenP;
}

FileChooserHook setFileChooserHook(FileChooserHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  std::swap(gHook, hook);
  return hook;
}

int chooseFile(const FileChooserRequest& request, std::string& path) {
  FileChooserHook hook;
  {
    std::lock_guard<std::mutex> lock(gHookMutex);
    hook = gHook;
  }
  if (hook) {
    std::string chosen = path;
    int answer = hook(request, chosen);
    if (answer == kIdBoxOk) path = withDefaultExtension(chosen, request.defaultExtension);
    return answer;
  }
  if (isUiThread()) return showChooser(request, path);
  int answer = 0;
  callOnUiThread(appCallTarget(), [&] { answer = showChooser(request, path); });
  return answer;
}

}  // namespace zkui
