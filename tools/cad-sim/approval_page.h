// The HTML pages a person sees when approving a radio: the form, the result, and the clear
// messages for codes that cannot be approved.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::cadsim {

std::string htmlEscape(std::string_view text);

// The approval form for `code`; `csrf` goes into a hidden field, `error` (if any) above it.
std::string approvalFormPage(const std::string& code, const std::string& csrf,
                             const std::string& error = "");
std::string approvedPage(const std::string& callsign);
std::string messagePage(const std::string& title, const std::string& text);

}  // namespace kestrel::cadsim
