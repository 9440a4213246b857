/*
 * Hands out values fixed by build-time macros; the two optional ones become null when their macro
 * is not defined.
 */
#include "support/build_paths.h"

namespace testsupport {

const char* quillory_program() {
  return QUILLORY_BINARY;
}

const char* quillory_next_program() {
#ifdef QUILLORY_NEXT_BINARY
  return QUILLORY_NEXT_BINARY;
#else
  return nullptr;
#endif
}

const char* update_test_key_dir() {
#ifdef QUILLORY_UPDATE_TEST_KEY_DIR
  return QUILLORY_UPDATE_TEST_KEY_DIR;
#else
  return nullptr;
#endif
}

}  // namespace testsupport
