# The clipboard monitor that keeps the Test window's clipboard empty.
target_sources(velotip_testwin PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uXKClipboardMonitor.h ${CMAKE_CURRENT_LIST_DIR}/uXKClipboardMonitor.cpp)
target_link_libraries(velotip_testwin PUBLIC velotip_clipboard)
