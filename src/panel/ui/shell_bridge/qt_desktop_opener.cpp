#include "panel/ui/shell_bridge/qt_desktop_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace kestrel::panel {

bool openWithDesktop(const std::string& url) {
  // StrictMode: the address goes on as written, never "repaired" into another one.
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  return address.isValid() && QDesktopServices::openUrl(address);
}

}  // namespace kestrel::panel
