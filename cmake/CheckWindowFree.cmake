# cmake -DPROGRAM=<file> -DMODULES=<Gui|Widgets|...> -P CheckWindowFree.cmake
# Fails when the program loads a Qt module of MODULES, directly or through another library.
if(NOT PROGRAM OR NOT MODULES)
  message(FATAL_ERROR "usage: cmake -DPROGRAM=<file> -DMODULES=<A|B|...> -P CheckWindowFree.cmake")
endif()
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${PROGRAM}"
  RESOLVED_DEPENDENCIES_VAR loaded
  UNRESOLVED_DEPENDENCIES_VAR unresolved)
set(window "")
foreach(library IN LISTS loaded unresolved)
  get_filename_component(file "${library}" NAME)
  if(file MATCHES "^libQt6(${MODULES})\\.so")
    list(APPEND window "${file}")
  endif()
endforeach()
if(window)
  list(JOIN window ", " named)
  message(FATAL_ERROR "${PROGRAM} loads window libraries: ${named}")
endif()
