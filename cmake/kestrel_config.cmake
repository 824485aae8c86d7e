# Compiled-in configuration: cache variables written into one generated header.
set(KESTREL_PRODUCT_NAME "Kestrel Radio" CACHE STRING "Product name")
set(KESTREL_VERSION "0.2.0" CACHE STRING "Application version")
set(KESTREL_BUNDLE_ID "net.kestrelradio.overlay" CACHE STRING "Bundle identifier; names the per-user configuration directory")
set(KESTREL_DEFAULT_CAD_ORIGIN "https://cad.example.net" CACHE STRING "CAD origin used when no override is set")
set(KESTREL_CAD_ORIGIN "" CACHE STRING "Build-time override of the CAD origin (empty: use the default)")
set(KESTREL_UPDATE_HOST "https://updates.example.net" CACHE STRING "Host serving /version/latest")

include("${CMAKE_CURRENT_LIST_DIR}/kestrel_origin_check.cmake")
kestrel_require_safe_origin(KESTREL_DEFAULT_CAD_ORIGIN "${KESTREL_DEFAULT_CAD_ORIGIN}")
kestrel_require_safe_origin(KESTREL_CAD_ORIGIN "${KESTREL_CAD_ORIGIN}")

set(KESTREL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_config.h.in" "${KESTREL_GENERATED_DIR}/kestrel/build_config.h" @ONLY)
