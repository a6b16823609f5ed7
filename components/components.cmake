# The hover label and the sparkle effect, with the sparkle's frames.
add_library(velotip_components STATIC
  ${CMAKE_CURRENT_LIST_DIR}/uXKLabel.h ${CMAKE_CURRENT_LIST_DIR}/uXKLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IQShine.h ${CMAKE_CURRENT_LIST_DIR}/IQShine.cpp)
target_include_directories(velotip_components PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velotip_components PUBLIC velotip_screen velotip_platform_gui)

set(_spark_frames)
foreach(_n RANGE 1 8)
  list(APPEND _spark_frames ${CMAKE_SOURCE_DIR}/resources/sparks/SPARK_${_n}.bmp)
endforeach()
qt_add_resources(velotip_components "sparks" PREFIX "/sparks"
  BASE ${CMAKE_SOURCE_DIR}/resources/sparks FILES ${_spark_frames})
