/*
 * Builds complete HTML documents as strings. Each page function puts together a body fragment,
 * escaping the values it is given, and passes it to page(), which wraps it in the shared head and
 * styles. Nothing is kept between calls, so the functions can be used in any order.
 */
#include "approval_page.h"

namespace kestrel::cadsim {
namespace {

// Escapes the title but inserts the body as it stands, because the body is already markup. Callers
// therefore pass the title raw and escape every value they place in the body.
std::string page(const std::string& title, const std::string& body) {
  return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)" +
         htmlEscape(title) +
         R"( · Kestrel CAD (development)</title>
<style>
  body { margin: 0; min-height: 100vh; display: grid; place-items: center;
         background: #1b1f24; color: #e8e6e3; font: 16px/1.5 system-ui, sans-serif; }
  main { width: min(26rem, 90vw); padding: 2rem; border-radius: 12px; background: #262b31;
         box-shadow: 0 8px 30px #0008; }
  h1 { margin: 0 0 1rem; font-size: 1.3rem; }
  .code { font: 700 2rem/1.2 ui-monospace, monospace; letter-spacing: .15em; color: #ffb32b;
          text-align: center; padding: .75rem; border: 1px solid #444; border-radius: 8px;
          margin: 0 0 1.25rem; }
  label { display: block; margin-bottom: .35rem; }
  input[type=text] { box-sizing: border-box; width: 100%; padding: .6rem; font-size: 1.1rem;
          text-transform: uppercase; border-radius: 6px; border: 1px solid #555;
          background: #15181c; color: inherit; }
  button { margin-top: 1rem; width: 100%; padding: .7rem; font-size: 1.05rem; border: 0;
           border-radius: 6px; background: #ffb32b; color: #1b1f24; font-weight: 700;
           cursor: pointer; }
  .error { color: #ff7a6b; margin: 0 0 1rem; }
  .muted { color: #9aa3ad; font-size: .9rem; }
</style>
</head>
<body><main>
)" + body +
         "\n</main></body>\n</html>\n";
}

}  // namespace

// Works in a single pass, so the ampersand that starts a replacement is not escaped again. Calling
// it twice on the same text would do that, and the reader would see the entity itself. Both quote
// characters are covered because results also land inside quoted attributes.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string approvalFormPage(const std::string& code, const std::string& csrf,
                             const std::string& error) {
  std::string body = "<h1>Approve a radio</h1>\n";
  body +=
      "<p>A radio is asking to join your account with this code. Approve it only if it is "
      "the code your radio shows.</p>\n";
  body += "<div class=\"code\">" + htmlEscape(code) + "</div>\n";
  if (!error.empty()) body += "<p class=\"error\">" + htmlEscape(error) + "</p>\n";
  // Each raw literal stops just after an attribute's opening quote, and the next begins with the
  // closing one. The hidden code sends back the same value shown above. The length and pattern
  // limits are applied by the browser only, and the uppercase style changes just the display: a
  // callsign typed as "ab-1" is posted in lower case.
  body += R"(<form method="post" action="/radio/pair">
<input type="hidden" name="code" value=")" +
          htmlEscape(code) + R"(">
<input type="hidden" name="csrf" value=")" +
          htmlEscape(csrf) + R"(">
<label for="callsign">Callsign for this radio</label>
<input type="text" id="callsign" name="callsign" required maxlength="12"
       pattern="[A-Za-z0-9\-]{1,12}" autocomplete="off" autofocus>
<button type="submit">Approve</button>
</form>
<p class="muted">Letters, digits and hyphens, up to 12.</p>)";
  return page("Approve a radio", body);
}

std::string approvedPage(const std::string& callsign) {
  return page("Radio approved", "<h1>Radio approved</h1>\n<p>The radio is now unit <b>" +
                                    htmlEscape(callsign) +
                                    "</b>. It connects by itself in a moment; you can close "
                                    "this page.</p>");
}

// The title goes to page() unescaped, since page() escapes its own copy; only the heading's copy
// is escaped here.
std::string messagePage(const std::string& title, const std::string& text) {
  return page(title, "<h1>" + htmlEscape(title) + "</h1>\n<p>" + htmlEscape(text) + "</p>");
}

}  // namespace kestrel::cadsim
