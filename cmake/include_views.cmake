# Include views: every source includes its headers by path from the
# repository root ("reader/QTReader.h", "platform/qtml/x.h"). A target that
# put the root itself on its include path could reach any folder, so each
# target gets a view instead: a folder in the build tree holding links to
# only the folders that target may include from.
#
#   qtp_include_view(VIEW_VAR name folder...)
#
# sets VIEW_VAR to the view's folder. Folders are relative to the root and
# may be nested ("platform/qtml").
function(qtp_include_view view_var name)
  set(view ${CMAKE_BINARY_DIR}/include_views/${name})
  # A link left from an earlier list goes (only the link, never its target).
  file(GLOB entries LIST_DIRECTORIES true ${view}/*)
  foreach(entry ${entries})
    get_filename_component(entry_name ${entry} NAME)
    if(IS_SYMLINK ${entry} AND NOT entry_name IN_LIST ARGN)
      file(REMOVE ${entry})
    endif()
  endforeach()
  foreach(folder ${ARGN})
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder})
      message(FATAL_ERROR "include view ${name}: no folder ${folder}")
    endif()
    set(link ${view}/${folder})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    # Only ever the link is removed, never what it points to.
    if(IS_SYMLINK ${link})
      file(REMOVE ${link})
    endif()
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endforeach()
  set(${view_var} ${view} PARENT_SCOPE)
endfunction()
