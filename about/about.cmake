# The About window with its pictures.
add_library(velotip_about STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frmAboutUnit.h ${CMAKE_CURRENT_LIST_DIR}/frmAboutUnit.cpp
  ${CMAKE_SOURCE_DIR}/resources/frmAbout.ui)
# The window's controls (ui_frmAbout.h) are part of its interface.
target_include_directories(velotip_about PUBLIC ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_CURRENT_BINARY_DIR}/velotip_about_autogen/include)
target_link_libraries(velotip_about PUBLIC velotip_components velotip_screen velotip_brellinwork
  velotip_platform_gui velotip_deployment velotip_http velotip_update velotip_connection
  velotip_access)
qt_add_resources(velotip_about "about_pictures" PREFIX "/about"
  BASE ${CMAKE_SOURCE_DIR}/resources/about
  FILES ${CMAKE_SOURCE_DIR}/resources/about/immagine.jpg
        ${CMAKE_SOURCE_DIR}/resources/about/Image2.bmp
        ${CMAKE_SOURCE_DIR}/resources/about/Image3.bmp
        ${CMAKE_SOURCE_DIR}/resources/about/about_16.png
        ${CMAKE_SOURCE_DIR}/resources/about/about_32.png
        ${CMAKE_SOURCE_DIR}/resources/about/about_48.png)
