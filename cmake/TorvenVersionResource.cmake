# Every program and module the build links for the product carries a
# version block at the product's version (the file VERSION), in its resource
# section (platform/version_info.h). The link step adds it: the targets'
# link launcher links, writes the resource file with
# torven_version_resource_writer and adds it with objcopy. A new version
# changes the link command, so every file is linked again.
#
# The files are those the product installs: modules (TORVEN_MODULE_DIR) and
# programs (bin/), test code left out. They are found by a walk over every
# target once all folders are read, so a new program or module needs no line
# of its own.

find_program(TORVEN_OBJCOPY NAMES objcopy llvm-objcopy REQUIRED)

function(torven_is_product_file target result)
  set(${result} OFF PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  get_target_property(test_code ${target} TORVEN_TEST_CODE)
  if(test_code)
    return()
  endif()
  if(type STREQUAL "EXECUTABLE")
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  elseif(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
    get_target_property(folder ${target} LIBRARY_OUTPUT_DIRECTORY)
  else()
    return()
  endif()
  if(folder STREQUAL "${PROJECT_BINARY_DIR}/bin" OR folder STREQUAL "${TORVEN_MODULE_DIR}")
    set(${result} ON PARENT_SCOPE)
  endif()
endfunction()

function(torven_add_version_resources_below dir writer)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    torven_is_product_file(${target} product)
    if(product)
      # A launcher, not POST_BUILD: that may only be added in the target's own folder.
      set_target_properties(${target} PROPERTIES RULE_LAUNCH_LINK
        "${PROJECT_SOURCE_DIR}/cmake/link_with_version_resource ${writer} ${TORVEN_OBJCOPY} ${PROJECT_VERSION} <TARGET> --")
      add_dependencies(${target} torven_version_resource_writer)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${writer})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    torven_add_version_resources_below(${subdir} ${writer})
  endforeach()
endfunction()

# Called once, at the end of the top folder.
function(torven_add_version_resources)
  get_target_property(writer_folder torven_version_resource_writer BINARY_DIR)
  torven_add_version_resources_below(${PROJECT_SOURCE_DIR} ${writer_folder}/torven_version_resource_writer)
endfunction()
