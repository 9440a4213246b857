# Builds prompts.json from the editable library texts beside this script and writes a C++ source
# that embeds it. Run as: cmake -DLIB_DIR=<this folder> -DOUT_DIR=<folder> -P generate.cmake
#
# Sources:
#   article_system.txt, product_system.txt   one English skeleton per kind; %%key%% markers are
#                                            filled from the language files, %%external_section%%
#                                            from external.txt
#   article_user.txt, product_user.txt       the user templates, the same for every language
#   external.txt                             the source-linking section; %%sources%% is its count
#   intent_<name>.txt                        the content-intent instructions
#   lang_<code>.txt                          "::: key" sections: the per-language lines
#   cluster_plan_<name>.txt                  the system prompts that plan a cluster (full, batch,
#                                            from_suggestions_pillar, from_suggestions,
#                                            expansion); %%key%% markers are filled from
#                                            cluster_plan_parts.txt, {{KEY}} ones at run time
#   cluster_plan_parts.txt                   "::: key" sections: the rules and reply shapes those
#                                            prompts share
#
# The cluster-plan prompts go into a document of their own, behind cluster_plan_text().
cmake_minimum_required(VERSION 3.25)

if(NOT LIB_DIR OR NOT OUT_DIR)
  message(FATAL_ERROR "generate.cmake needs LIB_DIR and OUT_DIR")
endif()

# Languages in the order their entries appear in the document.
set(LANGUAGES nl en es de fr pt it)
set(INTENTS informational commercial commercial_hard comparison)
# The source count of each of the three texts of the `external` member.
set(EXTERNAL_COUNTS 2 1 2)
set(CLUSTER_PLAN_TEXTS full batch from_suggestions_pillar from_suggestions expansion)

