# Fails when a file includes from a layer above its own. Run as
#   cmake -DSOURCE_DIR=<tree> -P include_layers.cmake
# Layers, lowest first; a folder includes from its own layer's folder and from lower layers
# only. Folders on one rank (text and events) do not include each other. testing holds the
# tests' header-only helpers, which any layer's tests may use.
set(layers
  "testing:0" "rt:1" "log:2" "text:3" "events:3" "tuning:4"
  "platform/midi_services:5" "platform/ui:5" "platform/session:5" "platform/synth:6"
  "midi:7" "relay/core:8" "relay/dialog:9" "relay/tests:9" "tools:10" "plugin:11" "bench:12")

# The layer folder and rank of a path inside the tree; empty when it lies in no layer.
function(layer_of path out_folder out_rank)
  set(${out_folder} "" PARENT_SCOPE)
  foreach(entry ${layers})
    string(REPLACE ":" ";" pair ${entry})
    list(GET pair 0 folder)
    list(GET pair 1 rank)
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/")
      set(${out_folder} ${folder} PARENT_SCOPE)
      set(${out_rank} ${rank} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults 0)
foreach(file ${files})
  if(file MATCHES "^(build|\\.git)/")
    continue()
  endif()
  layer_of(${file} from_folder from_rank)
  if(from_folder STREQUAL "")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    layer_of(${header} to_folder to_rank)
    if(to_folder STREQUAL "" OR to_folder STREQUAL from_folder)
      continue()
    endif()
    if(to_rank GREATER_EQUAL from_rank)
      message(SEND_ERROR "${file} (${from_folder}) includes ${header} (${to_folder}), which is not below it")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) point up the layers")
endif()
list(LENGTH files count)
message(STATUS "includes of ${count} files point down the layers")
