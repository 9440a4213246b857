#pragma once
// What the build made for the tests to run, in one small file: the test sources' flags name no
// path of the checkout or the build.

namespace testsupport {

// The program itself.
const char* quillory_program();
// The same program one patch version higher, and the folder of the key pair both trust; null
// unless the build was configured with QUILLORY_UPDATE_TEST_KEY.
const char* quillory_next_program();
const char* update_test_key_dir();

}  // namespace testsupport
