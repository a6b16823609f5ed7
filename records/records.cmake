# The Records window (Unit3) over the machine-wide records store.
add_library(velotip_records STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Unit3.h ${CMAKE_CURRENT_LIST_DIR}/Unit3.cpp
  ${CMAKE_SOURCE_DIR}/resources/Unit3.ui)
# Unit3.h exposes the window's controls (from ui_Unit3.h) to openers and tests.
target_include_directories(velotip_records PUBLIC
  ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_BINARY_DIR}/velotip_records_autogen/include)
target_link_libraries(velotip_records PUBLIC velotip_registry velotip_platform_gui velotip_access)