function(read_text out path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "prompt library: missing ${path}")
  endif()
  file(READ "${path}" text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Reads the "::: key" sections of a file into <prefix>_<key> variables and <prefix>_KEYS.
function(read_sections prefix file)
  read_text(text "${LIB_DIR}/${file}")
  set(rest "\n${text}")
  set(keys "")
  while(TRUE)
    string(FIND "${rest}" "\n::: " pos)
    if(pos EQUAL -1)
      break()
    endif()
    math(EXPR start "${pos} + 5")
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" "\n" eol)
    if(eol EQUAL -1)
      message(FATAL_ERROR "prompt library: ${file} ends inside a key line")
    endif()
    string(SUBSTRING "${rest}" 0 ${eol} key)
    string(STRIP "${key}" key)
    math(EXPR vstart "${eol} + 1")
    string(SUBSTRING "${rest}" ${vstart} -1 rest)
    string(FIND "${rest}" "\n::: " next)
    if(next EQUAL -1)
      set(value "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${next} value)
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    set(${prefix}_${key} "${value}" PARENT_SCOPE)
    list(APPEND keys "${key}")
  endwhile()
  set(${prefix}_KEYS "${keys}" PARENT_SCOPE)
endfunction()

# Fills every %%key%% of a skeleton with the sections read under `prefix`; fails on a marker
# left over.
function(localise out skeleton prefix what)
  set(text "${skeleton}")
  foreach(key IN LISTS ${prefix}_KEYS)
    string(REPLACE "%%${key}%%" "${${prefix}_${key}}" text "${text}")
  endforeach()
  if(text MATCHES "%%[a-z_]+%%")
    message(FATAL_ERROR "prompt library: ${what} keeps the marker ${CMAKE_MATCH_0}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(ASCII 1 CTRL_FIRST)
string(ASCII 31 CTRL_LAST)
function(json_string out text what)
  string(REPLACE "\\" "\\\\" t "${text}")
  string(REPLACE "\"" "\\\"" t "${t}")
  string(REPLACE "\n" "\\n" t "${t}")
  string(REPLACE "\t" "\\t" t "${t}")
  string(REPLACE "\r" "\\r" t "${t}")
  if(t MATCHES "[${CTRL_FIRST}-${CTRL_LAST}]")
    message(FATAL_ERROR "prompt library: ${what} holds a control character")
  endif()
  set(${out} "\"${t}\"" PARENT_SCOPE)
endfunction()

read_text(EXTERNAL "${LIB_DIR}/external.txt")
read_text(ARTICLE_SYSTEM "${LIB_DIR}/article_system.txt")
read_text(PRODUCT_SYSTEM "${LIB_DIR}/product_system.txt")
read_text(ARTICLE_USER "${LIB_DIR}/article_user.txt")
read_text(PRODUCT_USER "${LIB_DIR}/product_user.txt")

# The article and product prompts carry the section with 2 sources.
string(REPLACE "%%sources%%" "2" EXTERNAL_2 "${EXTERNAL}")
string(REPLACE "%%external_section%%" "${EXTERNAL_2}" ARTICLE_SYSTEM "${ARTICLE_SYSTEM}")
string(REPLACE "%%external_section%%" "${EXTERNAL_2}" PRODUCT_SYSTEM "${PRODUCT_SYSTEM}")

foreach(text_name ARTICLE_USER PRODUCT_USER)
  if(${text_name} MATCHES "%%[a-z_]+%%")
    message(FATAL_ERROR "prompt library: ${text_name} holds the marker ${CMAKE_MATCH_0}")
  endif()
endforeach()
json_string(ARTICLE_USER_JSON "${ARTICLE_USER}" "article_user.txt")
json_string(PRODUCT_USER_JSON "${PRODUCT_USER}" "product_user.txt")

set(article_entries "")
set(product_entries "")
set(names "")
foreach(code IN LISTS LANGUAGES)
  read_sections(LANG_${code} "lang_${code}.txt")
  if(NOT DEFINED LANG_${code}_name)
    message(FATAL_ERROR "prompt library: lang_${code}.txt has no name")
  endif()
  localise(article "${ARTICLE_SYSTEM}" LANG_${code} "article_system.txt (${code})")
  localise(product "${PRODUCT_SYSTEM}" LANG_${code} "product_system.txt (${code})")
  json_string(article_json "${article}" "article_system.txt (${code})")
  json_string(product_json "${product}" "product_system.txt (${code})")
  json_string(name_json "${LANG_${code}_name}" "lang_${code}.txt name")
  # Both variants of a language are the same texts.
  foreach(variant 0 2)
    if(NOT article_entries STREQUAL "")
      string(APPEND article_entries ",")
      string(APPEND product_entries ",")
    endif()
    string(APPEND article_entries
      "\"${code}${variant}\":{\"system_prompt\":${article_json},\"user_prompt_template\":${ARTICLE_USER_JSON}}")
    string(APPEND product_entries
      "\"${code}${variant}\":{\"system_prompt\":${product_json},\"user_prompt_template\":${PRODUCT_USER_JSON}}")
  endforeach()
  if(NOT names STREQUAL "")
    string(APPEND names ",")
  endif()
  string(APPEND names "\"${code}\":${name_json}")
endforeach()

set(intents "")
foreach(intent IN LISTS INTENTS)
  read_text(text "${LIB_DIR}/intent_${intent}.txt")
  json_string(text_json "${text}" "intent_${intent}.txt")
  if(NOT intents STREQUAL "")
    string(APPEND intents ",")
  endif()
  string(APPEND intents "\"${intent}\":${text_json}")
endforeach()

set(external "")
foreach(count IN LISTS EXTERNAL_COUNTS)
  string(REPLACE "%%sources%%" "${count}" text "${EXTERNAL}")
  json_string(text_json "${text}" "external.txt")
  if(NOT external STREQUAL "")
    string(APPEND external ",")
  endif()
  string(APPEND external "${text_json}")
endforeach()

set(document
  "{\"article\":{${article_entries}},\"product\":{${product_entries}},\"intents\":{${intents}},\"names\":{${names}},\"external\":[${external}]}")

read_sections(PLAN "cluster_plan_parts.txt")
set(cluster_plan "")
foreach(name IN LISTS CLUSTER_PLAN_TEXTS)
  read_text(text "${LIB_DIR}/cluster_plan_${name}.txt")
  localise(text "${text}" PLAN "cluster_plan_${name}.txt")
  json_string(text_json "${text}" "cluster_plan_${name}.txt")
  if(NOT cluster_plan STREQUAL "")
    string(APPEND cluster_plan ",")
  endif()
  string(APPEND cluster_plan "\"${name}\":${text_json}")
endforeach()
set(cluster_plan_document "{${cluster_plan}}")

foreach(embedded document cluster_plan_document)
  string(FIND "${${embedded}}" ")qplib\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "prompt library: the text holds the embedding delimiter")
  endif()
endforeach()

file(MAKE_DIRECTORY "${OUT_DIR}")
file(WRITE "${OUT_DIR}/prompts.json" "${document}")
file(WRITE "${OUT_DIR}/prompt_library.cpp"
  "// Generated by src/prompts/library/generate.cmake from the texts beside it; edit those.\n"
  "#include <string_view>\n\n"
  "namespace prompts {\n\n"
  "std::string_view library_text() {\n"
  "  static constexpr char kText[] = R\"qplib(${document})qplib\";\n"
  "  return {kText, sizeof(kText) - 1};\n"
  "}\n\n"
  "std::string_view cluster_plan_text() {\n"
  "  static constexpr char kText[] = R\"qplib(${cluster_plan_document})qplib\";\n"
  "  return {kText, sizeof(kText) - 1};\n"
  "}\n\n"
  "}  // namespace prompts\n")
