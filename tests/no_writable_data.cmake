cmake_policy(VERSION 3.16)
# Fails when one of the objects OBJECTS (names of sources, comma-separated)
# in the static library ARCHIVE defines writable data of its own, as nm
# (NM) shows it: data or zero-filled data (b, d, g, s, upper or lower
# case), or a weak or unique object of the program's namespace. Such
# objects keep every piece of state in objects that the code names and
# owns. What the compiler adds for its own ends (DW.ref. for exception
# tables, the symbols COFF gives each section, as ".data", a class's
# vtable and typeinfo, which clang puts in relocated read-only data where
# the class's first virtual function is defined) and what the C++
# library's templates define is not theirs.
execute_process(COMMAND ${NM} -A -C --defined-only ${ARCHIVE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ARCHIVE}")
endif()
string(REPLACE "," ";" OBJECTS "${OBJECTS}")
# Brackets in the symbols would split a CMake list wrongly.
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(seen)
set(found)
foreach(line IN LISTS lines)
  foreach(object IN LISTS OBJECTS)
    if(line MATCHES "[:/\\\\]${object}\\.cpp\\.o(bj)?: ?[0-9a-fA-F]* ([A-Za-z?]) (.*)$")
      list(APPEND seen ${object})
      set(type ${CMAKE_MATCH_2})
      set(name "${CMAKE_MATCH_3}")
      if(type MATCHES "^[bBdDgGsS]$" AND NOT name MATCHES
         "^(DW\\.ref\\.|\\.|vtable for |typeinfo for |typeinfo name for )")
        list(APPEND found "${object}: ${type} ${name}")
      elseif(type MATCHES "^[uvV]$" AND name MATCHES "^rodheat::")
        list(APPEND found "${object}: ${type} ${name}")
      endif()
    endif()
  endforeach()
endforeach()
foreach(object IN LISTS OBJECTS)
  if(NOT object IN_LIST seen)
    message(FATAL_ERROR "no symbols of ${object} found in ${ARCHIVE}")
  endif()
endforeach()
if(found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "writable data of their own:\n  ${found}")
endif()
message(STATUS "no writable data in: ${OBJECTS}")
