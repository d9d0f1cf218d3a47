# Makes the game page: the template with the module's script, its
# WebAssembly in hex and the shipped example maps put in.
# cmake -DTEMPLATE=... -DSCRIPT=... -DWASM=... -DEXAMPLES=dir -DOUTPUT=...
# -P make_page.cmake
cmake_policy(VERSION 3.25)
file(READ "${TEMPLATE}" page)
file(READ "${SCRIPT}" script)
# A script element ends at the first "</script"; the module's script has
# none, and must keep it so.
string(FIND "${script}" "</script" end)
if(NOT end EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} holds </script")
endif()
# The example maps as one JSON object, name to text; "<" escaped.
file(GLOB maps "${EXAMPLES}/*.map")
list(SORT maps)
set(examples "{")
foreach(path IN LISTS maps)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "<" "\\u003c" text "${text}")
  if(NOT examples STREQUAL "{")
    string(APPEND examples ",")
  endif()
  string(APPEND examples "\"${name}\":\"${text}\"")
endforeach()
string(APPEND examples "}")
string(REPLACE "@EXAMPLES@" "${examples}" page "${page}")
file(READ "${WASM}" wasm HEX)
string(REPLACE "@GAME_WASM@" "${wasm}" page "${page}")
string(REPLACE "@GAME_JS@" "${script}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
