# The project's warnings on our own code only; dependency headers come in as system headers.
# Warnings are errors only where we ask for it (our presets and CI): a distribution builds with
# its own flags and compilers, where a new compiler's new warning must not break the build.
option(KESTREL_WERROR "Treat warnings in our own code as errors" OFF)

add_library(kestrel_warnings INTERFACE)
target_compile_options(kestrel_warnings INTERFACE -Wall -Wextra -Wpedantic
  # Designated initializers leave defaulted members out on purpose.
  -Wno-missing-field-initializers)
if(KESTREL_WERROR)
  target_compile_options(kestrel_warnings INTERFACE -Werror)
endif()

# kestrel_target(<target>): apply the project's warnings and include root to a target of ours.
function(kestrel_target target)
  target_link_libraries(${target} PRIVATE kestrel_warnings)
endfunction()
