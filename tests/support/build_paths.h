#pragma once
// What the build made for the tests to run: kept out of the test sources, so their compiled form
// does not depend on where the tree was checked out and a fresh clone's build can come from the
// cache.

namespace testsupport {

// The program itself.
const char* quillory_program();
// The same program one patch version higher, and the folder of the key pair both trust; null
// unless the build was configured with QUILLORY_UPDATE_TEST_KEY.
const char* quillory_next_program();
const char* update_test_key_dir();

}  // namespace testsupport
