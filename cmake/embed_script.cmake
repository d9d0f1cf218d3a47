# Writes a page's script INPUT as the C++ array NAME (and NAME_size), as
# embed_bytes.cmake does, after checking that it holds no "</script", which
# would end its script element early.
# cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_script.cmake
file(READ "${INPUT}" text)
string(FIND "${text}" "</script" end)
if(NOT end EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds </script")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake)
