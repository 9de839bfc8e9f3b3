# Engine-level video decoding: CVideoDecoder and its base CMainConceptDec.
target_sources(pavo_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/main_concept_dec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_decoder.cpp)
target_link_libraries(pavo_engine PUBLIC pavo_jpeg)
