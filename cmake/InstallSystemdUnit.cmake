# Run by cmake --install: writes the worker host's systemd unit naming the program where this
# install puts it, so a unit installed under another --prefix or DESTDIR still starts the right
# program. Set before it runs: QUORREL_UNIT_TEMPLATE, QUORREL_UNIT_DIR, QUORREL_BINDIR,
# QUORREL_DOCDIR (each relative to the prefix unless absolute).

foreach(name UNIT_DIR BINDIR DOCDIR)
  if(IS_ABSOLUTE "${QUORREL_${name}}")
    set(full_${name} "${QUORREL_${name}}")
  else()
    set(full_${name} "${CMAKE_INSTALL_PREFIX}/${QUORREL_${name}}")
  endif()
endforeach()
set(QUORREL_SERVE_PROGRAM "${full_BINDIR}/quorrel")
set(QUORREL_SERVE_EXAMPLE "${full_DOCDIR}/quorrel-serve.example")
set(unit "$ENV{DESTDIR}${full_UNIT_DIR}/quorrel-serve.service")
message(STATUS "Installing: ${unit}")
configure_file("${QUORREL_UNIT_TEMPLATE}" "${unit}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${unit}")
