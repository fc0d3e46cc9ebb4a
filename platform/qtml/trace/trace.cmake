# The trace switch (QTML_TRACE): the QuickTime calls the module may import
# are exported by small wrappers (traced_exports.cpp) over the services' own
# definitions, which every other source of qtml compiles under the name
# qtml_impl_NAME through a header the build makes from traced_calls.h.
set(QTML_TRACE_TABLE ${CMAKE_CURRENT_LIST_DIR}/traced_calls.h)
set(QTML_EXPORT_LIST ${CMAKE_SOURCE_DIR}/quicktime/QuickTime7Exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${QTML_TRACE_TABLE} ${QTML_EXPORT_LIST})

file(STRINGS ${QTML_TRACE_TABLE} entries REGEX "^QTML_TRACED_CALL\\(")
set(traced_names)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^QTML_TRACED_CALL\\([^,]*, *([A-Za-z0-9_]+).*" "\\1" name "${entry}")
  list(APPEND traced_names ${name})
endforeach()

# Every call the module may import is traced, and nothing else is.
file(STRINGS ${QTML_EXPORT_LIST} listed REGEX "^[A-Za-z_]")
set(listed_names)
foreach(line IN LISTS listed)
  string(REGEX REPLACE "^([A-Za-z0-9_]+).*" "\\1" name "${line}")
  list(APPEND listed_names ${name})
endforeach()
set(untraced ${listed_names})
list(REMOVE_ITEM untraced ${traced_names})
set(unlisted ${traced_names})
list(REMOVE_ITEM unlisted ${listed_names})
if(untraced OR unlisted)
  message(FATAL_ERROR "platform/qtml/trace/traced_calls.h and quicktime/QuickTime7Exports.txt "
    "differ: listed but not traced: ${untraced}; traced but not listed: ${unlisted}")
endif()

set(own_definitions ${CMAKE_CURRENT_BINARY_DIR}/qtml_own_definitions.h)
set(text "// Made by the build from platform/qtml/trace/traced_calls.h. Forced into\n")
string(APPEND text "// every source of qtml but the exported wrappers: the services define and\n")
string(APPEND text "// call among themselves the QuickTime calls under their own names, hidden.\n")
string(APPEND text "#pragma once\n")
foreach(name IN LISTS traced_names)
  string(APPEND text "#define ${name} qtml_impl_${name}\n")
endforeach()
string(APPEND text "#include \"quicktime/QuickTime.h\"\n")
string(APPEND text "#define QTML_TRACED_CALL(Result, name, parameters, arguments) \\\n")
string(APPEND text "    __attribute__((visibility(\"hidden\"))) Result name parameters;\n")
string(APPEND text "extern \"C\" {\n#include \"platform/qtml/trace/traced_calls.h\"\n}\n")
string(APPEND text "#undef QTML_TRACED_CALL\n")
file(WRITE ${own_definitions}.new "${text}")
configure_file(${own_definitions}.new ${own_definitions} COPYONLY)
target_compile_options(qtml PRIVATE "SHELL:-include ${own_definitions}")

add_library(qtml_exports OBJECT ${CMAKE_CURRENT_LIST_DIR}/traced_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_trace.cpp)
target_include_directories(qtml_exports PRIVATE ${QTP_QTML_VIEW})
target_link_libraries(qtml_exports PRIVATE quicktime_headers)
target_sources(qtml PRIVATE $<TARGET_OBJECTS:qtml_exports>)
