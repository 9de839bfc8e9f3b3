# Engine-level media channel: CMedia and the renderer registry.
target_sources(pavo_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/media.cpp)
