# kestrel_require_safe_origin(<name> <value>): fail the configuration when <value> is a plain
# http:// (or ws://) origin to a host outside the loopback set. The device token travels in the
# radio socket's URL, so it must never cross a network in clear. Schemes and host names are
# case-insensitive, so "HTTP://host" is as plain as "http://host", and "LOCALHOST" is loopback.
#
# Also runnable as a script: cmake -DNAME=X -DVALUE=http://... -P kestrel_origin_check.cmake
cmake_policy(SET CMP0057 NEW)

function(kestrel_require_safe_origin name value)
  string(STRIP "${value}" trimmed)
  string(TOLOWER "${trimmed}" lowered)
  if(NOT lowered MATCHES "^(http|ws)://")
    return()
  endif()
  string(REGEX MATCH "^(http|ws)://(\\[[^]/]*\\]|[^]/:?#]*)" _ "${lowered}")
  set(host "${CMAKE_MATCH_2}")
  set(loopback localhost 127.0.0.1 0.0.0.0 ::1 [::1])
  if(NOT host IN_LIST loopback)
    message(FATAL_ERROR
      "${name} is '${trimmed}': a plain http:// or ws:// origin is only allowed for a loopback "
      "host (localhost, 127.0.0.1, 0.0.0.0, [::1]). The device token travels in the radio "
      "socket's URL and must not cross a network in clear; use https://.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED NAME)
  kestrel_require_safe_origin("${NAME}" "${VALUE}")
endif()
