#pragma once
// The one error type of internal operations: its what() is the text the user sees.
#include <stdexcept>
#include <string>

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};
