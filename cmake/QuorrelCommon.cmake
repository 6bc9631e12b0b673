# One interface target with the language level, warnings and strict Qt defines that every
# target of the project links.
add_library(quorrel_options INTERFACE)
target_compile_features(quorrel_options INTERFACE cxx_std_17)
target_compile_options(quorrel_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Wshadow -Wnon-virtual-dtor
  -Woverloaded-virtual -Wold-style-cast -Wcast-qual)
target_compile_definitions(quorrel_options INTERFACE
  QT_NO_CAST_FROM_BYTEARRAY
  QT_DISABLE_DEPRECATED_BEFORE=0x060000
  QUORREL_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  QUORREL_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  QUORREL_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  QUORREL_VERSION_TWEAK=${PROJECT_VERSION_TWEAK}
  QUORREL_SCRAMBLE_KEY="${QUORREL_SCRAMBLE_KEY}")
target_include_directories(quorrel_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(QUORREL_WERROR)
  target_compile_options(quorrel_options INTERFACE -Werror)
endif()
# Address and undefined-behaviour checks for every target of the project. Undefined behaviour
# stops the program at the first report, so a test cannot pass over one.
if(QUORREL_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(quorrel_options INTERFACE ${sanitize_flags})
  target_link_options(quorrel_options INTERFACE ${sanitize_flags})
  # With the instrumentation GCC 12 sees uninitialized reads in the standard library's <regex>
  # that are not there; the ordinary build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(quorrel_options INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()

# Environment every test runs with: headless Qt, the web engine without its sandbox (tests
# run as root in CI) and without background traffic, and paths to the project's programs.
set(QUORREL_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen"
  "QTWEBENGINE_DISABLE_SANDBOX=1"
  "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-background-networking --disable-component-update --disable-sync --no-first-run --disable-quic"
  "QT_LOGGING_RULES=qt.webenginecontext.debug=false;js.debug=false"
  "QUORREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

# quorrel_add_test(<name> SOURCES ... [LIBS ...] [GUI] [ENGINE] [TIMEOUT s] [LABELS ...])
# GoogleTest executable with a main that creates the Qt application (QApplication with GUI,
# QCoreApplication otherwise) and points XDG_CONFIG_HOME and XDG_STATE_HOME at fresh temporary
# folders, so a test never touches the user's own store, settings or log.
# ENGINE: the test starts the web engine or the real program. Labels: "gui" for GUI tests,
# "engine" for ENGINE ones, "windowfree" for the rest; the target quorrel_windowfree_tests
# builds exactly the windowfree ones (the sanitizer run: the web engine does not run under
# the address sanitizer).
function(quorrel_add_test name)
  cmake_parse_arguments(T "GUI;ENGINE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE quorrel_options ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_GUI)
    target_link_libraries(${name} PRIVATE quorrel_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE quorrel_test_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env ${QUORREL_TEST_ENVIRONMENT}
    "QUORREL_EXE=$<TARGET_FILE:quorrel>"
    "QUORREL_DEMO_SITE=$<TARGET_FILE:quorrel-demo-site>")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  set(labels ${T_LABELS})
  if(T_GUI)
    list(APPEND labels gui)
  endif()
  if(T_ENGINE)
    list(APPEND labels engine)
  endif()
  if(NOT T_GUI AND NOT T_ENGINE)
    list(APPEND labels windowfree)
    if(NOT TARGET quorrel_windowfree_tests)
      add_custom_target(quorrel_windowfree_tests)
    endif()
    add_dependencies(quorrel_windowfree_tests ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
endfunction()
