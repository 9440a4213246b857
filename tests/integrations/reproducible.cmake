# Packs the receiving packages twice, the second time from a fresh copy of the sources (new
# modification times, new directory order), and compares the archives byte for byte.
#   cmake -DPACK=<quillory_pack> -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -P reproducible.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(names quillory-wordpress-plugin-2.4.0.zip quillory-laravel-package-1.1.0.zip
  quillory-shopify-bundle-1.0.0.zip)
set(args quillory-wordpress-plugin-2.4.0.zip=${SOURCE_DIR}/integrations/wordpress
  quillory-laravel-package-1.1.0.zip=${SOURCE_DIR}/integrations/laravel
  quillory-shopify-bundle-1.0.0.zip=${SOURCE_DIR}/integrations/shopify)
file(COPY ${SOURCE_DIR}/integrations DESTINATION ${WORK_DIR}/copy)
foreach(round a b)
  if(round STREQUAL b)
    string(REPLACE "${SOURCE_DIR}/integrations" "${WORK_DIR}/copy/integrations" args "${args}")
  endif()
  execute_process(COMMAND ${PACK} ${WORK_DIR}/${round}.cpp ${WORK_DIR}/${round} ${args}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quillory_pack failed: ${rc}")
  endif()
endforeach()
foreach(name ${names})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/a/${name} ${WORK_DIR}/b/${name}
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${name} differs between two packings")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
