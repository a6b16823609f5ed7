# Drawing straight onto the screen: grabs and an overlay window on X11, an image in tests.
add_library(velotip_screen STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Screen.h ${CMAKE_CURRENT_LIST_DIR}/Screen.cpp)
target_include_directories(velotip_screen PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velotip_screen PUBLIC velotip_platform_core Qt6::Widgets)
