# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# The Italian and German locales, compiled once into the build tree for the suites that run in
# those settings (tools/locales.sh; no root, no system archive).
set(VELOTIP_LOCALE_DIR ${CMAKE_BINARY_DIR}/locales)
add_test(NAME locales COMMAND bash ${CMAKE_SOURCE_DIR}/tools/locales.sh ${VELOTIP_LOCALE_DIR})
set_tests_properties(locales PROPERTIES FIXTURES_SETUP locales TIMEOUT 300)

# velotip_add_locale_runs(NAME name COMMAND ... [ENVIRONMENT ...] [PROPERTIES ...]): the test
# run twice more, as name_it in an Italian session and as name_de in a German one (a decimal
# comma, and a dot between thousands). LANG names the locale and no LC_* variable overrides it;
# VELOTIP_TEST_LOCALE lets the test check that the locale really took effect.
function(velotip_add_locale_runs)
  cmake_parse_arguments(L "" "NAME" "COMMAND;ENVIRONMENT;PROPERTIES" ${ARGN})
  set(_unset LC_ALL LC_CTYPE LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY LC_MESSAGES LC_PAPER
             LC_NAME LC_ADDRESS LC_TELEPHONE LC_MEASUREMENT LC_IDENTIFICATION LANGUAGE)
  list(TRANSFORM _unset APPEND "=unset:")
  foreach(_run it_IT de_DE)
    string(SUBSTRING ${_run} 0 2 _suffix)
    add_test(NAME ${L_NAME}_${_suffix} COMMAND ${L_COMMAND})
    set_tests_properties(${L_NAME}_${_suffix} PROPERTIES
      ENVIRONMENT "${L_ENVIRONMENT};LANG=${_run}.UTF-8;LOCPATH=${VELOTIP_LOCALE_DIR};VELOTIP_TEST_LOCALE=${_run}.UTF-8"
      ENVIRONMENT_MODIFICATION "${_unset}"
      FIXTURES_REQUIRED locales TIMEOUT 300 ${L_PROPERTIES})
  endforeach()
endfunction()

# velotip_add_test(NAME name SOURCES ... LIBS ... [XVFB] [LOCALES]): a QtTest suite run headless.
# LOCALES: it also runs in the Italian and German sessions, and can switch to those locales
# within the process in any run.
function(velotip_add_test)
  cmake_parse_arguments(T "XVFB;LOCALES" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  # The records are read and written by the writer built beside the suite.
  add_dependencies(${T_NAME} velotip-records)
  if(T_XVFB)
    set(_command xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${T_NAME}>)
    # The real X server, whatever platform the caller's environment names.
    set(_environment QT_QPA_PLATFORM=xcb)
  else()
    set(_command ${T_NAME})
    set(_environment QT_QPA_PLATFORM=offscreen)
  endif()
  # Whatever a suite leaves in the user's data folder (the typist's history) stays in the build
  # tree, never in the home of who runs the tests.
  list(APPEND _environment XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data/${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${_command})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300)
  if(T_LOCALES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED locales
      ENVIRONMENT "${_environment};LOCPATH=${VELOTIP_LOCALE_DIR}")
    velotip_add_locale_runs(NAME ${T_NAME} COMMAND ${_command} ENVIRONMENT ${_environment})
  else()
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${_environment}")
  endif()
endfunction()

# velotip_use_postgres_server(target): the suite starts the tests' own PostgreSQL server with
# the records' schema (tests/common/PostgresServer.h, run by tests/postgres/pg_server.sh).
function(velotip_use_postgres_server target)
  target_compile_definitions(${target} PRIVATE
    VELOTIP_PG_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/postgres/pg_server.sh"
    VELOTIP_PG_SCHEMA="${CMAKE_SOURCE_DIR}/data/velotip-records.sql")
endfunction()
