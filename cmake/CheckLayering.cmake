# The layering of the engine's subsystems, held by a test over the #include
# lines of their sources and headers (src/<subsystem>, include/tessary/<subsystem>):
# a subsystem includes its own headers and those of the layers below its own,
# never those beside or above it; SDL headers only in sdl.
#   cmake -DSOURCE_DIR=<repository> -P CheckLayering.cmake
#
cmake_minimum_required(VERSION 3.25)

# The layers, lowest first; a subsystem added to the engine is added here.
set(layers
  "pixel thread"
  "io sprite platform"
  "screen"
  "sdl")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayering.cmake: pass -DSOURCE_DIR=<repository>")
endif()

set(known "")
set(below "")
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" members "${layer}")
  foreach(subsystem IN LISTS members)
    list(APPEND known ${subsystem})
    set(allowed_${subsystem} ${subsystem} ${below})
  endforeach()
  list(APPEND below ${members})
endforeach()
list(JOIN known "|" known_pattern)

set(faults "")
foreach(root src include/tessary)
  file(GLOB subsystems LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/${root} ${SOURCE_DIR}/${root}/*)
  foreach(subsystem IN LISTS subsystems)
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${root}/${subsystem})
      continue()
    endif()
    if(NOT subsystem IN_LIST known)
      list(APPEND faults "${root}/${subsystem} belongs to no layer (cmake/CheckLayering.cmake lists them)")
      continue()
    endif()
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${root}/${subsystem}/*.h
         ${SOURCE_DIR}/${root}/${subsystem}/*.cpp)
    foreach(file IN LISTS files)
      file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
        if(included MATCHES "^(tessary/)?(${known_pattern})/")
          set(target ${CMAKE_MATCH_2})
          if(NOT target IN_LIST allowed_${subsystem})
            list(JOIN allowed_${subsystem} ", " may)
            list(APPEND faults "${file} includes ${included}: ${subsystem} may include only ${may}")
          endif()
        elseif(included MATCHES "^SDL2?[/_.]" AND NOT subsystem STREQUAL "sdl")
          list(APPEND faults "${file} includes ${included}: SDL belongs to sdl alone")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The layering is broken:\n  ${text}")
endif()
list(JOIN layers " < " order)
message(STATUS "The layering holds: ${order}")
