// The desktop's URL opener through Qt: the panel's second way to open a web address.
#pragma once

#include <string>

namespace kestrel::panel {

// True when the desktop accepted the address.
bool openWithDesktop(const std::string& url);

}  // namespace kestrel::panel
