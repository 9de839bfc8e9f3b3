# Windows, screen, GDI and DirectDraw 7 of the platform layer (included by platform/CMakeLists.txt).
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(SDL2 QUIET)

set(_pavo_display ${CMAKE_CURRENT_LIST_DIR})
target_sources(pavo-win32 PRIVATE
  ${_pavo_display}/pixel.cpp
  ${_pavo_display}/screen.cpp
  ${_pavo_display}/window.cpp
  ${_pavo_display}/blit.cpp
  ${_pavo_display}/ddraw.cpp
  ${_pavo_display}/surface.cpp
  ${_pavo_display}/clipper.cpp
  ${_pavo_display}/gdi.cpp
  ${_pavo_display}/text.cpp
  ${_pavo_display}/null/null_display.cpp
  ${_pavo_display}/sdl/sdl_display.cpp)
target_link_libraries(pavo-win32 PRIVATE PNG::PNG Freetype::Freetype Fontconfig::Fontconfig)
if(TARGET SDL2::SDL2)
  target_compile_definitions(pavo-win32 PRIVATE PAVO_HAVE_SDL2)
  target_link_libraries(pavo-win32 PRIVATE SDL2::SDL2)
endif()
