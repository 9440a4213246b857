/*
 * Keeps the one Services instance all callers share.
 */
#include "store/records.h"

#include "store/services.h"

namespace lib {

// Built on first call, with both members empty.
Services& services() {
  static Services installed;
  return installed;
}

}  // namespace lib
