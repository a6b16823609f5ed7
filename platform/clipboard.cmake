# The system clipboard and the clipboard viewer chain that the program keeps for itself.
add_library(velotip_clipboard STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Clipboard.h ${CMAKE_CURRENT_LIST_DIR}/Clipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipboardChain.h ${CMAKE_CURRENT_LIST_DIR}/ClipboardChain.cpp)
target_include_directories(velotip_clipboard PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velotip_clipboard PUBLIC velotip_platform_gui Qt6::Gui)
