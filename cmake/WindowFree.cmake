# The libraries below the window draw nothing: they link neither widgets nor the web engine, nor
# Qt's GUI module that both stand on. Two checks hold them to it:
#  - at configure time, quorrel_check_window_free() walks each library's link interface down
#    through every target it names (PRIVATE links of the project's own libraries included) and
#    stops the configuration, naming the path, when a window library turns up;
#  - at build time, quorrel_add_window_free_program() links every object of those libraries into
#    one program, so that a call into a window library fails the link, and then lists the shared
#    libraries the program loads (cmake/CheckWindowFree.cmake): none may be a window library.

# Qt modules that need a window system or bring the web engine.
set(QUORREL_WINDOW_MODULES Gui Widgets OpenGL OpenGLWidgets PrintSupport Quick QuickWidgets Qml WebEngineCore
  WebEngineWidgets WebEngineQuick)

# The targets an entry of a link list names; generator expressions ($<LINK_ONLY:...> and the
# like) are looked into for the names they hold.
function(_quorrel_linked_targets entry out)
  set(found "")
  if(entry MATCHES "\\$<")
    string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)?" tokens "${entry}")
  else()
    set(tokens "${entry}")
  endif()
  foreach(token IN LISTS tokens)
    if(TARGET "${token}")
      get_target_property(aliased "${token}" ALIASED_TARGET)
      if(aliased)
        set(token "${aliased}")
      endif()
      list(APPEND found "${token}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Fails the configuration when `library` reaches a window library through its links.
function(quorrel_check_window_free library)
  set(forbidden "")
  foreach(module IN LISTS QUORREL_WINDOW_MODULES)
    list(APPEND forbidden "Qt6::${module}")
  endforeach()
  set(seen "${library}")
  set(queue "${library}")
  set(path_${library} "${library}")
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(imported "${current}" IMPORTED)
    get_target_property(type "${current}" TYPE)
    set(links "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct "${current}" LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface "${current}" INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(entry IN LISTS links)
      _quorrel_linked_targets("${entry}" targets)
      foreach(target IN LISTS targets)
        if(target IN_LIST seen)
          continue()
        endif()
        list(APPEND seen "${target}")
        set(path_${target} "${path_${current}} -> ${target}")
        if(target IN_LIST forbidden)
          message(FATAL_ERROR "${library} must link no window library, but links ${path_${target}}")
        endif()
        list(APPEND queue "${target}")
      endforeach()
    endforeach()
  endwhile()
endfunction()

# The program made of the window-free libraries alone (every object of each), built by default,
# and the check of what it loads once linked.
function(quorrel_add_window_free_program name)
  set(libraries ${ARGN})
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp"
    CONTENT "// Links every object of the window-free libraries: nothing to run.\nint main() { return 0; }\n")
  # The objects themselves, not the archives: an archive gives only the objects something asks
  # for, and a call into a window library in any other object would go unseen.
  set(objects "")
  foreach(library IN LISTS libraries)
    list(APPEND objects "$<TARGET_OBJECTS:${library}>")
  endforeach()
  add_executable(${name} "${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp" ${objects})
  target_link_libraries(${name} PRIVATE quorrel_options ${libraries})
  string(REPLACE ";" "|" modules "${QUORREL_WINDOW_MODULES}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${name}>" "-DMODULES=${modules}"
      -P "${PROJECT_SOURCE_DIR}/cmake/CheckWindowFree.cmake"
    COMMENT "Checking that ${name} loads no window library"
    VERBATIM)
endfunction()
