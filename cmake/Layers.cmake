# The layers of the program, each a folder of src/ and, but for the two on
# top, a static library: text -> host -> mail, and host -> store (the memo
# files: file systems, their names and the memo pipeline); mail and store ->
# conversion, and host -> settings; cli and ui stand on both conversion and
# settings, which know nothing of each other.
#
# A layer's headers are included as "<layer>/name.h". Its users find them
# through a folder of the build tree, layers/<layer>, that holds one link,
# <layer> -> src/<layer>, and nothing else; a layer sees the layers below it
# the same way, through what they export. So an include that runs against
# the order names a file that is on no include path, and the build fails.

# boxferry_layer_root(layer out): the include folder that exposes src/<layer>.
function(boxferry_layer_root layer out)
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  if(NOT EXISTS ${root}/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# boxferry_add_layer(layer [BELOW lower-layer-targets...] [SOURCES files...]):
# the library boxferry_<layer>; without sources (a layer of headers only on
# this platform) an interface library.
function(boxferry_add_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BELOW;SOURCES")
  boxferry_layer_root(${layer} root)
  if(arg_SOURCES)
    add_library(boxferry_${layer} STATIC ${arg_SOURCES})
    target_include_directories(boxferry_${layer} PUBLIC ${root})
    target_link_libraries(boxferry_${layer} PUBLIC ${arg_BELOW})
  else()
    add_library(boxferry_${layer} INTERFACE)
    target_include_directories(boxferry_${layer} INTERFACE ${root})
    target_link_libraries(boxferry_${layer} INTERFACE ${arg_BELOW})
  endif()
  set_property(GLOBAL APPEND PROPERTY BOXFERRY_LAYER_LIBRARIES boxferry_${layer})
endfunction()
