# Compiler flags shared by every target of the project.

add_compile_options(-Wall -Wextra)

if(PAVO_SANITIZE)
  # vptr stays off: the engine calls host objects (IMediaHost) and outside decoder libraries
  # through tables laid out by other compilers, which carry no type information of ours.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # The product: 32-bit, undecorated __cdecl exports through the .def file, no runtime DLLs
  # beyond the system's.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
  add_link_options(-static)
else()
  # libpavo.so exports only its own names, as Pavo.dll does.
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_C_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
endif()

# pavo_add_test(NAME SOURCES... LIBS ...): one GoogleTest executable, registered with CTest.
function(pavo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    PAVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PAVO_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

find_package(Threads REQUIRED)
