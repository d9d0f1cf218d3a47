# Builds the programs to WebAssembly with emscripten, to run under node with
# the host's files. emscripten is found through its own `em-config`
# (Debian's package emscripten, or an emsdk whose em-config is on PATH).
find_program(RACETRACK_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${RACETRACK_EM_CONFIG} EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE racetrack_emscripten_root OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE racetrack_em_config_result)
if(NOT racetrack_em_config_result EQUAL 0 OR NOT EXISTS
   "${racetrack_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "em-config EMSCRIPTEN_ROOT gave '${racetrack_emscripten_root}', "
    "which holds no cmake/Modules/Platform/Emscripten.cmake (tools/install-deps wasm)")
endif()
include("${racetrack_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
