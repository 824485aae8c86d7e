# Warnings as errors on our own code only; dependency headers come in as system headers.
add_library(kestrel_warnings INTERFACE)
target_compile_options(kestrel_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror
  # Designated initializers leave defaulted members out on purpose.
  -Wno-missing-field-initializers)

# kestrel_target(<target>): apply the project's warnings and include root to a target of ours.
function(kestrel_target target)
  target_link_libraries(${target} PRIVATE kestrel_warnings)
endfunction()
