# Engine-level sources of video/render, added to pavo_engine (interface/CMakeLists.txt).
target_sources(pavo_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/colour_exports.cpp)
target_link_libraries(pavo_engine PUBLIC pavo_colour)
