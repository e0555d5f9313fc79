# The warnings of the project's own targets, for the main tree and the web
# tree alike.
# ORVALT_WERROR makes every warning of the project's own targets an error,
# as scripts/test.sh builds them; off by default, so that a user's build
# with another compiler version is not stopped by a new warning.
option(ORVALT_WERROR "Make warnings errors in the project's own targets" OFF)
if(ORVALT_WERROR)
  add_compile_options(-Werror)
endif()
# The engine, the tool and the extensions, with gcc as with clang: positions
# and counts mix signed and unsigned types throughout, and these say where a
# conversion could change a value.
set(ORVALT_STRICT_WARNINGS -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow)
function(orvalt_strict_warnings)
  foreach(_target ${ARGN})
    target_compile_options(${_target} PRIVATE
      $<$<COMPILE_LANGUAGE:C,CXX>:${ORVALT_STRICT_WARNINGS}>)
  endforeach()
endfunction()
