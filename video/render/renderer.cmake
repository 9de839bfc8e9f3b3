# Engine-level video rendering: CVideoRenderer.
target_sources(pavo_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_renderer.cpp)
