# The update reply: splitting, conversion and comparison with the running version.
add_library(velotip_update STATIC UpdateReply.h UpdateReply.cpp)
target_include_directories(velotip_update PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velotip_update PUBLIC velotip_convert)
