# What screen readers are told: the wrong-text wording (no windows needed) and the helpers
# that name and relate controls.
add_library(velotip_access_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AccessText.h ${CMAKE_CURRENT_LIST_DIR}/AccessText.cpp)
target_include_directories(velotip_access_text PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velotip_access_text PUBLIC Qt6::Core)

add_library(velotip_access STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Access.h ${CMAKE_CURRENT_LIST_DIR}/Access.cpp)
target_include_directories(velotip_access PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velotip_access PUBLIC velotip_access_text Qt6::Widgets)
