# Engine-level audio decoding: CAudioDecoder, the module's G.723 coder and the HI_VOICE_
# exports, over the codec cores of audio/decode/codecs.
target_sources(pavo_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/audio_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/g723coder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hi_voice_exports.cpp)
target_link_libraries(pavo_engine PUBLIC pavo_audiocodecs)
