# Installing a program and its man page, as `cmake --install` and the Debian package do.

include(GNUInstallDirs)
find_program(KORVEX_GZIP gzip REQUIRED)

# korvex_install_program(<target> [MAN_PAGE <name>.<section>])
# Installs the program in bin/ and, when one is named, its man page man/<name>.<section>: with
# @PROJECT_VERSION@ filled in, compressed as Debian keeps man pages (gzip -9n), in
# share/man/man<section>/.
function(korvex_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAN_PAGE" "")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT arg_MAN_PAGE)
    return()
  endif()
  string(REGEX MATCH "[1-9]$" section "${arg_MAN_PAGE}")
  if(NOT section)
    message(FATAL_ERROR "man page ${arg_MAN_PAGE}: the name must end in its section")
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${arg_MAN_PAGE})
  configure_file(${PROJECT_SOURCE_DIR}/man/${arg_MAN_PAGE} ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${KORVEX_GZIP} -9nkf ${page}
    DEPENDS ${page}
    COMMENT "Compressing the man page ${arg_MAN_PAGE}")
  add_custom_target(${target}-man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
