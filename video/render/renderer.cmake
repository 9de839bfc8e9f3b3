# Engine-level video rendering: CVideoRenderer and its pixel operations.
target_sources(pavo_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/video_renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_ops.cpp)
